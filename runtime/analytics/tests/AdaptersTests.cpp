// Match tracking and the platform adapters: what each sends, when, and under which condition.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "AnalyticsTestSupport.h"
#include "Engine/World.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "ZibbleRaiders/Analytics/AnalyticsTrackingSystem.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"
#include "ZibbleRaiders/Settings/AgeRecord.h"
#include "Zr/Log.h"

using namespace AnalyticsTest;
using ZibbleRaiders::Managers::AdImpressionData;
using ZibbleRaiders::Managers::AttributionManager;
using ZibbleRaiders::Managers::CustomerSupportManager;
using ZibbleRaiders::Settings::AgeRecord;
using ZibbleRaiders::Systems::AnalyticsTrackingSystem;
using ZibbleRaiders::Systems::MatchFacts;

namespace {

// Runs the tracking component in a real world with a hand-driven clock and the manager of the
// shared fixture, so that elapsed time is exact and sent events can be read back.
class TrackingTest : public ::testing::Test, protected Fixture {
 protected:
  Zr::Engine::ManualClock clock;
  // The world keeps the clock's address, so the clock is declared first and destroyed last.
  Zr::Engine::World world{&clock};
  std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> provider;
  AnalyticsTrackingSystem* tracker = nullptr;

  void SetUp() override {
    Kelvora::DependencyInjection::EngineServiceCollection services(&world);
    auto manager = Manager;
    services.AddSingleton<ZibbleRaiders::Managers::AnalyticsManager>([manager](auto&) { return manager; });
    provider = services.BuildProvider();
    auto& object = world.CreateGameObject("MatchTracking");
    tracker = &object.AddComponent<AnalyticsTrackingSystem>();
    // Injection goes over the whole object, so the component has to be added before this call.
    provider->TryInject(object);
  }
  // A won match as the starting point: the local team is the winning team. Tests change only the
  // fields they are about.
  MatchFacts Match() const {
    MatchFacts m;
    m.GameModeName = "Attack and Defend";
    m.PlayTypeName = "JoinRandomRoom";
    m.MatchmakingPool = 0;
    m.MapName = "Quarry";
    m.RoomName = "AB";
    m.WinningTeamId = 1;
    m.LocalTeamId = 1;
    m.LocalScore = 340;
    m.CurrentCapturePoint = "Alpha";
    return m;
  }
};

// Follows one match from its start through its end to the life of one character, and reads the
// last sent body after each step.
TEST_F(TrackingTest, TheRoomTheEndAndEachLifeAreReported) {
  MatchFacts unknown = Match();
  // Empty names test the fallbacks, which differ: "N/A" for the mode and "Unknown" for the map.
  // The game type joins the play type and the pool, giving "JoinRandomRoom 0".
  unknown.GameModeName.clear();
  unknown.MapName.clear();
  tracker->OnGameStarted(unknown);
  auto j = Sent->Last();
  EXPECT_EQ(j["GameMode"], "N/A");
  EXPECT_EQ(j["GameType"], "JoinRandomRoom 0");
  EXPECT_EQ(j["Map"], "Unknown");
  EXPECT_EQ(j["RoomId"], "AB");

  // The one body so far comes from the game start, so a count of 1 shows that state 2 sent
  // nothing.
  tracker->OnGameModeStateChanged(2, Match());
  EXPECT_EQ(Sent->Bodies.size(), 1u) << "only WinLose ends the match";
  tracker->OnGameModeStateChanged(AnalyticsTrackingSystem::WinLose, Match());
  j = Sent->Last();
  EXPECT_EQ(j["MatchResult"], "win");
  EXPECT_EQ(j["Team"], "1");
  EXPECT_EQ(j["Score"], 340);
  EXPECT_EQ(j["MatchState"], "CapturePoint: Alpha");
  EXPECT_EQ(j["MatchId"], "AB");

  // A winner of 0 means no winner even though a local team is known. With a winner, a missing
  // local team or team 0 gives "-", and team 1 against winner 2 gives "lose". The win is covered
  // by the event above.
  const struct {
    std::int32_t winner;
    std::optional<std::int32_t> local;
    const char* result;
  } results[] = {{0, 1, "no winner"}, {2, std::nullopt, "-"}, {2, 0, "-"}, {2, 1, "lose"}};
  for (const auto& r : results) {
    MatchFacts m = Match();
    m.WinningTeamId = r.winner;
    m.LocalTeamId = r.local;
    EXPECT_EQ(AnalyticsTrackingSystem::MatchResult(m), r.result);
  }

  // The empty weapon name is there on purpose and must be reported as "None".
  tracker->OnLocalCharacterCreated({"Medic", "", "Healing Drone"});
  world.Tick();
  // 599 steps of 0.1 make 59.9 seconds. The tolerance allows for the error of adding floats, and
  // the reported length of 59 shows that the fraction is cut off, not rounded up to 60.
  for (int i = 0; i < 599; ++i) {
    clock.Advance(0.1);
    world.Tick();
  }
  EXPECT_NEAR(tracker->TimeSinceSpawn(), 59.9f, 0.01f);
  tracker->OnLocalCharacterDestroyed("Quarry");
  j = Sent->Last();
  EXPECT_EQ(j["Class"], "Medic");
  EXPECT_EQ(j["Weapon"], "None");
  EXPECT_EQ(j["Utility"], "Healing Drone");
  EXPECT_EQ(j["PlaytimeLength"], 59);
}

// Uses the desktop services themselves, all on the fixture's preferences, so each test can read
// back what a manager sent.
class AdaptersTest : public ::testing::Test, protected Fixture {
 protected:
  std::shared_ptr<Zr::Services::DesktopAttributionService> attribution =
      std::make_shared<Zr::Services::DesktopAttributionService>(Prefs);
  std::shared_ptr<Zr::Services::DesktopCloudServices> cloud =
      std::make_shared<Zr::Services::DesktopCloudServices>(Prefs);
  std::shared_ptr<Zr::Services::DesktopCustomerSupportService> support =
      std::make_shared<Zr::Services::DesktopCustomerSupportService>(Prefs);
};

// Goes through the three age states in order: not answered, under age and adult. The order
// matters, as the age stays set once it has been stored.
TEST_F(AdaptersTest, AttributionStopsTrackingForAPlayerUnderAge) {
  {
    // Before the age gate has been answered the player counts as under age.
    AttributionManager manager(attribution, cloud, Sources);
    // No age has been set at this point. The inner scope ends both managers before the next ones
    // subscribe to the same sources.
    manager.Init();
    EXPECT_FALSE(attribution->IsTracking());
    CustomerSupportManager help(support, Sources,
                                {"0f8fad5b-d9cb-469f-a165-70867728950e", "support.example"});
    help.Init();
    EXPECT_TRUE(support->PrivacyMode());
  }
  AgeRecord::SetAge(12);
  AttributionManager young(attribution, cloud, Sources);
  young.Init();
  EXPECT_TRUE(attribution->IsInitialized());
  EXPECT_FALSE(attribution->IsTracking());
  // State 3 would log a match end, but the record stays empty because tracking was stopped in
  // Init.
  young.OnGameModeStateChanged(3, false);
  EXPECT_TRUE(attribution->Recorded().empty());

  AgeRecord::SetAge(30);
  // The same manager is initialized a second time, which shows that the age is read anew on each
  // call.
  young.Init();
  EXPECT_TRUE(attribution->IsTracking());
}

// Sends one of each signal, with some that must be ignored, and compares the complete lists, so an
// extra event fails the test as much as an absent one.
TEST_F(AdaptersTest, AttributionReportsSignInsPurchasesImpressionsAndMatchEnds) {
  AgeRecord::SetAge(30);
  // The cloud events are read back from the collected ones below, so collection is switched on
  // before anything is sent.
  cloud->SetAnalyticsCollectionEnabled(true);
  AttributionManager manager(attribution, cloud, Sources, {"vendor", "vendor_cloud", "self-net"});
  manager.Init();
  // The identity is put in place before the sign-in is raised, because the manager reads it while
  // handling the event.
  Sources->SignInAs(42, "Ann", std::chrono::system_clock::now());
  Sources->SignIn();
  EXPECT_EQ(attribution->CustomerUserId(), "42");
  EXPECT_EQ(cloud->UserId(), "42");

  manager.OnIapPurchaseSuccess("tokens_1", "deal.tokens");
  // An empty impression must leave no trace in either list.
  manager.OnAdImpression(std::nullopt);
  // Both impressions are worth 0.0042: the first is reported directly, the second as 4200.0, which
  // is divided by 1,000,000. The second also comes from the self-reporting network, so it appears
  // as revenue but not as a cloud event.
  manager.OnAdImpression(AdImpressionData{0.0042, "net-a", "wheel", "rewarded"});
  manager.OnAdImpression(AdImpressionData{4200.0, "self-net", "wheel", "rewarded"});
  // Of the four states only 3 produces an event. The extra call after the loop covers the practice
  // name.
  for (int state : {1, 2, 3, 4}) manager.OnGameModeStateChanged(state, false);
  manager.OnGameModeStateChanged(3, true);
  EXPECT_EQ(
      attribution->Recorded(),
      (std::vector<std::string>{"event:login", "purchase:tokens_1 deal_id=deal.tokens product_id=tokens_1",
                                "revenue:vendor:USD:0.0042", "revenue:vendor:USD:0.0042",
                                "event:match_complete", "event:practice_match_complete"}));
  std::vector<std::string> cloudEvents;
  for (const auto& e : cloud->CollectedEvents()) cloudEvents.push_back(e.Name);
  EXPECT_EQ(cloudEvents, (std::vector<std::string>{"login", "ad_impression", "match_complete",
                                                   "practice_match_complete"}));
  // Index 1 is the impression, as the login comes first. The parameters are compared by position,
  // so their order is part of what is tested.
  const auto impression = cloud->CollectedEvents()[1].Parameters;
  ASSERT_EQ(impression.size(), 6u);
  EXPECT_EQ(impression[0].first, "ad_platform");
  EXPECT_EQ(std::get<std::string>(impression[0].second), "vendor_cloud");
  EXPECT_EQ(impression[5].first, "value");
  EXPECT_DOUBLE_EQ(std::get<double>(impression[5].second), 0.0042);
}

// Checks the state right after Init first, then the effect of each event on its own.
TEST_F(AdaptersTest, SupportFollowsThePlayerTheLanguageAndThePayingTags) {
  AgeRecord::SetAge(10);
  Prefs->SetString("selected-locale", "de");
  // The player is known before the manager exists, so no sign-in event reaches it. The id and name
  // below must come from the check inside Init.
  Sources->SignInAs(42, "Ann",
                    std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + std::chrono::hours(3));
  CustomerSupportManager manager(support, Sources,
                                 {"0f8fad5b-d9cb-469f-a165-70867728950e", "support.example"});
  manager.Init();
  EXPECT_EQ(support->Language(), "de");
  EXPECT_EQ(support->PlayerId(), "42");
  EXPECT_EQ(support->PlayerName(), "Ann");
  EXPECT_EQ(support->CustomFields().at("accountRegistrationDate"), "2026-01-02 03:00:00");
  // Age 10 turns privacy mode on, and the service is still initialized.
  EXPECT_TRUE(support->PrivacyMode());
  EXPECT_TRUE(support->IsInitialized());

  // Tags appear only with an inventory update. The exact set is compared, which proves that the
  // old tag is removed when the new one is added.
  Sources->Inventory();
  EXPECT_EQ(support->Tags(), std::set<std::string>{"nonPayingUser"});
  Sources->Paying = true;
  Sources->Inventory();
  EXPECT_EQ(support->Tags(), std::set<std::string>{"payingUser"});
  Sources->LocaleChanged("fr-FR");
  EXPECT_EQ(support->Language(), "fr-FR");
}

// Runs the registration and start for a good and a bad dependency status, then for a provider with
// nothing registered.
TEST_F(AdaptersTest, CloudServicesStartWithFatalCrashesAndTheirDependencyCheck) {
  for (auto status :
       {Zr::Services::DependencyStatus::Available, Zr::Services::DependencyStatus::UnavailableUpdating}) {
    auto services = std::make_shared<Zr::Services::DesktopCloudServices>(Prefs, status);
    Kelvora::DependencyInjection::ServiceCollection collection;
    auto crash = Crash;
    collection.AddSingleton<Zr::Services::ICloudServices, Zr::Services::DesktopCloudServices>(
        [services](auto&) { return services; });
    // The fixture's crash service is handed in by factory, so the test can look at the very object
    // the handler changes.
    collection.AddSingleton<Zr::Services::ICrashReportingService, Zr::Services::DesktopCrashReportingService>(
        [crash](auto&) { return crash; });
    Kelvora::Engine::CloudServices::Extensions::AddCloudServices(collection);
    auto provider = collection.Build();
    Kelvora::Engine::CloudServices::Extensions::UseCloudServices(*provider);
    EXPECT_TRUE(Crash->ReportsUncaughtExceptionsAsFatal());
    auto handler = provider->Resolve<Kelvora::Engine::CloudServices::ICloudServicesHandler>();
    const bool available = status == Zr::Services::DependencyStatus::Available;
    // The dependency answer may come later from another thread, so the flag is polled, up to 2000
    // times with a pause of at least one millisecond. The loop ends as soon as the flag fits.
    for (int i = 0; i < 2000 && handler->CloudServicesEnabled() != available; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(handler->CloudServicesEnabled(), available);
  }
  // With nothing registered there is no handler to start, and the call must throw instead of
  // passing quietly.
  Kelvora::DependencyInjection::ServiceCollection empty;
  auto provider = empty.Build();
  EXPECT_THROW(Kelvora::Engine::CloudServices::Extensions::UseCloudServices(*provider), Zr::Exception);
}

// Plays the update check for an available and an unavailable update, and judges it by the log
// lines alone.
TEST(AppUpdate, AnAvailableUpdateIsStartedAndItsFailureLogged) {
  // Registers the behaviour's type and its injected field before a component is created.
  ZibbleRaiders::Analytics::Module();
  for (auto availability : {Zr::Services::UpdateAvailability::UpdateAvailable,
                            Zr::Services::UpdateAvailability::UpdateNotAvailable}) {
    Zr::Engine::ManualClock clock;
    Zr::Engine::World world{&clock};
    TelemetryTest::MainThread main;
    auto store = std::make_shared<Zr::Services::DesktopAppStore>(main.Post(), availability);
    Kelvora::DependencyInjection::EngineServiceCollection services(&world);
    services.AddSingleton<Zr::Services::IAppUpdateService, Zr::Services::DesktopAppStore>(
        [store](auto&) { return store; });
    auto provider = services.BuildProvider();
    std::vector<std::string> lines;
    // The handler writes into a local list by reference, so it is taken out again before the list
    // goes out of scope.
    Zr::SetLogHandler([&](Zr::LogLevel, std::string_view text) { lines.emplace_back(text); });
    auto& object = world.CreateGameObject("Update");
    // While the object is inactive Start does not run. Otherwise it could run before injection,
    // find no service and skip the check.
    object.SetActive(false);
    object.AddComponent<ZibbleRaiders::Managers::AndroidAppUpdateManager>();
    provider->TryInject(object);
    object.SetActive(true);
    // A tick moves the routine on, the drain delivers the answer, and the next tick lets the
    // routine see it. An available update needs this twice, for the query and for the start, which
    // five rounds cover.
    for (int i = 0; i < 5; ++i) {
      world.Tick();
      main.Drain();
    }
    Zr::SetLogHandler({});
    if (availability == Zr::Services::UpdateAvailability::UpdateAvailable) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), "App update is available!"), lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed start immediate update"), lines.end());
    } else {
      // The full line is compared, so the readable name of the status is tested too.
      EXPECT_NE(std::find(lines.begin(), lines.end(),
                          "App update isn't available. UpdateAvailability:UpdateNotAvailable"),
                lines.end());
    }
  }
}

}  // namespace
