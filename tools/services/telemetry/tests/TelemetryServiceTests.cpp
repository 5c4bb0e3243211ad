// The local telemetry and country services over loopback, with the game's own clients: what the
// service takes and refuses, and events that survive a service that is down or loses its answers.
#include <gtest/gtest.h>

#include "Kelvora/Analytics/Abstractions/Data/AnalyticsData.h"
#include "Kelvora/Analytics/Analytics.h"
#include "LocalServices/TelemetryService.h"
#include "TelemetryTestSupport.h"
#include "Zr/Services/CurlHttpTransport.h"

using namespace Kelvora::Analytics;
using namespace Kelvora::Analytics::Abstractions;
using namespace std::chrono_literals;
using LocalServices::LocalTelemetryServer;
using LocalServices::TelemetryService;
namespace D = Kelvora::Analytics::Abstractions::Data;

namespace {

// Smallest event whose number identifies it after a round trip. GetData lists EventName twice, the
// class name first and the short name second, the order the route test reads back as ClassName and
// ShortName.
struct NumberEvent final : IAnalyticsEvent {
  int Number;
  explicit NumberEvent(int n) : Number(n) {}
  DataList GetData() const override {
    // The getter captures a copy of Number instead of this, so it stays valid after the temporary
    // passed to FireAndForget is gone.
    return {std::make_shared<const D::EventName>("NumberEvent"),
            std::make_shared<const D::EventName>("Number"),
            std::make_shared<const D::Int>("Number", D::Int::Getter([n = Number] { return n; }))};
  }
};

// Reads the numbers back out of the stored bodies in the order Events() gives them, so a
// comparison checks order and repeats as well as presence. A body without "Number" makes at()
// throw, which fails the test.
std::vector<int> Numbers(const TelemetryService& service) {
  std::vector<int> numbers;
  for (const auto& e : service.Events())
    numbers.push_back(nlohmann::json::parse(e.Body).at("Number").get<int>());
  return numbers;
}

class ServiceTest : public ::testing::Test {
 protected:
  TelemetryTest::MainThread main;
  TelemetryTest::FakeClock clock;
  std::shared_ptr<Zr::Services::IHttpTransport> transport = Zr::Services::CreateCurlTransport();

  // Turns the asynchronous client into a blocking call: the callback fills answer while this
  // thread pumps. If pumping ends with no answer, a default response comes back, and the caller's
  // own expectation reports it.
  Zr::Services::HttpResponse Send(const std::string& base, Zr::Services::HttpRequest request) {
    Zr::Services::HttpClient client(transport, main.Post());
    client.SetBaseAddress(base);
    std::optional<Zr::Services::HttpResponse> answer;
    client.Send(std::move(request), [&](Zr::Services::HttpResponse r) { answer = std::move(r); });
    main.PumpUntil([&] { return answer.has_value(); });
    return answer.value_or(Zr::Services::HttpResponse{});
  }
  AnalyticsOptions Options() {
    AnalyticsOptions o;
    o.Transport = transport;
    o.Post = main.Post();
    // Larger than the four or two events a test makes, so the tests call Flush instead of counting
    // on a full batch.
    o.BatchSize = 10;
    // Retry delays run on the fake clock, so they pass only when a test moves clock.Now.
    o.Clock = clock.Function();
    o.RequestTimeout = 5s;
    return o;
  }
  // Frames until nothing is out and nothing is due.
  void Settle(Analytics& analytics) {
    // Each round lets Update start what is due, then pumps until that send is over. A failed event
    // waiting for its delay is not due while the fake clock stands still, so the loop ends with it
    // still pending. The limit of 100 stops a client that never goes idle from hanging the test.
    for (int i = 0; i < 100; ++i) {
      analytics.Update();
      if (!analytics.IsSending()) return;
      main.PumpUntil([&] { return !analytics.IsSending(); });
    }
  }
};

TEST_F(ServiceTest, TheRouteTakesOneEventObjectAndRefusesTheRest) {
  LocalTelemetryServer server;
  server.Start();
  auto post = [&](std::string body, std::string type = "application/json; charset=utf-8",
                  std::string key = "") {
    Zr::Services::HttpRequest r;
    r.Method = "POST";
    r.Url = "api/zr_client/telemetrics/client";
    r.Body = std::move(body);
    r.Headers.Add("Content-Type", std::move(type));
    // An empty key means no header at all, so those posts are not matched against an earlier one.
    if (!key.empty()) r.Headers.Add("Idempotency-Key", std::move(key));
    return Send(server.BaseAddress(), std::move(r)).Status;
  };
  EXPECT_EQ(post("{\n  \"EventName\": \"MenuNavigationEvent\",\n  \"EventName\": \"MenuNavigation\",\n  "
                 "\"Screen\": \"Options\"\n}",
                 "application/json; charset=utf-8", "k1"),
            200);
  // The body differs from the first post but the key is the same: the repeat is answered 200 like
  // a success, yet only counted as a duplicate.
  EXPECT_EQ(post(R"({"EventName": "MenuNavigationEvent"})", "application/json", "k1"), 200);
  EXPECT_EQ(post("[1, 2]"), 400);
  EXPECT_EQ(post(R"({"Screen": "Options"})"), 400);
  EXPECT_EQ(post(R"({"EventName": )"), 400);
  EXPECT_EQ(post(R"({"EventName": "X"})", "text/plain"), 415);
  // The filler alone is MaxBodyBytes long, so the JSON around it pushes the body over the limit.
  EXPECT_EQ(post("{\"EventName\": \"" + std::string(TelemetryService::MaxBodyBytes, 'x') + "\"}"), 413);

  const auto events = server.Telemetry.Events();
  // Must be an ASSERT, since the lines below index events[0].
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ClassName, "MenuNavigationEvent");
  EXPECT_EQ(events[0].ShortName, "MenuNavigation");
  EXPECT_EQ(events[0].Members, (std::vector<std::string>{"EventName", "EventName", "Screen"}));
  EXPECT_EQ(server.Telemetry.Duplicates(), 1u);
}

