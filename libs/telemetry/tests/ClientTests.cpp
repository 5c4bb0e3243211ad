// The sender: the request of an event, the flush rules under a fake clock, and what happens to
// events the service does not take.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Kelvora/Analytics/Abstractions/Data/AnalyticsData.h"
#include "Kelvora/Analytics/Analytics.h"
#include "TelemetryTestSupport.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace Kelvora::Analytics;
using namespace Kelvora::Analytics::Abstractions;
using namespace std::chrono_literals;
using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpFailure;
using Zr::Services::HttpRequest;
using Zr::Services::HttpResponse;
namespace D = Kelvora::Analytics::Abstractions::Data;

namespace {

constexpr const char* kEndpoint = "api/zr_client/telemetrics/client";
constexpr const char* kPath = "/api/zr_client/telemetrics/client";

struct NumberEvent final : IAnalyticsEvent {
  int Number;
  explicit NumberEvent(int n) : Number(n) {}
  DataList GetData() const override {
    // The getter copies the number, so the list stays usable after the event is gone. That matters
    // for the temporary events passed below.
    return {std::make_shared<const D::Int>("Number", D::Int::Getter([n = Number] { return n; }))};
  }
};

int NumberOf(const HttpRequest& r) { return nlohmann::json::parse(r.Body).at("Number").get<int>(); }

class ClientTest : public ::testing::Test {
 protected:
  TelemetryTest::MainThread main;
  TelemetryTest::FakeClock clock;
  std::shared_ptr<FakeHttpTransport> fake = std::make_shared<FakeHttpTransport>();
  // Read when a request is handled, so a test can take the service down or bring it back between
  // frames.
  bool up = true;
  std::vector<int> received;  // numbers the service took, in order

  void SetUp() override {
    fake->On("POST", kPath, [this](const HttpRequest& r) {
      // No answer at all differs from an answer with an error status: events are kept after the
      // first and dropped after a 400.
      if (!up) return HttpResponse::NoAnswer(HttpFailure::Transport, "Couldn't connect to server");
      received.push_back(NumberOf(r));
      return FakeHttpTransport::Text(200, "");
    });
  }
  AnalyticsOptions Options(std::filesystem::path store = {}) {
    AnalyticsOptions o;
    o.Transport = fake;
    o.Post = main.Post();
    o.StoreFile = std::move(store);
    // Five events fill a batch, a smaller one waits 10 s, and failed sends wait 5 s, 10 s, then 20
    // s, which is also the cap. The times in the tests below follow from these numbers.
    o.BatchSize = 5;
    o.FlushInterval = 10s;
    o.RetryDelay = 5s;
    o.MaxRetryDelay = 20s;
    o.Clock = clock.Function();
    return o;
  }
  // One frame: the client's update, then the main thread's drain (repeated so a batch finishes).
  void Frame(Analytics& a) {
    // Update comes first because it starts the request whose answer the drain delivers. Handling
    // one answer can start the next request of the batch, so draining repeats until nothing is
    // left.
    a.Update();
    while (main.Drain() > 0) {}
  }
};

TEST_F(ClientTest, AnEventIsOnePostOfItsBodyWithAKeyOfItsOwnAndNoCredentials) {
  Analytics analytics("http://telemetry.test/base/", kEndpoint, Options());
  NumberEvent evt(7);
  analytics.FireAndForget(evt);
  // One event is short of a batch and the clock stands still, so without Flush nothing would be
  // sent.
  analytics.Flush();
  Frame(analytics);
  const auto requests = fake->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Url, "http://telemetry.test/base/api/zr_client/telemetrics/client");
  EXPECT_EQ(r.Body, Analytics::Serialize(evt));
  EXPECT_EQ(r.Headers.Get("Content-Type"), "application/json; charset=utf-8");
  // A missing header counts as length 0 and fails the check instead of throwing.
  EXPECT_EQ(r.Headers.Get("Idempotency-Key").value_or("").size(), 36u);
  EXPECT_FALSE(r.Headers.Has("Authorization"));
  EXPECT_EQ(analytics.PendingCount(), 0u);
}

