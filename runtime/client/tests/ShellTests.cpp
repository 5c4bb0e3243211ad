#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "ShellFixture.h"

#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <LocalServices/Identity/IdentityServer.h>
#include <LocalServices/TelemetryService.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Audio/AudioPlayer.h>
#include <ZibbleRaiders/Audio/MusicSystem.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/GameplaySystemSetup.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <Zr/Services/ServiceHost.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <room-server/RoomServer.h>
#include <simkit/Session.h>

using namespace ShellTesting;
using ZibbleRaiders::App::Progress;
using ZibbleRaiders::Items::Client::Engine::IEngineItemService;
using ZibbleRaiders::Managers::LeaveGameType;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The start scene with other authored values on the shell.
std::string StartScene(const std::string& extraFields) {
  return R"({"name": "Start", "objects": [{"name": "AppManager", "components": [{"type": "ZibbleRaiders.Managers.AppManager", "fields": {
        "m_menuScene": "scenes/Menu", "m_loadingScreen": "shell/LoadingScreen", "m_mapLoadingScreen": "shell/MapLoadingScreen",
        "m_uiRoot": "shell/UIRoot", "m_appsStateLandingTemplate": "shell/AppStates/Landing",
        "m_appsStateGameplayTemplate": "shell/AppStates/Gameplay", "m_appsStateMenuTemplate": "shell/AppStates/Menu",
        "m_appsStateTutorialTemplate": "shell/AppStates/Tutorial")" +
         extraFields + "}}]}]}";
}

// The first run on a new device, from start-up through the practice match to the menu.
void PlayTheFirstRun(Shell& s) {
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  ASSERT_TRUE(
      s.RunUntil([&] { return gameplay->Verified() != nullptr && gameplay->Verified()->Number() > 10; }));
  s.Resolve<ZibbleRaiders::Managers::IServerManager>()->LeaveGame(LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  // The practice match's completion is the items service's: its purchase lands after the menu.
  auto items = s.Resolve<IEngineItemService>();
  ASSERT_TRUE(s.RunUntil([&] { return Progress::IsPracticeMatchCompleted(*items); }));
}

// A device that has played its first run: signed in as a guest, the practice match done.
const Device& PlayedDevice() {
  static const Device device = [] {
    Device d("played");
    Shell s(d);
    PlayTheFirstRun(s);
    return d;
  }();
  return device;
}

}  // namespace

