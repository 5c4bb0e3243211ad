// The start-up's telemetry step against the local services in process: the country with its
// default, and the first events on the service's side.
#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "LocalServices/TelemetryService.h"
#include "ZibbleRaiders/Analytics/CountryLookup.h"
#include "Zr/Services/CurlHttpTransport.h"

using namespace AnalyticsTest;
using namespace std::chrono_literals;
using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;
using Kelvora::Engine::Services::Country::Abstractions::ICountryService;
using ZibbleRaiders::Analytics::CountryLookup;

namespace {

class StartupTest : public ::testing::Test {
 protected:
  TelemetryTest::MainThread main;
  std::shared_ptr<Zr::Services::IHttpTransport> transport = Zr::Services::CreateCurlTransport();
  LocalServices::LocalTelemetryServer server;

  void SetUp() override {
    Kelvora::Engine::Services::Country::Module();
    server.Start();
  }
  // The country as the start-up routine gets it, and how long it took.
  std::pair<std::string, std::chrono::milliseconds> LookUp(const std::string& address, std::chrono::milliseconds timeout) {
    Kelvora::DependencyInjection::ServiceCollection services;
    auto dispatcher = main.Dispatcher();
    services.AddSingleton<IMainThreadDispatcher, Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
        [dispatcher](auto&) { return dispatcher; });
    Kelvora::Engine::Services::Country::Extension::AddCountryService(services, transport, timeout);
    auto provider = services.Build();
    Kelvora::Engine::Services::Country::Extension::UseCountryService(*provider, address, "api/country");
    std::string country;
    int answers = 0;
    const auto start = std::chrono::steady_clock::now();
    CountryLookup::GetCountryOrDefault(*provider->Resolve<ICountryService>(), [&](const std::string& c) {
      country = c;
      ++answers;
    });
    main.PumpUntil([&] { return answers > 0; });
    main.Drain();
    EXPECT_EQ(answers, 1);
    return {country, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
  }
};

TEST_F(StartupTest, TheCountryOrItsDefault) {
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "US");
  server.Country.SetCountry("");
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "Unknown") << "an empty answer";
  server.Host.Controls().Inject("GET", "/api/country", {.Kind = Zr::Services::FaultKind::Status, .Status = 503});
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "Unknown") << "an error status";

  server.Country.SetCountry("DE");
  server.Host.Controls().Inject("GET", "/api/country", {.Kind = Zr::Services::FaultKind::Delay, .Delay = 3s});
  const auto [country, took] = LookUp(server.BaseAddress(), 200ms);
  EXPECT_EQ(country, "Unknown") << "no answer within the time-out";
  EXPECT_LT(took, 2s);
}

TEST_F(StartupTest, TheFirstEventsReachTheServiceWithTheirMembers) {
  Fixture f;
  Kelvora::Analytics::AnalyticsOptions options;
  options.Transport = transport;
  options.Post = main.Post();
  auto analytics = std::make_shared<Kelvora::Analytics::Analytics>(server.BaseAddress(), "api/zr_client/telemetrics/client", options);
  ZibbleRaiders::Managers::AnalyticsManager manager(analytics, f.Sources, f.Application, f.Platform);
  manager.Init("US");
  manager.MenuNavigation("MainMenu");
  f.Sources->SignInAs(42, "ann@example.com", std::chrono::system_clock::now());
  manager.ClientError("Identity", 401, "token eyJhbGciOi.eyJzdWIiOi.c2ln for ann@example.com");
  analytics->Flush();
  analytics->Update();
  ASSERT_TRUE(main.PumpUntil([&] { return server.Telemetry.Count() == 3; }));

  const auto events = server.Telemetry.Events();
  EXPECT_EQ(events[0].ClassName, "ApplicationStartedEvent");
  EXPECT_EQ(events[0].ShortName, "ApplicationStarted");
  EXPECT_EQ(events[1].ShortName, "MenuNavigation");
  EXPECT_EQ(events[2].ShortName, "ClientError");
  EXPECT_EQ(std::vector<std::string>(events[1].Members.begin(), events[1].Members.begin() + 12),
            (std::vector<std::string>{"EventName", "Timestamp", "AccountAge", "DeviceId", "UserId", "UserType", "LoginType",
                                      "Platform", "Store", "InputMethod", "Country", "GameVersion"}));
  for (const auto& e : events) {
    EXPECT_EQ(e.Body.find("@example.com"), std::string::npos) << e.Body;
    EXPECT_EQ(e.Body.find("eyJ"), std::string::npos) << e.Body;
  }
}

}  // namespace