TEST_F(ClientTest, ConstructionNeedsAnEndpointAndAnAbsoluteAddress) {
  // Written out as try and catch because the parameter name is checked as well as the type; FAIL()
  // catches a constructor that accepts the empty endpoint.
  try {
    Analytics("http://telemetry.test/", "", Options());
    FAIL();
  } catch (const Zr::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "endpoint");
  }
  EXPECT_THROW(Analytics("not an address", kEndpoint, Options()), Zr::ArgumentException);
}

TEST_F(ClientTest, EventsWaitForAFullBatchOrTheFlushInterval) {
  Analytics analytics("http://telemetry.test/", kEndpoint, Options());
  for (int i = 1; i <= 3; ++i) analytics.FireAndForget(NumberEvent(i));
  Frame(analytics);
  // Three events are below the batch size, so time alone decides: nothing goes at 9999 ms, and all
  // three go at exactly 10000 ms.
  clock.Now += 9999ms;
  Frame(analytics);
  EXPECT_TRUE(received.empty());
  clock.Now += 1ms;
  Frame(analytics);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));

  // A full batch goes at the next frame, without waiting.
  for (int i = 4; i <= 8; ++i) analytics.FireAndForget(NumberEvent(i));
  Frame(analytics);
  EXPECT_EQ(received.size(), 8u);
  EXPECT_EQ(analytics.PendingCount(), 0u);

  // A batch is one request at a time: the second waits for the first answer.
  fake->Hold(true);
  for (int i = 9; i <= 13; ++i) analytics.FireAndForget(NumberEvent(i));
  // With answers held back, the second Update must not open another request while the first is
  // still waiting.
  analytics.Update();
  analytics.Update();
  EXPECT_EQ(fake->HeldCount(), 1u);
  fake->Release();
  main.Drain();
  // One is held again, but now it is the second event's request, started when the first answer was
  // drained.
  EXPECT_EQ(fake->HeldCount(), 1u);
  // Holding ends before the release, so the remaining three requests are answered as they come.
  fake->Hold(false);
  fake->Release();
  while (main.Drain() > 0) {}
  EXPECT_EQ(received.size(), 13u);
}

TEST_F(ClientTest, ADownServiceKeepsEventsAndGetsThemOnceWhenItReturns) {
  Analytics analytics("http://telemetry.test/", kEndpoint, Options());
  up = false;
  for (int i = 1; i <= 7; ++i) analytics.FireAndForget(NumberEvent(i));
  Frame(analytics);
  // Seven events make a batch due at once, but the first failure ends it: one request goes out and
  // all seven events stay.
  EXPECT_EQ(fake->Requests().size(), 1u);
  EXPECT_EQ(analytics.PendingCount(), 7u);

  // No loop: nothing more until the retry delay has passed, and the delay doubles.
  for (int i = 0; i < 50; ++i) Frame(analytics);
  clock.Now += 4999ms;
  Frame(analytics);
  EXPECT_EQ(fake->Requests().size(), 1u);
  clock.Now += 1ms;
  Frame(analytics);
  EXPECT_EQ(fake->Requests().size(), 2u);
  // The second failure doubled the wait from 5 s to 10 s, so 9999 ms is again 1 ms short.
  clock.Now += 9999ms;
  Frame(analytics);
  EXPECT_EQ(fake->Requests().size(), 2u);
  clock.Now += 1ms;
  Frame(analytics);
  EXPECT_EQ(fake->Requests().size(), 3u);

  up = true;
  // After the third failure the wait is 20 s, and this step reaches it exactly.
  clock.Now += 20s;
  Frame(analytics);  // one batch of five
  Frame(analytics);  // the backlog behind it goes with the next frame
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(analytics.PendingCount(), 0u);
}