TEST(Shell, AFirstRunSignsInAsAGuestAndPlaysThePracticeMatch) {
  Device device("first");
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Landing));
  // A new device has no session: start-up ends in the landing, whose flow signs a guest in.
  const std::vector<std::string> steps{"BuildServices",
                                       "InitializeServices",
                                       "InitializeSettings",
                                       "InitializeAnalytics",
                                       "InitializeEngineGamingServices",
                                       "WaitForIdentity"};
  EXPECT_EQ(s.Steps, steps);
  // Without start-up objects the bar goes from 2 to 6 in one frame; one step per frame after.
  EXPECT_EQ(s.Trace[0].substr(s.Trace[0].find('@')), s.Trace[1].substr(s.Trace[1].find('@')));
  EXPECT_NE(s.Trace[1].substr(s.Trace[1].find('@')), s.Trace[2].substr(s.Trace[2].find('@')));
  EXPECT_TRUE(s.App().IsInitialized());
  EXPECT_EQ(s.Services->Countries, std::vector<std::string>{"US"});
  EXPECT_EQ(s.Services->Keys.at("InternetOnAppStart"), "WiFi");

  ASSERT_TRUE(s.Started(AppState::Gameplay));
  // The sound player started on the shipped settings, its voices kept across the match's load.
  auto player = std::dynamic_pointer_cast<ZibbleRaiders::Audio::AudioPlayer>(
      s.Resolve<ZibbleRaiders::Audio::IAudioPlayer>());
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->Enabled());
  EXPECT_EQ(player->FixedAudioHandles().size(), 10u);
  EXPECT_NE(s.World->Find("AudioSources"), nullptr);
  auto identity = s.Resolve<Id::IIdentityService>();
  EXPECT_EQ(identity->ServiceStatus(), Id::Status::SignedIn);
  EXPECT_EQ(identity->GetLoginType(), Id::LoginType::Guest);
  EXPECT_EQ(s.Services->Keys.at("AppState"), "Gameplay");
  EXPECT_EQ(s.Services->Keys.at("Scene"), "PracticeMeadow");  // the map's scene
  EXPECT_TRUE(Contains(s.Services->Breadcrumbs, "Changing App State to: Gameplay"));
  EXPECT_TRUE(s.Services->ScreenKeptAwake());
  // What telemetry and new-item tracking read of the identity and the inventory.
  auto sources = s.Resolve<ZibbleRaiders::App::ClientSources>();
  EXPECT_EQ(sources->GetIdentity().Status, ZibbleRaiders::Analytics::IdentityStatus::SignedIn);
  EXPECT_EQ(sources->GetIdentity().LoginType, "Guest");
  EXPECT_NO_THROW(sources->IdentityTimeNow());
  EXPECT_EQ(sources->FullVersion(), "0.1.0.1");
  EXPECT_EQ(sources->GetWallet().ZibbleTokens, 100);
  EXPECT_FALSE(sources->IsPayingUser());
  EXPECT_EQ(sources->ClassOfClassItem("item.characterclass.medic"), ZibbleRaiders::Simulation::Class::Medic);
  EXPECT_EQ(sources->ClassOfClassItem("item.nothing"), ZibbleRaiders::Simulation::Class::None);
  // The practice match's game mode runs.
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  ASSERT_TRUE(
      s.RunUntil([&] { return gameplay->Verified() != nullptr && gameplay->Verified()->Number() > 10; }));
  ZibbleRaiders::Simulation::GameModeComponent* mode = nullptr;
  ASSERT_TRUE(gameplay->Verified()->TryGetSingleton(mode));
  EXPECT_EQ(mode->GameModeState, ZibbleRaiders::Simulation::GameModeState::Start);
  // The match set-up's object pools are the real ones, on the set-up object.
  ASSERT_NE(gameplay->GOCS(), nullptr);
  EXPECT_NE(gameplay->GOCS()->GetGameObject().GetComponent<ZibbleRaiders::GameplaySystemSetup>(), nullptr);
  // The player's keys reach the match through the gameplay context: W held is full forward.
  ASSERT_NE(gameplay->GameplayActionContext(), nullptr);
  const std::vector<int32_t> local = gameplay->Game()->LocalPlayers();
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(ZibbleRaiders::Simulation::GetPlayerInput(*gameplay->Verified(), local[0]).MoveY, 0);
  s.Input->QueueKey("w", true);
  ASSERT_TRUE(s.RunUntil([&] {
    return ZibbleRaiders::Simulation::GetPlayerInput(*gameplay->Verified(), local[0]).MoveY == 127;
  }));
  s.Input->QueueKey("w", false);

  // Leaving the match is the way back to the menu; the practice match counts as completed with
  // the items service.
  s.Resolve<ZibbleRaiders::Managers::IServerManager>()->LeaveGame(LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  EXPECT_FALSE(s.Services->ScreenKeptAwake());
  EXPECT_EQ(s.Services->Keys.at("GameMode"), "");
  auto items = s.Resolve<IEngineItemService>();
  ASSERT_TRUE(s.RunUntil([&] { return Progress::IsPracticeMatchCompleted(*items); }));
  EXPECT_EQ(sources->GetWallet().ZibbleTokens, 150);  // the practice deal's reward
  const auto owned = s.Local->Items()->InventoryOf(identity->GetIdentity().UserId);
  EXPECT_TRUE(std::any_of(owned.begin(), owned.end(),
                          [](const auto& i) { return i.DefId == Progress::PracticeMatchTicket; }));
  // The practice match's onboarding steps, then the first menu load on a device, reported and
  // remembered.
  // (The seconds of the skipped step are the test's own time in the match.)
  ASSERT_EQ(s.Services->Onboarding.size(), 4u);
  EXPECT_EQ(s.Services->Onboarding[0], "PracticeMatch/20/Start/0");
  EXPECT_EQ(s.Services->Onboarding[1].rfind("PracticeMatch/20/Skipped/", 0), 0u) << s.Services->Onboarding[1];
  EXPECT_EQ(s.Services->Onboarding[2], "FirstTimeMenuLoad/21/Start/0");
  EXPECT_EQ(s.Services->Onboarding[3], "FirstTimeMenuLoad/21/Complete/0");
  EXPECT_EQ(Zr::GetPreferences().GetInt(AppManager::LoadedToMenuOnceKey, 0), 1);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Shell, APlayedDeviceGoesToTheMenuAndTheTutorialComesFirst) {
  {
    Device device("menu");
    device.CopyFrom(PlayedDevice());
    Shell s(device);
    ASSERT_TRUE(s.Started(AppState::Menu));
    // The stored session is restored: no landing, straight from start-up to the menu.
    EXPECT_EQ(s.States, std::vector<std::string>{"Menu"});
    EXPECT_EQ(s.Steps.back(), "PostLogin");
  }
  // A player who has not done the tutorial goes there, practice ticket or not.
  Device device("tutorial");
  device.CopyFrom(PlayedDevice());
  Shell s(device, {.Client = [](TestServices& services) { services.TutorialCompleted = false; }});
  ASSERT_TRUE(s.Started(AppState::Tutorial));
}

