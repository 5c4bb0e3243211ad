// The start-up's telemetry step against the local services in process: the country with its
// default, and the first events on the service's side.
#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Engine/Localization.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "LocalServices/TelemetryService.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Analytics/CountryLookup.h"
#include "ZibbleRaiders/Analytics/SessionManager.h"
#include "ZibbleRaiders/Analytics/TelemetryServices.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"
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
  std::pair<std::string, std::chrono::milliseconds> LookUp(const std::string& address,
                                                           std::chrono::milliseconds timeout) {
    // Each look-up builds its own container, so its time-out and address belong to that call alone
    // and no service instance from an earlier look-up is reused.
    Kelvora::DependencyInjection::ServiceCollection services;
    auto dispatcher = main.Dispatcher();
    // The factory returns the dispatcher of `main` instead of making one, so the country service
    // shares the queue that the test pumps below.
    services.AddSingleton<IMainThreadDispatcher, Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
        [dispatcher](auto&) { return dispatcher; });
    Kelvora::Engine::Services::Country::Extension::AddCountryService(services, transport, timeout);
    auto provider = services.Build();
    Kelvora::Engine::Services::Country::Extension::UseCountryService(*provider, address, "api/country");
    std::string country;
    int answers = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback writes to locals by reference, so the look-up has to be finished before this
    // function returns; the pumping below sees to that.
    CountryLookup::GetCountryOrDefault(*provider->Resolve<ICountryService>(), [&](const std::string& c) {
      country = c;
      ++answers;
    });
    // Pumping stops at the first answer. Draining afterwards runs what is still queued, so a
    // second call of the callback would raise `answers` to 2 and fail the check for exactly one.
    main.PumpUntil([&] { return answers > 0; });
    main.Drain();
    EXPECT_EQ(answers, 1);
    return {country,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
  }
};

// One server goes through four cases: a plain answer, an empty one, an error status and a late
// one. The last three must all end in "Unknown", so callers get a usable string whatever went
// wrong.
TEST_F(StartupTest, TheCountryOrItsDefault) {
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "US");
  server.Country.SetCountry("");
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "Unknown") << "an empty answer";
  server.Host.Controls().Inject("GET", "/api/country",
                                {.Kind = Zr::Services::FaultKind::Status, .Status = 503});
  EXPECT_EQ(LookUp(server.BaseAddress(), 5s).first, "Unknown") << "an error status";

  // With "DE" set, a reply that did get through would be told apart from the default.
  server.Country.SetCountry("DE");
  // The reply is held back for 3 s while the look-up allows 200 ms. The 2 s limit lies between the
  // two: waiting for the reply would take at least 3 s and fail, while a slow machine still has
  // about 1.8 s to spare.
  server.Host.Controls().Inject("GET", "/api/country", {.Kind = Zr::Services::FaultKind::Delay, .Delay = 3s});
  const auto [country, took] = LookUp(server.BaseAddress(), 200ms);
  EXPECT_EQ(country, "Unknown") << "no answer within the time-out";
  EXPECT_LT(took, 2s);
}

// Three events are produced in a known order, around a sign-in that must add none of its own, and
// are then read back from the service to check their names, leading members and the absence of
// personal data.
TEST_F(StartupTest, TheFirstEventsReachTheServiceWithTheirMembers) {
  Fixture f;
  Kelvora::Analytics::AnalyticsOptions options;
  options.Transport = transport;
  options.Post = main.Post();
  auto analytics = std::make_shared<Kelvora::Analytics::Analytics>(
      server.BaseAddress(), "api/zr_client/telemetrics/client", options);
  ZibbleRaiders::Managers::AnalyticsManager manager(analytics, f.Sources, f.Application, f.Platform);
  // Init comes first because the application-started event is expected at index 0.
  manager.Init("US");
  manager.MenuNavigation("MainMenu");
  f.Sources->SignInAs(42, "ann@example.com", std::chrono::system_clock::now());
  // The message carries a token-shaped text and a mail address on purpose; the loop at the end
  // looks for fragments of both in the bodies that arrived.
  manager.ClientError("Identity", 401, "token eyJhbGciOi.eyJzdWIiOi.c2ln for ann@example.com");
  analytics->Flush();
  analytics->Update();
  // An assertion that ends the test, because the lines below index events 0 to 2 and would read
  // past the end if fewer had arrived.
  ASSERT_TRUE(main.PumpUntil([&] { return server.Telemetry.Count() == 3; }));

  const auto events = server.Telemetry.Events();
  EXPECT_EQ(events[0].ClassName, "ApplicationStartedEvent");
  EXPECT_EQ(events[0].ShortName, "ApplicationStarted");
  EXPECT_EQ(events[1].ShortName, "MenuNavigation");
  EXPECT_EQ(events[2].ShortName, "ClientError");
  // Compares the first twelve members, order included, so moving or renaming a shared member fails
  // here. Members after the twelfth are not compared.
  EXPECT_EQ(
      std::vector<std::string>(events[1].Members.begin(), events[1].Members.begin() + 12),
      (std::vector<std::string>{"EventName", "Timestamp", "AccountAge", "DeviceId", "UserId", "UserType",
                                "LoginType", "Platform", "Store", "InputMethod", "Country", "GameVersion"}));
  // Every body is searched, not just the error's, since the sign-in also handed the address to the
  // sources.
  for (const auto& e : events) {
    EXPECT_EQ(e.Body.find("@example.com"), std::string::npos) << e.Body;
    EXPECT_EQ(e.Body.find("eyJ"), std::string::npos) << e.Body;
  }
}