TEST_F(ClientTest, ARefusedEventIsDroppedAndTheRestGoOn) {
  // Takes the place of the handler from SetUp for the same method and path. The 400 is a final
  // answer, so event 2 is not tried again, and 204 counts as success just as 200 does.
  fake->On("POST", kPath, [this](const HttpRequest& r) {
    const int n = NumberOf(r);
    if (n == 2) return FakeHttpTransport::Text(400, "bad event");
    received.push_back(n);
    return FakeHttpTransport::Text(204, "");
  });
  Analytics analytics("http://telemetry.test/", kEndpoint, Options());
  for (int i = 1; i <= 3; ++i) analytics.FireAndForget(NumberEvent(i));
  analytics.Flush();
  Frame(analytics);
  EXPECT_EQ(received, (std::vector<int>{1, 3}));
  EXPECT_EQ(analytics.PendingCount(), 0u);
}

TEST_F(ClientTest, TheStoreIsBoundedAndDropsTheOldest) {
  auto options = Options();
  options.MaxStoredEvents = 3;
  Analytics analytics("http://telemetry.test/", kEndpoint, options);
  for (int i = 1; i <= 5; ++i) analytics.FireAndForget(NumberEvent(i));
  // Counted before any frame has run: five events went into room for three, so 1 and 2 were pushed
  // out at the time of the call.
  EXPECT_EQ(analytics.PendingCount(), 3u);
  EXPECT_EQ(analytics.DroppedCount(), 2u);
  analytics.Flush();
  Frame(analytics);
  EXPECT_EQ(received, (std::vector<int>{3, 4, 5}));
}

TEST_F(ClientTest, UnsentEventsSurviveTheClientAndGoWithTheNextStart) {
  // The process id keeps test processes that run side by side from sharing a store, and the remove
  // below clears what an earlier run may have left.
  const auto store =
      std::filesystem::temp_directory_path() / ("zr-telemetry-store-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(store);
  up = false;
  {
    Analytics first("http://telemetry.test/", kEndpoint, Options(store));
    for (int i = 1; i <= 3; ++i) first.FireAndForget(NumberEvent(i));
    first.Flush();
    Frame(first);
    EXPECT_EQ(first.PendingCount(), 3u);
    fake->Hold(true);
    // One minute is past any retry wait, so the Update below does open a new request, which the
    // hold then keeps unanswered.
    clock.Now += 1min;
    first.Update();  // a request still open when the client goes
  }
  // The held request is finished after its client is gone, and the late answer must do no harm.
  // The service still counts as down here, so nothing is added to received.
  fake->Hold(false);
  fake->Release();
  main.Drain();
  up = true;
  Analytics second("http://telemetry.test/", kEndpoint, Options(store));
  EXPECT_EQ(second.PendingCount(), 3u);
  // Three events are below the batch size and no time passes, yet they go at the first frame:
  // events left from an earlier run do not wait again.
  Frame(second);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3}));
  std::set<std::string> keys;
  // Event 1 was requested before and after the restart, so a new key per attempt would leave more
  // than three in the set.
  for (const auto& r : fake->Requests()) keys.insert(r.Headers.Get("Idempotency-Key").value_or(""));
  EXPECT_EQ(keys.size(), 3u) << "a resent event keeps its key";
  std::filesystem::remove(store);
  // SQLite may leave these two files beside the database in write-ahead mode; removing a file that
  // is not there is no error.
  std::filesystem::remove(store.string() + "-wal");
  std::filesystem::remove(store.string() + "-shm");
}

TEST_F(ClientTest, AnEventThatFailsToWriteReachesTheCallerAndNothingIsKept) {
  struct Broken final : IAnalyticsEvent {
    DataList GetData() const override {
      // The empty text is refused when the value is read, so the event cannot be written.
      return {std::make_shared<const D::String>("Country", D::String::Getter([] { return std::string(); }))};
    }
  };
  Analytics analytics("http://telemetry.test/", kEndpoint, Options());
  // The error comes out of the call itself, which shows that the body is built there and not in a
  // later frame.
  EXPECT_THROW(analytics.FireAndForget(Broken{}), Zr::Exception);
  EXPECT_EQ(analytics.PendingCount(), 0u);
}

}  // namespace