TEST(Shell, StartUpObjectsTakeAFrameEach) {
  Device device("sdk");
  Shell s(
      device,
      {.StartScene = StartScene(
           R"(, "m_sdkTemplates": ["shell/GameplaySystemSetup", "shell/GameplaySystemSetup", "shell/GameplaySystemSetup"])")});
  ASSERT_TRUE(s.RunUntil([&] { return s.Steps.size() >= 3; }));
  ASSERT_EQ(s.Trace[1].substr(0, s.Trace[1].find(' ', 8)), "startup InitializeSDKs");
  auto frameOf = [](const std::string& line) { return std::stoi(line.substr(line.find('@') + 1)); };
  EXPECT_EQ(frameOf(s.Trace[1]), frameOf(s.Trace[0]));
  EXPECT_EQ(frameOf(s.Trace[2]), frameOf(s.Trace[1]) + 3);
}

// Each kind of service failing at start-up ends in the landing with the popup its flow names;
// nothing hangs and nothing crashes.
TEST(Shell, AFailingServiceAtStartUpEndsInTheLandingWithItsPopup) {
  struct Case {
    const char* Name;
    bool Played;  // a device with a session, else a new one
    Shell::Setup Fault;
    std::string Popup;  // the landing's popup starts with it
  };
  const std::vector<Case> cases{
      // Nothing answers at the identity's address: the guest cannot be registered.
      {"identity down",
       false,
       {.Options = [](ZibbleRaiders::App::ClientOptions& o) { o.IdentityAddress = "http://127.0.0.1:1/"; }},
       "SignInFail: 0: Could not reach the sign-in service. Check your connection and try again."},
      // The items service answers 500: a signed-in player lands in the landing, which tries
      // again and shows why it failed.
      {"items 500",
       true,
       {.Services =
            [](ZibbleRaiders::Client::EmbeddedServices& local) {
              local.Items()->Host().Controls().Inject(
                  "GET", "/api/inventory/",
                  {.Kind = Zr::Services::FaultKind::Status, .Status = 500, .Body = "Internal Server Error"},
                  2);
            }},
       "SomethingWentWrong: Could not initialize Engine Item Service.\n\n<align=left>500: \"Internal Server "
       "Error\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Device device(std::string("fault-") + (c.Played ? "played" : "new"));
    if (c.Played) device.CopyFrom(PlayedDevice());
    Shell s(device, c.Fault);
    ASSERT_TRUE(s.Started(AppState::Landing));
    EXPECT_TRUE(s.App().IsInitialized());
    ASSERT_TRUE(s.RunUntil([&] { return !s.Popups.empty(); }));
    EXPECT_EQ(s.Popups.front().rfind(c.Popup, 0), 0u) << s.Popups.front();
    EXPECT_NE(s.App().CurrentState(), AppState::Gameplay);
  }
}

// An empty, failed or missing country answer goes on with "Unknown": the missing one once the
// start-up's wait for it has run out.
TEST(Shell, TheCountryNeverHoldsUpStartUp) {
  using Zr::Services::FaultKind;
  const std::vector<std::pair<const char*, std::function<void(ZibbleRaiders::Client::EmbeddedServices&)>>>
      cases{
          {"empty",
           [](ZibbleRaiders::Client::EmbeddedServices& local) { local.Telemetry()->Country.SetCountry(""); }},
          {"503",
           [](ZibbleRaiders::Client::EmbeddedServices& local) {
             local.Telemetry()->Host.Controls().Inject("GET", "/api/country",
                                                       {.Kind = FaultKind::Status, .Status = 503});
           }},
          {"no answer",
           [](ZibbleRaiders::Client::EmbeddedServices& local) {
             local.Telemetry()->Host.Controls().Inject(
                 "GET", "/api/country", {.Kind = FaultKind::Delay, .Delay = std::chrono::seconds(30)});
           }},
      };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    Device device("country");
    Shell s(device, {.Services = fault});
    // Frames of a tenth of a second: the wait for an answer that never comes ends on its own.
    ASSERT_TRUE(s.RunUntil(
        [&] {
          s.Frame(0.1);
          return !s.Services->Countries.empty();
        },
        300));
    EXPECT_EQ(s.Services->Countries, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(s.Resolve<ZibbleRaiders::Managers::AnalyticsManager>()->Country(), "Unknown");
    EXPECT_TRUE(s.Started(AppState::Landing));
  }
}

// The country's answer after start-up has given up on it (and after that wait's routine has
// ended) changes nothing: start-up keeps "Unknown" and goes on.
TEST(Shell, ACountryAnswerAfterTheWaitIsIgnored) {
  using Zr::Services::FaultKind;
  Device device("late-country");
  Shell s(device, {.Services = [](ZibbleRaiders::Client::EmbeddedServices& local) {
            local.Telemetry()->Host.Controls().Inject(
                "GET", "/api/country", {.Kind = FaultKind::Delay, .Delay = std::chrono::milliseconds(1500)});
          }});
  // Frames of a second: the ten-second wait is over long before the answer comes.
  ASSERT_TRUE(s.RunUntil(
      [&] {
        s.Frame(1.0);
        return !s.Services->Countries.empty();
      },
      100));
  ASSERT_EQ(s.Services->Countries, std::vector<std::string>{"Unknown"});
  const auto answered = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < answered) s.Frame();
  EXPECT_EQ(s.Services->Countries, std::vector<std::string>{"Unknown"});
  EXPECT_EQ(s.Resolve<ZibbleRaiders::Managers::AnalyticsManager>()->Country(), "Unknown");
  EXPECT_TRUE(s.App().IsInitialized());
}