TEST_F(ServiceTest, TheCountryRouteAnswersTheSetting) {
  LocalTelemetryServer server(":memory:", "DE");
  server.Start();
  Zr::Services::HttpRequest r;
  r.Url = "api/country";
  // Send takes the request by value, so r is copied and can be sent again below.
  EXPECT_EQ(nlohmann::json::parse(Send(server.BaseAddress(), r).Body), (nlohmann::json{{"country", "DE"}}));
  // Changed while the server runs: the next request must see it without a restart.
  server.Country.SetCountry("");
  EXPECT_EQ(nlohmann::json::parse(Send(server.BaseAddress(), r).Body), (nlohmann::json{{"country", ""}}));
}

TEST_F(ServiceTest, EventsMadeWhileTheServiceIsDownArriveOnceWhenItReturns) {
  std::uint16_t port = 0;
  {
    LocalTelemetryServer probe;
    probe.Start();
    // Borrows a port the host was able to bind. The probe is destroyed at the end of the block, so
    // nothing listens there until the real server starts on the same port, which keeps the
    // client's base address valid.
    port = probe.Host.Port();
  }
  Analytics analytics("http://127.0.0.1:" + std::to_string(port) + "/", "api/zr_client/telemetrics/client",
                      Options());
  for (int i = 1; i <= 4; ++i) analytics.FireAndForget(NumberEvent(i));
  analytics.Flush();
  Settle(analytics);
  EXPECT_EQ(analytics.PendingCount(), 4u) << "nothing listens: every event is kept";

  LocalTelemetryServer server;
  server.Start(port);
  // The service is back but answers 503 twice: still kept, retried after each delay.
  server.Host.Controls().Inject("POST", TelemetryService::Route,
                                {.Kind = Zr::Services::FaultKind::Status, .Status = 503}, 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    clock.Now += 5min;
    Settle(analytics);
  }
  // Zero holds only if an attempt stops at its first refused event. Were all four posted in one
  // attempt, two would use up the 503s and the other two would be stored.
  EXPECT_EQ(server.Telemetry.Count(), 0u);
  clock.Now += 5min;
  Settle(analytics);
  EXPECT_EQ(Numbers(server.Telemetry), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(analytics.PendingCount(), 0u);
}

TEST_F(ServiceTest, AnAnswerLostAfterTheServiceStoredTheEventDoesNotDoubleIt) {
  LocalTelemetryServer server;
  server.Start();
  server.Host.Controls().Inject("POST", TelemetryService::Route,
                                {.Kind = Zr::Services::FaultKind::DropConnection});
  Analytics analytics(server.BaseAddress(), "api/zr_client/telemetrics/client", Options());
  analytics.FireAndForget(NumberEvent(1));
  analytics.FireAndForget(NumberEvent(2));
  analytics.Flush();
  Settle(analytics);
  // Event 1 is already stored here, but the client cannot know that, so it keeps both events.
  EXPECT_EQ(analytics.PendingCount(), 2u) << "the cut answer counts as none";
  clock.Now += 1min;
  Settle(analytics);
  EXPECT_EQ(Numbers(server.Telemetry), (std::vector<int>{1, 2}));
  // The retry sends event 1 again, which the service recognises and counts instead of storing,
  // then event 2 arrives for the first time: two stored, one duplicate.
  EXPECT_EQ(server.Telemetry.Duplicates(), 1u);
}

}  // namespace