class NoDrops final : public ZibbleRaiders::PushNotifications::INotificationSources {
 public:
  Zr::MulticastDelegate<void()> Updated;
  std::optional<std::chrono::system_clock::time_point> TryGetNextDropTime(const std::string&) const override {
    return std::nullopt;
  }
  bool HasCollectedAllDailyRewards() const override { return false; }
  Zr::MulticastDelegate<void()>& InventoryUpdated() override { return Updated; }
  // Declared without a constructor, so the registration in the test below supplies a factory that
  // makes the instance.
  static void Reflect(Zr::ClassBuilder<NoDrops>& c) {
    c.Name("AnalyticsTest.NoDrops")
        .Base<ZibbleRaiders::PushNotifications::INotificationSources>()
        .NoConstructor();
  }
};

// Describes the two fakes to the registry, with the analytics module as a dependency. The test
// calls it before it registers either class with the container.
const Zr::Module& StartupModule() {
  return Zr::Registry::Instance().DefineModule(
      "AnalyticsTest.Startup", {&ZibbleRaiders::Analytics::Module()},
      [](Zr::ModuleBuilder& m) { m.Class<FakeSources>().Class<NoDrops>(); });
}

// The start-up's telemetry step over the one registration call: the country, then the facade,
// play sessions, attribution and support, in that order.
TEST_F(StartupTest, TheTelemetryStepOfTheStartUp) {
  StartupModule();
  Fixture f;
  ZibbleRaiders::Settings::AgeRecord::SetAge(25);
  // Declared ahead of the collection and the provider so that it is destroyed after them; the
  // localization factory also keeps a reference to it.
  Zr::Engine::World world;
  Kelvora::DependencyInjection::EngineServiceCollection services(&world);
  auto dispatcher = main.Dispatcher();
  services.AddSingleton<IMainThreadDispatcher, Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
      [dispatcher](auto&) { return dispatcher; });
  services.AddSingleton<Zr::Engine::Localization>(
      [&world](auto&) { return std::make_shared<Zr::Engine::Localization>(world.Log(), world.Assets()); });
  // The container gets the same object the fixture holds, not a second fake.
  auto sources = f.Sources;
  services.AddSingleton<ITelemetrySources, FakeSources>([sources](auto&) { return sources; });
  services.AddSingleton<ZibbleRaiders::PushNotifications::INotificationSources, NoDrops>(
      [](auto&) { return std::make_shared<NoDrops>(); });
  ZibbleRaiders::Analytics::TelemetryConfiguration configuration;
  configuration.TelemetryAddress = server.BaseAddress();
  configuration.Transport = transport;
  configuration.Device = f.Device;
  configuration.ApplicationVersion = "1.4.0";
  configuration.CrashReporting = f.Crash;
  ZibbleRaiders::Analytics::AddTelemetryServices(services, configuration);
  auto provider = services.BuildProvider();
  Kelvora::Engine::CloudServices::Extensions::UseCloudServices(*provider);
  Kelvora::Engine::Services::Country::Extension::UseCountryService(*provider, server.BaseAddress(),
                                                                   "api/country");

  // An empty string can serve as "not answered yet" because the default is "Unknown", which is not
  // empty, so the wait also ends when the look-up fails.
  std::string country;
  CountryLookup::GetCountryOrDefault(*provider->Resolve<ICountryService>(),
                                     [&](const std::string& c) { country = c; });
  ASSERT_TRUE(main.PumpUntil([&] { return !country.empty(); }));
  // The country has to be there before this call: it is passed on here and expected in the first
  // event's body below.
  provider->Resolve<ZibbleRaiders::Managers::AnalyticsManager>()->Init(country);
  provider->Resolve<ZibbleRaiders::Managers::SessionManager>()->Init();
  provider->Resolve<ZibbleRaiders::Managers::AttributionManager>()->Init();
  provider->Resolve<ZibbleRaiders::Managers::CustomerSupportManager>()->Init();
  EXPECT_NE(provider->Resolve<ZibbleRaiders::PushNotifications::ILocalPushNotifications>(), nullptr);

  // The container hands out the interface; the cast reaches the concrete class for the flush and
  // update calls.
  auto analytics = std::dynamic_pointer_cast<Kelvora::Analytics::Analytics>(
      provider->Resolve<Kelvora::Analytics::Abstractions::IAnalytics>());
  ASSERT_TRUE(analytics);
  analytics->Flush();
  analytics->Update();
  // Four managers were initialised but two events are expected, the application start and the
  // session, so attribution and support should add none here.
  ASSERT_TRUE(main.PumpUntil([&] { return server.Telemetry.Count() == 2; }));
  const auto events = server.Telemetry.Events();
  EXPECT_EQ(events[0].ShortName, "ApplicationStarted");
  EXPECT_EQ(nlohmann::json::parse(events[0].Body)["Country"], "US");
  EXPECT_EQ(events[1].ShortName, "Session");
  EXPECT_EQ(nlohmann::json::parse(events[1].Body)["Event"], "OnApplicationFocus(True)");
}

}  // namespace