TEST(Shell, ASecondChangeInTheSameFrameIsRefused) {
  Device device("refused");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Menu));
  s.Errors.clear();
  s.App().ChangeState(AppState::Landing);
  s.App().ChangeState(AppState::Tutorial);
  EXPECT_EQ(s.Errors, std::vector<std::string>{"Already changing state!"});
  ASSERT_TRUE(s.Started(AppState::Landing));
  s.Frame();
  EXPECT_EQ(s.States, (std::vector<std::string>{"Menu", "Landing"}));
  // Every later change shows a loading screen of its own, gone when the state starts.
  EXPECT_TRUE(s.World->FindObjectsOfType<ZibbleRaiders::UI::LoadingScreen::LoadingScreen>(true).empty());
}

TEST(Shell, AChangeThatFailsToLoadReturnsToTheMenu) {
  Device device("broken");
  device.CopyFrom(PlayedDevice());
  Shell s(device,
          {.Client = [](TestServices& services) { services.TutorialCompleted = false; },
           .StartScene = StartScene(R"(, "m_appsStateTutorialTemplate": "shell/AppStates/NoSuchState")")});
  ASSERT_TRUE(s.Started(AppState::Menu));
  EXPECT_TRUE(Contains(s.Errors, "Changing to Tutorial failed"));
  EXPECT_FALSE(s.App().IsChangingState());
  EXPECT_EQ(s.App().CurrentState(), AppState::Menu);
}

TEST(Shell, ASecondShellNeverBecomesActive) {
  Device device("second");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  AppManager* first = AppManager::Instance();
  s.World->Assets().AddText(
      "test/Second", R"({"name": "Second", "components": [{"type": "ZibbleRaiders.Managers.AppManager"}]})");
  s.World->Instantiate(*s.World->Assets().Load<Zr::Engine::Template>("test/Second"));
  ASSERT_TRUE(s.Started(AppState::Menu));
  EXPECT_EQ(AppManager::Instance(), first);
  EXPECT_EQ(s.World->FindObjectsOfType<AppManager>(true).size(), 1u);
}

// The local room server admits the signed-in player with the identity's own access token, and
// one that checks tokens against another identity's key refuses it.
TEST(Shell, TheRoomServerAdmitsThePlayersAccessToken) {
  Device strangers("strangers");
  ZibbleRaiders::Client::EmbeddedServices::Options elsewhere;
  elsewhere.Folder = strangers.Folder;
  ZibbleRaiders::Client::EmbeddedServices other(elsewhere);
  for (const bool ownKey : {true, false}) {
    SCOPED_TRACE(ownKey ? "the identity's key" : "another key");
    Device device("room");
    device.CopyFrom(PlayedDevice());
    Shell::Setup setup{.Room = true};
    if (!ownKey)
      setup.Options = [&other](ZibbleRaiders::App::ClientOptions& o) {
        o.RoomServer = fmt::format("127.0.0.1:{0}", other.Room()->Port());
      };
    Shell s(device, setup);
    ASSERT_TRUE(s.Started(AppState::Menu));
    auto server = s.Resolve<ZibbleRaiders::Managers::IServerManager>();
    std::optional<std::string> answer;
    server->JoinRandomRoom(
        ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode, [&] { answer = "joined"; },
        [&](const std::string& error) { answer = error; });
    ASSERT_TRUE(s.RunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, ownKey ? "joined" : "CustomAuthenticationFailed: Token signature is invalid");
    EXPECT_EQ(server->IsInRoom(), ownKey);
  }
}

// The practice match is heard: the map's music plays on its own source, the characters' views
// play their spawn sounds, and a kill of the local player's in a damage zone plays the victim's
// death scream and the kill confirmation at its view.
TEST(Shell, ThePracticeMatchIsHeard) {
  Device device("sounds");
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  auto player = std::dynamic_pointer_cast<ZibbleRaiders::Audio::AudioPlayer>(
      s.Resolve<ZibbleRaiders::Audio::IAudioPlayer>());
  ASSERT_NE(player, nullptr);
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  std::set<std::string> heard;
  auto listen = [&] {
    for (const auto& voice : player->FixedAudioHandles())
      if (voice->IsAlive() && voice->Source()->Clip()) heard.insert(voice->Source()->Clip()->Name());
  };
  auto* music = [&]() -> ZibbleRaiders::Audio::GameplayMusicSystem* {
    auto all = s.World->FindObjectsOfType<ZibbleRaiders::Audio::GameplayMusicSystem>();
    return all.empty() ? nullptr : all.front();
  }();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(s.RunUntil([&] {
    listen();
    return heard.count("spawn") > 0 && music->IsPlaying();
  })) << "heard: "
      << fmt::format("{}", fmt::join(heard, ", ")) << " music " << music->IsPlaying() << " listener "
      << (s.World->Subsystem<Zr::Engine::AudioEngine>().Listener() != nullptr) << " views "
      << s.World->FindObjectsOfType<Simkit::EntityView>().size() << " local "
      << gameplay->LocalCharacterEntity().ToString() << " frame "
      << (gameplay->Verified() ? gameplay->Verified()->Number() : -1) << " errors " << s.Errors.size() << ": "
      << fmt::format("{}", fmt::join(s.Errors, " | "));
  EXPECT_EQ(music->Source()->Clip()->Name(), "music-meadow");

  // The local character, killed in a damage zone by its own player.
  ASSERT_TRUE(s.RunUntil([&] {
    return !gameplay->LocalCharacterEntity().IsNone() &&
           gameplay->EntityViewCache()->GetView(gameplay->LocalCharacterEntity()) != nullptr;
  }));
  Simkit::EntityView* view = gameplay->EntityViewCache()->GetView(gameplay->LocalCharacterEntity());
  player->FreeAllHandles();
  heard.clear();
  ZibbleRaiders::Simulation::EventCharacterKilled kill{};
  kill.DamageInfo.DamageType = ZibbleRaiders::Simulation::DamageType::DamageZone;
  kill.DamageInfo.TargetEntity = gameplay->LocalCharacterEntity();
  kill.DamageInfo.SourcePlayer = gameplay->LocalPlayerEntity();
  Simkit::EventInfo info;
  info.Game = gameplay->Game();
  Simkit::SessionCallbacks::Events().Raise(
      Simkit::EventTypeTag<ZibbleRaiders::Simulation::EventCharacterKilled>(),
      reinterpret_cast<const std::byte*>(&kill), info);
  listen();
  EXPECT_EQ(heard, (std::set<std::string>{"death-scream", "kill-confirm"}));
  for (const auto& voice : player->FixedAudioHandles())
    if (voice->IsAlive()) {
      EXPECT_EQ(voice->Source()->GetTransform().Position(), view->GetTransform().Position());
    }
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}
