#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "ShellFixture.h"

#include <Engine/DecalProjector.h>
#include <Engine/UI/InputField.h>
#include <Kelvora/Analytics/Analytics.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <LocalServices/Identity/IdentityServer.h>
#include <LocalServices/TelemetryService.h>
#include <ZibbleRaiders/Analytics/AnalyticsManager.h>
#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Audio/AudioPlayer.h>
#include <ZibbleRaiders/Audio/MusicSystem.h>
#include <ZibbleRaiders/Effects/MatchEffects.h>
#include <ZibbleRaiders/Effects/PooledEffects.h>
#include <ZibbleRaiders/Effects/ProjectileViews.h>
#include <ZibbleRaiders/Effects/StatusEffectViews.h>
#include <ZibbleRaiders/Effects/WeaponViews.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/GameplaySystemSetup.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/HSM/Flow/CustomGame.h>
#include <ZibbleRaiders/HSM/Flow/MatchFlowStates.h>
#include <ZibbleRaiders/HSM/Identity/Profile/ProfilePopups.h>
#include <ZibbleRaiders/InputActions/InputActions.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Rendering/TerrainRenderer.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/TargetSelection/PlayerTargetSystem.h>
#include <ZibbleRaiders/TermsOfService/ConsentGates.h>
#include <ZibbleRaiders/Tutorial/ITutorialManager.h>
#include <ZibbleRaiders/UI/MainMenu/DailyTiles.h>
#include <ZibbleRaiders/UI/MainMenu/MenuWidgets.h>
#include <ZibbleRaiders/UI/Options/Options.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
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

// The first run on a new device, from start-up through the tutorial's skip and the practice match
// to the menu.
void PlayTheFirstRun(Shell& s) {
  ASSERT_TRUE(s.SkipTheTutorial());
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

  ASSERT_TRUE(s.SkipTheTutorial());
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
  EXPECT_EQ(sources->GetWallet().ZibbleTokens, 150);  // with the tutorial deal's reward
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
  EXPECT_EQ(sources->GetWallet().ZibbleTokens, 200);  // and the practice deal's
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

// A new device goes from sign-in to the tutorial: its offline session spawns the player with the
// forced loadout and the first step after Initial switches the actions off but Look and the pause
// menu. Its skip button records the step as skipped, buys the completion once and goes on to the
// practice match; a later device start goes past the tutorial.
TEST(Shell, AFirstRunGoesThroughTheTutorialAndItsSkipRecordsItOnce) {
  namespace T = ZibbleRaiders::Tutorial;
  namespace IA = ZibbleRaiders::InputActions;
  Device device("tutorial-skip");
  Shell s(device);
  auto& telemetry = s.Local->Telemetry()->Telemetry;
  ASSERT_TRUE(s.Started(AppState::Tutorial));
  auto manager = s.Resolve<T::ITutorialManager>();
  EXPECT_FALSE(manager->IsCompleted());
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  ASSERT_TRUE(s.RunUntil([&] {
    return s.World->Find("Tutorial_State_LookAround") != nullptr && gameplay->EntityViewCache() != nullptr &&
           gameplay->EntityViewCache()->GetView(gameplay->LocalCharacterEntity()) != nullptr;
  }));
  // The character wears the tutorial's forced class.
  const auto* config =
      static_cast<const ZibbleRaiders::Simulation::RuntimeConfig*>(gameplay->Game()->RuntimeConfig());
  ZibbleRaiders::Simulation::Character character;
  ASSERT_TRUE(gameplay->Verified()->TryGet(gameplay->LocalCharacterEntity(), character));
  EXPECT_EQ(character.ClassConfig.Id, config->ForcedClass.Id);
  // LookAround waits its enter delay, then leaves only Look and the pause menu on.
  auto look = s.Resolve<IA::ILookAction>();
  auto move = s.Resolve<IA::IMoveAction>();
  auto pause = s.Resolve<IA::IOpenPauseMenuAction>();
  ASSERT_TRUE(s.RunUntil([&] { return look->IsHighlighted(); }));
  EXPECT_TRUE(look->IsEnabled());
  EXPECT_TRUE(pause->IsEnabled());
  EXPECT_FALSE(move->IsEnabled());
  ASSERT_EQ(manager->GetObjectives().size(), 2u);
  EXPECT_EQ(manager->GetObjectives()[0]->Id(), "Left");
  EXPECT_EQ(manager->GetObjectives()[0]->ObjectiveText(), "Look left") << "the \"Tutorial\" table's text";

  // A character that goes (falling off the map, say) comes back at once with the forced loadout,
  // and the step stays.
  const Simkit::EntityRef first = gameplay->LocalCharacterEntity();
  ASSERT_TRUE(gameplay->Verified()->Destroy(first));
  ASSERT_TRUE(s.RunUntil([&] {
    const Simkit::EntityRef now = gameplay->LocalCharacterEntity();
    return now != Simkit::EntityRef::None && now != first;
  }));
  ASSERT_TRUE(gameplay->Verified()->TryGet(gameplay->LocalCharacterEntity(), character));
  EXPECT_EQ(character.ClassConfig.Id, config->ForcedClass.Id);
  EXPECT_TRUE(look->IsHighlighted()) << "still in LookAround";

  ASSERT_TRUE(s.SkipTheTutorial());
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  auto items = s.Resolve<IEngineItemService>();
  ASSERT_TRUE(s.RunUntil([&] { return manager->IsCompleted(); }));
  std::dynamic_pointer_cast<Kelvora::Analytics::Analytics>(
      s.Resolve<Kelvora::Analytics::Abstractions::IAnalytics>())
      ->Flush();
  // What the steps reported: Initial's "Complete" at the switch to LookAround, then the skip.
  auto phases = [&telemetry] {
    std::vector<std::string> found;
    for (const auto& e : telemetry.EventsNamed("Onboarding"))
      if (e.Body.find("\"OnboardingPhase\": \"Initial\"") != std::string::npos ||
          e.Body.find("\"OnboardingPhase\": \"LookAround\"") != std::string::npos)
        found.push_back(e.Body.find("\"Skipped\"") != std::string::npos    ? "Skipped"
                        : e.Body.find("\"Complete\"") != std::string::npos ? "Complete"
                                                                           : "other");
    return found;
  };
  ASSERT_TRUE(s.RunUntil([&] { return phases().size() >= 2; }));
  EXPECT_EQ(phases(), (std::vector<std::string>{"Complete", "Skipped"}));
  // A skip once the tutorial is completed reports nothing and buys nothing.
  manager->EndTutorial(true);
  s.Frame();
  std::dynamic_pointer_cast<Kelvora::Analytics::Analytics>(
      s.Resolve<Kelvora::Analytics::Abstractions::IAnalytics>())
      ->Flush();
  for (int i = 0; i < 10; ++i) s.Frame();
  EXPECT_EQ(phases(), (std::vector<std::string>{"Complete", "Skipped"}));
  const auto owned = s.Local->Items()->InventoryOf(s.Resolve<Id::IIdentityService>()->GetIdentity().UserId);
  EXPECT_EQ(std::count_if(owned.begin(), owned.end(),
                          [](const auto& i) { return i.DefId == "item.ticket.tutorial.gameplay"; }),
            1);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

namespace {

// The tutorial from its first step switched straight to `step` (with the move action on when
// asked), once that step's two objectives are up; false when the tutorial or the step never came.
bool StartTheTutorialAt(Shell& s, ZibbleRaiders::Tutorial::TutorialState step, bool move = false) {
  namespace IA = ZibbleRaiders::InputActions;
  if (!s.Started(AppState::Tutorial)) return false;
  auto manager = s.Resolve<ZibbleRaiders::Tutorial::ITutorialManager>();
  auto look = s.Resolve<IA::ILookAction>();
  if (!s.RunUntil([&] { return look->IsHighlighted(); })) return false;
  if (move) s.Resolve<IA::IMoveAction>()->Enable();
  manager->SwitchState(step);
  return s.RunUntil([&] { return manager->GetObjectives().size() == 2; });
}

// The nearer of the course's two enemy soldiers (the player faces east along it), or none.
Simkit::EntityRef NearerSoldier(Simkit::Frame& frame) {
  namespace Sim = ZibbleRaiders::Simulation;
  Simkit::EntityRef soldier = Simkit::EntityRef::None;
  auto tags = frame.Filter<Sim::Tag>();
  for (Simkit::EntityRef e; tags.Next(e);)
    if (frame.Has<Sim::Character>(e) &&
        (soldier.IsNone() ||
         frame.Get<Simkit::Transform3D>(e).Position.X < frame.Get<Simkit::Transform3D>(soldier).Position.X))
      soldier = e;
  return soldier;
}

}  // namespace

// The tutorial's enemy soldier three steps in front of a scripted player who holds the trigger:
// the rifle's shots hit it (its aim point once lay above its head), it falls, and the Shoot step's
// kill objective is done.
TEST(Shell, TheTutorialsEnemySoldierFallsToTheScriptedPlayersShots) {
  namespace T = ZibbleRaiders::Tutorial;
  namespace IA = ZibbleRaiders::InputActions;
  namespace Sim = ZibbleRaiders::Simulation;
  Device device("tutorial-soldier");
  Shell s(device);
  ASSERT_TRUE(StartTheTutorialAt(s, T::TutorialState::Shoot));
  auto manager = s.Resolve<T::ITutorialManager>();
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  // The nearer of the two soldiers; the player faces east along the course.
  Simkit::Frame* frame = gameplay->Verified();
  const Simkit::EntityRef soldier = NearerSoldier(*frame);
  ASSERT_FALSE(soldier.IsNone());
  Simkit::FPVector3 at = frame->Get<Simkit::Transform3D>(soldier).Position;
  at.X = at.X - Simkit::FP::FromInt(3);
  frame->Get<Simkit::Transform3D>(gameplay->LocalCharacterEntity()).Position = at;
  int hits = 0;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventDamageDealt>(
      &hits,
      [&](const Sim::EventDamageDealt& e, const auto&) { hits += e.DamageInfo.TargetEntity == soldier; });
  s.Input->QueueMouseButton("leftButton", true);
  const bool fell = s.RunUntil(
      [&] {
        Sim::Health health{};
        return !gameplay->Verified()->TryGet(soldier, health) || health.Amount <= 0;
      },
      90 * 60);
  s.Input->QueueMouseButton("leftButton", false);
  Simkit::SessionCallbacks::Events().UnsubscribeListener(&hits);
  EXPECT_TRUE(fell) << hits << " hits";
  EXPECT_GT(hits, 0);
  EXPECT_TRUE(s.RunUntil([&] { return manager->GetObjectives()[1]->IsCompleted(); }, 60));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The Shoot step's soldier (the farther of the two) is the rifle's target wherever the runner
// stops on the way to it: half a metre either side of the running line, from well before it to
// close in front. The buggy the next step is about stands straight ahead in range; once chosen, a
// target is kept while it stays valid, so a soldier outside the aim assist from where the runner
// stops was never taken (the window test hung there now and then, as the pad steps' timing moved
// the runner off the line).
TEST(Shell, TheTutorialsShootStepSoldierIsTheTargetWhereverTheRunnerStopsBeforeIt) {
  namespace T = ZibbleRaiders::Tutorial;
  namespace Sim = ZibbleRaiders::Simulation;
  Device device("tutorial-shoot-target");
  Shell s(device);
  ASSERT_TRUE(StartTheTutorialAt(s, T::TutorialState::Shoot));
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  auto* setup = dynamic_cast<ZibbleRaiders::GameplaySystemSetup*>(gameplay->Systems());
  ASSERT_NE(setup, nullptr);
  const ZibbleRaiders::PlayerTargetSystem& targets = setup->Get<ZibbleRaiders::PlayerTargetSystem>();
  Simkit::Frame* frame = gameplay->Verified();
  Simkit::EntityRef soldier = Simkit::EntityRef::None;
  for (auto [e, tag] : frame->Filter<Sim::Tag>()) {
    (void)tag;
    if (frame->Has<Sim::Character>(e) &&
        (soldier.IsNone() ||
         frame->Get<Simkit::Transform3D>(e).Position.X > frame->Get<Simkit::Transform3D>(soldier).Position.X))
      soldier = e;
  }
  ASSERT_FALSE(soldier.IsNone());
  const Simkit::EntityRef player = gameplay->LocalCharacterEntity();
  // The runner starts on the running line.
  const Simkit::FPVector3 start = frame->Get<Simkit::Transform3D>(player).Position;
  const Simkit::FP soldierX = frame->Get<Simkit::Transform3D>(soldier).Position.X;
  const auto place = [&](Simkit::FPVector3 at) {
    Simkit::Frame* verified = gameplay->Verified();
    verified->Get<Simkit::Transform3D>(player).Position = at;
    verified->Get<Simkit::Physics::PhysicsBody3D>(player).Velocity = Simkit::FPVector3::Zero;
  };
  for (const double ahead : {12.0, 6.5, 3.0}) {
    for (const double side : {-0.6, 0.0, 0.6}) {
      SCOPED_TRACE(fmt::format("{0} m before the soldier, {1} m off the line", ahead, side));
      // Back at the start nothing is in range, and no target is kept.
      place(start);
      ASSERT_TRUE(s.RunUntil([&] { return targets.Aiming.TargetEntity.IsNone(); }, 120));
      Simkit::FPVector3 at = start;
      at.X = soldierX - Simkit::FP::FromRaw(static_cast<int64_t>(ahead * 65536));
      at.Z = start.Z + Simkit::FP::FromRaw(static_cast<int64_t>(side * 65536));
      place(at);
      EXPECT_TRUE(s.RunUntil([&] { return !targets.Aiming.TargetEntity.IsNone(); }, 120));
      EXPECT_EQ(targets.Aiming.TargetEntity, soldier);
    }
  }
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The Kick step played: the player walks up to the nearer enemy soldier, is told it is in reach
// and kicks it; the step's kick objective is done by the hit on that soldier.
TEST(Shell, TheTutorialsKickStepIsDoneByKickingTheSoldier) {
  namespace T = ZibbleRaiders::Tutorial;
  namespace IA = ZibbleRaiders::InputActions;
  namespace Sim = ZibbleRaiders::Simulation;
  Device device("tutorial-kick");
  Shell s(device);
  ASSERT_TRUE(StartTheTutorialAt(s, T::TutorialState::Kick, true));
  auto manager = s.Resolve<T::ITutorialManager>();
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  Simkit::Frame* frame = gameplay->Verified();
  const Simkit::EntityRef soldier = NearerSoldier(*frame);
  ASSERT_FALSE(soldier.IsNone());
  // Four steps west of it, facing it.
  Simkit::FPVector3 at = frame->Get<Simkit::Transform3D>(soldier).Position;
  at.X = at.X - Simkit::FP::FromInt(4);
  frame->Get<Simkit::Transform3D>(gameplay->LocalCharacterEntity()).Position = at;
  std::vector<Simkit::EntityRef> kicked;
  Simkit::SessionCallbacks::Events().Subscribe<Sim::EventKickHit>(
      &kicked, [&](const Sim::EventKickHit& e, const auto&) { kicked.push_back(e.Target); });
  const auto& objectives = manager->GetObjectives();
  EXPECT_FALSE(objectives[0]->IsCompleted()) << "not yet in reach";
  s.Input->QueueKey("w", true);
  const bool close = s.RunUntil([&] { return objectives[0]->IsCompleted(); }, 300);
  s.Input->QueueKey("w", false);
  ASSERT_TRUE(close);
  for (int i = 0; i < 12; ++i) s.Frame();
  s.Input->QueueKey("f", true);
  for (int i = 0; i < 6; ++i) s.Frame();
  s.Input->QueueKey("f", false);
  EXPECT_TRUE(s.RunUntil([&] { return objectives[1]->IsCompleted(); }, 120));
  Simkit::SessionCallbacks::Events().UnsubscribeListener(&kicked);
  EXPECT_EQ(kicked, std::vector<Simkit::EntityRef>{soldier});
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The tutorial's trench in the running client's terrain view: its ground lies well below the
// meadow's and is painted as dirt (the ground colours are weights; the trench once showed as the
// meadow's green, so that it looked flat).
TEST(Shell, TheTutorialsTrenchIsSunkenDirtInTheTerrainView) {
  Device device("tutorial-trench");
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Tutorial));
  const auto renderers = [&] {
    return s.World->FindObjectsOfType<ZibbleRaiders::LevelEditor::TerrainRenderer>();
  };
  ASSERT_TRUE(s.RunUntil([&] {
    const auto found = renderers();
    return found.size() == 1 && found.front()->Mesh() && !found.front()->Mesh()->Vertices().empty();
  }));
  const ZibbleRaiders::LevelEditor::TerrainRenderer& terrain = *renderers().front();
  // Highest ground across the trench's middle, lowest across the meadow before it.
  float trench = -1e9f, meadow = 1e9f;
  for (const glm::vec3& v : terrain.Mesh()->Vertices()) {
    if (v.z < 18 || v.z > 30) continue;
    if (v.x > 39.5f && v.x < 42.5f) trench = std::max(trench, v.y);
    if (v.x > 33 && v.x < 36) meadow = std::min(meadow, v.y);
  }
  EXPECT_LT(trench, meadow - 0.8f);
  // The control texture of a cell in the trench (x 41, z 24) and one of the meadow (x 35): the
  // second ground colour (dirt) against the first (grass).
  const auto& control = *terrain.ControlTexture();
  const auto weights = [&](float x, float z) {
    return control.GetPixel(static_cast<int>(x / 0.75f), static_cast<int>(z / 0.75f));
  };
  EXPECT_GT(weights(41, 24).G, 200) << int(weights(41, 24).R);
  EXPECT_GT(weights(35, 24).R, 200) << int(weights(35, 24).G);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The tutorial's tank, entered with the interact key beside it: the step's enter objective is
// done and the vehicle's controls come up (cloning their seat buttons once failed and ended the
// client).
TEST(Shell, TheTutorialsTankIsEnteredWithItsControls) {
  namespace T = ZibbleRaiders::Tutorial;
  namespace IA = ZibbleRaiders::InputActions;
  namespace Sim = ZibbleRaiders::Simulation;
  Device device("tutorial-tank");
  Shell s(device);
  ASSERT_TRUE(StartTheTutorialAt(s, T::TutorialState::EnterVehicle));
  auto manager = s.Resolve<T::ITutorialManager>();
  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  // Two steps west of the tank's back, facing it.
  Simkit::Frame* frame = gameplay->Verified();
  Simkit::EntityRef tank = Simkit::EntityRef::None;
  auto vehicles = frame->Filter<Sim::Vehicle>();
  for (Simkit::EntityRef e; vehicles.Next(e);)
    if (Sim::GetTeamId(*frame, e) == 1) tank = e;
  ASSERT_FALSE(tank.IsNone());
  Simkit::FPVector3 at = frame->Get<Simkit::Transform3D>(tank).Position;
  at.X = at.X - Simkit::FP::FromInt(3);
  frame->Get<Simkit::Transform3D>(gameplay->LocalCharacterEntity()).Position = at;
  ASSERT_TRUE(s.RunUntil([&] { return manager->GetObjectives()[0]->IsCompleted(); }, 120)) << "near the tank";
  // Pressed again while the tank is not entered, as a player would: under the sanitizer one
  // press now and then came to nothing (not yet understood).
  bool entered = false;
  for (int press = 0; press < 5 && !entered; ++press) {
    s.Input->QueueKey("e", true);
    for (int i = 0; i < 6; ++i) s.Frame();
    s.Input->QueueKey("e", false);
    entered = s.RunUntil([&] { return manager->GetObjectives()[1]->IsCompleted(); }, 120);
  }
  EXPECT_TRUE(entered);
  for (int i = 0; i < 30; ++i) s.Frame();
  EXPECT_NE(s.World->Find("HoverVehicleSeats"), nullptr);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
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
  ASSERT_TRUE(s.SkipTheTutorial());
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

// The practice match's bots fire: their shots fly as projectile views and their hits leave marks
// from the pools, without an error. The local character holds its weapon in its right hand and
// carries its utility on its hip; every outfit wears its team's colour; a hit on the local
// character shows where it came from, low health darkens the picture, and a vehicle's collision
// throws sparks.
TEST(Shell, ThePracticeMatchShowsShotsAndTheirHits) {
  Device device("shots");
  Shell s(device);
  ASSERT_TRUE(s.SkipTheTutorial());
  ASSERT_TRUE(s.Started(AppState::Gameplay)) << fmt::format("{}", fmt::join(s.Errors, " | "));
  auto systems = s.World->FindObjectsOfType<ZibbleRaiders::Effects::ProjectileViewSystem>();
  ASSERT_EQ(systems.size(), 1u);
  bool flying = false;
  EXPECT_TRUE(s.RunUntil(
      [&] {
        flying = flying || !s.World->FindObjectsOfType<ZibbleRaiders::Effects::ProjectileView>().empty();
        return flying && systems.front()->HitEffectsMade() > 0;
      },
      6000))
      << "shots " << flying << " hits " << systems.front()->HitEffectsMade();
  EXPECT_FALSE(s.World->FindObjectsOfType<ZibbleRaiders::Effects::ProjectileHitEffect>().empty());
  // A bullet's hit leaves its mark: the decal is on and fades with the hit.
  int marked = 0;
  EXPECT_TRUE(s.RunUntil([&] {
    for (auto* hit : s.World->FindObjectsOfType<ZibbleRaiders::Effects::ProjectileHitEffect>()) {
      const Zr::Engine::DecalProjector* decal = hit->m_decalProjector.Get();
      if (decal == nullptr) continue;  // a grenade's bounce leaves none
      EXPECT_TRUE(decal->IsActiveAndEnabled());
      EXPECT_EQ(decal->FadeFactor(), hit->FadeFactor());
      ++marked;
    }
    return marked > 0;
  }));

  auto gameplay = s.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  std::map<std::string, std::string> held;  // model -> the anchor it hangs on
  auto holds = [&] {
    held.clear();
    Simkit::Frame* frame = gameplay->Predicted();
    Simkit::EntityView* local = gameplay->EntityViewCache()->GetView(gameplay->LocalCharacterEntity());
    if (frame == nullptr || local == nullptr) return false;
    for (auto* view : s.World->FindObjectsOfType<ZibbleRaiders::Effects::WeaponView>()) {
      if (ZibbleRaiders::Simulation::GetOwningEntity(*frame, view->Entity()) !=
          gameplay->LocalCharacterEntity())
        continue;
      for (auto& model : view->WeaponModels) {
        const Zr::Engine::Transform* anchor = model.Get() ? model.Get()->GetTransform().Parent() : nullptr;
        if (anchor != nullptr && anchor->IsChildOf(local->GetTransform()))
          held[view->GetGameObject().Name()] = anchor->GetGameObject().Name();
      }
    }
    return held.size() == 2;
  };
  EXPECT_TRUE(s.RunUntil(holds)) << fmt::format("{}", held);
  EXPECT_EQ(fmt::format("{}", held), R"({"Grenade": "UtilityStashAnchor", "Rifle": "MainHandAnchor"})");

  // Every character's outfit shows its team's colour, and both teams are on the field.
  auto colors = s.Resolve<ZibbleRaiders::Items::Settings::ITeamColors>();
  std::set<int> teams;
  for (auto* view : s.World->FindObjectsOfType<Simkit::EntityView>()) {
    if (!view->GetGameObject().GetComponent<ZibbleRaiders::Effects::TeamColorView>() ||
        !gameplay->Predicted()->Has<ZibbleRaiders::Simulation::Character>(view->EntityRef))
      continue;
    const int team = ZibbleRaiders::Simulation::GetTeamId(*gameplay->Predicted(), view->EntityRef);
    auto* body = view->GetGameObject().GetComponentInChildren<ZibbleRaiders::Effects::TeamColoredRenderer>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetColor(), colors->GetMainColor(team)) << "team " << team;
    teams.insert(team);
  }
  EXPECT_EQ(teams, (std::set<int>{1, 2}));

  // Damage to the local character from its right shows the direction indicator beside it.
  ZibbleRaiders::Simulation::EventDamageDealt dealt{};
  dealt.DamageInfo.TargetEntity = gameplay->LocalCharacterEntity();
  dealt.DamageInfo.SourceEntity = gameplay->LocalPlayerEntity();
  dealt.DamageInfo.SourceDirection = {Simkit::FP::FromRaw(65536), Simkit::FP::FromRaw(0),
                                      Simkit::FP::FromRaw(0)};
  Simkit::EventInfo info;
  info.Game = gameplay->Game();
  Simkit::SessionCallbacks::Events().Raise(
      Simkit::EventTypeTag<ZibbleRaiders::Simulation::EventDamageDealt>(),
      reinterpret_cast<const std::byte*>(&dealt), info);
  // A vehicle's collision throws sparks from the match's pools.
  ZibbleRaiders::Simulation::EventCollisionDamage collision{};
  Simkit::SessionCallbacks::Events().Raise(
      Simkit::EventTypeTag<ZibbleRaiders::Simulation::EventCollisionDamage>(),
      reinterpret_cast<const std::byte*>(&collision), info);
  const auto sparks = s.World->FindObjectsOfType<ZibbleRaiders::Effects::VehicleCollisionEffectsController>();
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks.front()->EffectsMade(), 1);
  // Low health darkens the picture through the pipeline's full-screen pass.
  const auto lowHealth = s.World->FindObjectsOfType<ZibbleRaiders::Effects::LowHealthCharacterEffect>();
  ASSERT_EQ(lowHealth.size(), 1u);
  ASSERT_FALSE(ZibbleRaiders::Effects::FullScreenPassRendererFeature::Instances().empty());
  ZibbleRaiders::Simulation::Health& health =
      gameplay->Predicted()->Get<ZibbleRaiders::Simulation::Health>(gameplay->LocalCharacterEntity());
  const int amount = health.Amount;
  health.Amount = health.MaxAmount / 10;
  lowHealth.front()->OnHealthChanged(*gameplay->Predicted(), gameplay->LocalCharacterEntity());
  EXPECT_GT(lowHealth.front()->Intensity(), 0.5f);
  EXPECT_TRUE(ZibbleRaiders::Effects::FullScreenPassRendererFeature::Instances().front()->IsActive());
  health.Amount = amount;
  const auto indicators = s.World->FindObjectsOfType<ZibbleRaiders::Effects::DamageIndicator>();
  ASSERT_EQ(indicators.size(), 1u);
  Simkit::EntityView* local = gameplay->EntityViewCache()->GetView(gameplay->LocalCharacterEntity());
  EXPECT_LT(glm::distance(indicators.front()->GetTransform().Position(), local->GetTransform().Position()),
            2.0f);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Shell, AFirstRunAsksTheTermsAndTheAgeAndOnlyThenSignsIn) {
  Device device("consent");
  Shell::Setup setup;
  setup.AnswerFirstRun = false;
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Landing));
  auto identity = s.Resolve<Id::IIdentityService>();
  auto& telemetry = s.Local->Telemetry()->Telemetry;
  // The terms wait for the player; nothing signs in meanwhile.
  s.RunUntil([] { return false; }, 120);
  const auto terms = s.World->FindObjectsOfType<ZibbleRaiders::TermsOfService::TermsOfServiceHandler>();
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_TRUE(s.World->FindObjectsOfType<ZibbleRaiders::TermsOfService::AgeHandler>().empty());
  EXPECT_NE(identity->ServiceStatus(), Id::Status::SignedIn);
  terms.front()->OnAcceptButtonClicked();

  // The age screen follows; its confirm button is off until the slider moves.
  s.Frame();
  const auto ages = s.World->FindObjectsOfType<ZibbleRaiders::TermsOfService::AgeHandler>();
  ASSERT_EQ(ages.size(), 1u);
  auto* confirm = ages.front()->ConfirmButton();
  ASSERT_NE(confirm, nullptr);
  EXPECT_FALSE(confirm->Interactable());
  ages.front()->GetGameObject().GetComponent<Zr::Engine::UI::Slider>()->SetValue(25.0f);
  EXPECT_TRUE(confirm->Interactable());
  Zr::Engine::UI::PointerEventData click;
  confirm->OnPointerClick(click);

  // Both answers stored, then the guest signs in and the login reaches the telemetry service.
  EXPECT_EQ(Zr::GetPreferences().GetInt("TermsOfServiceAccepted_v3", 0), 1);
  EXPECT_EQ(Zr::GetPreferences().GetInt("PlayerAge", 0), 25);
  ASSERT_TRUE(s.RunUntil([&] { return identity->ServiceStatus() == Id::Status::SignedIn; }));
  // Telemetry goes in batches: send what waits now rather than after its interval.
  std::dynamic_pointer_cast<Kelvora::Analytics::Analytics>(
      s.Resolve<Kelvora::Analytics::Abstractions::IAnalytics>())
      ->Flush();
  ASSERT_TRUE(s.RunUntil([&] { return !telemetry.EventsNamed("LoginSuccess").empty(); }));
  EXPECT_EQ(identity->ServiceStatus(), Id::Status::SignedIn);
  const auto login = telemetry.EventsNamed("LoginSuccess");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_NE(login.front().Body.find("\"PlayerAge\": 25"), std::string::npos) << login.front().Body;
  ASSERT_TRUE(s.SkipTheTutorial());
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The menu against the local items service: the welcome login event's tile and the daily-win
// row with a block per win and the rewards at one, three and six wins.
TEST(Shell, TheMenuShowsTheLoginEventAndTheDailyWinRow) {
  Device device("daily");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::QuestChainBlocks* row = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (auto* r : s.World->FindObjectsOfType<ZibbleRaiders::UI::MatchRewards::QuestChainBlocks>())
      if (r->GetGameObject().ActiveInHierarchy() && !r->Blocks().empty()) row = r;
    return row != nullptr;
  }));
  std::string steps;
  for (auto it = row->Blocks().rbegin(); it != row->Blocks().rend(); ++it)
    steps += it->Get()->Complete() ? "x" : (it->Get()->HasReward() ? "*" : ".");
  EXPECT_EQ(steps, "*.*..*");
  const auto tiles = s.World->FindObjectsOfType<ZibbleRaiders::UI::DailyLoginBonus::DailyLoginBonusElement>();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_TRUE(tiles.front()->GetGameObject().ActiveInHierarchy());
  auto* name =
      tiles.front()->GetTransform().Find("Name")->GetGameObject().GetComponent<Zr::Engine::UI::Text>();
  EXPECT_EQ(name->GetText(), "Welcome bonus");
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The menu's custom-game popup against the local room server: a created room leads into the
// match, which shows its code; a join that fails says why and lets the player try again.
TEST(Shell, ACustomRoomIsCreatedFromTheMenuAndAFailedJoinCanBeRetried) {
  Device device("custom");
  device.CopyFrom(PlayedDevice());
  Shell::Setup setup{.Room = true};
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto popup = [&]() -> ZibbleRaiders::UI::CustomGamePopup* {
    const auto found = s.World->FindObjectsOfType<ZibbleRaiders::UI::CustomGamePopup>();
    return found.empty() ? nullptr : found.front();
  };
  auto open = [&] {
    const auto menus = s.World->FindObjectsOfType<ZibbleRaiders::HSM::MainMenu>();
    ASSERT_EQ(menus.size(), 1u);
    menus.front()->OnExitState("CustomGame");
    ASSERT_TRUE(s.RunUntil([&] { return popup() != nullptr; }, 60));
  };
  auto text = [&](const char* path) {
    return popup()
        ->GetGameObject()
        .GetTransform()
        .Find(path)
        ->GetGameObject()
        .GetComponent<Zr::Engine::UI::Text>();
  };
  ASSERT_NO_FATAL_FAILURE(open());
  popup()
      ->GetGameObject()
      .GetTransform()
      .Find("Panel/Code")
      ->GetGameObject()
      .GetComponent<Zr::Engine::UI::InputField>()
      ->SetText("qq");
  popup()->OnJoinClicked();
  EXPECT_TRUE(popup()->InProgress());
  EXPECT_EQ(text("Panel/Info")->GetText(), "Joining the room...");
  popup()->OnJoinClicked();  // a second press while it runs does nothing
  ASSERT_TRUE(s.RunUntil([&] { return !popup()->InProgress(); }));
  EXPECT_EQ(text("Panel/Info")->GetText().rfind("ERROR:\nGameDoesNotExist: ", 0), 0u)
      << text("Panel/Info")->GetText();
  EXPECT_EQ(text("Panel/Info")->Color(), glm::vec4(1.0f, 0.3607843f, 0.3607843f, 1.0f));

  popup()->OnCreateClicked();
  EXPECT_EQ(text("Panel/Info")->GetText(), "Creating a room...");
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  auto server = s.Resolve<ZibbleRaiders::Managers::IServerManager>();
  const std::string code = server->GetCustomRoomCode();
  ASSERT_EQ(code.size(), 2u);
  const auto codes = s.World->FindObjectsOfType<ZibbleRaiders::RoomCodeText>();
  ASSERT_EQ(codes.size(), 1u);
  auto* shown = codes.front()->GetGameObject().GetComponent<Zr::Engine::UI::Text>();
  ASSERT_TRUE(s.RunUntil([&] { return shown->GetText() == "Room code: " + code; }, 60)) << shown->GetText();
  EXPECT_TRUE(shown->GetGameObject().ActiveInHierarchy());
  // The failed join is the only error.
  for (const std::string& e : s.Errors) EXPECT_NE(e.find("GameDoesNotExist"), std::string::npos) << e;
}

// The menu's profile reaches the account flows: a new name, a Google link through the platform
// sign-in stand-in, and signing out back to the landing.
TEST(Shell, TheProfileChangesTheNameLinksGoogleAndSignsOut) {
  Device device("profile");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto identity = s.Resolve<Id::IIdentityService>();
  // The binding of the screen showing now, and its exit by name.
  auto leave = [&](auto* binding, const char* exit) {
    ASSERT_NE(binding, nullptr);
    binding->OnExitState(exit);
    s.Frame();
  };
  auto shown = [&]<class T>(T*) -> T* {
    for (T* t : s.World->FindObjectsOfType<T>())
      if (t->GetGameObject().ActiveInHierarchy()) return t;
    return nullptr;
  };
  leave(shown(static_cast<ZibbleRaiders::HSM::MainMenu*>(nullptr)), "Profile");
  auto* profile = shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr));
  ASSERT_NE(profile, nullptr);
  auto* name = profile->GetGameObject()
                   .GetTransform()
                   .Find("Panel/Name")
                   ->GetGameObject()
                   .GetComponent<Zr::Engine::UI::Text>();
  EXPECT_EQ(name->GetText().rfind("Guest", 0), 0u) << name->GetText();

  leave(profile, "ChangeName");
  auto* names = shown(static_cast<ZibbleRaiders::HSM::NameChangePopup*>(nullptr));
  ASSERT_NE(names, nullptr);
  names->GetGameObject()
      .GetTransform()
      .Find("Panel/Field")
      ->GetGameObject()
      .GetComponent<Zr::Engine::UI::InputField>()
      ->SetText("braveotter");
  leave(names, "Confirm");
  ASSERT_TRUE(
      s.RunUntil([&] { return shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr)) != nullptr; }));
  EXPECT_EQ(identity->GetIdentity().Username.rfind("BRAVEOTTER", 0), 0u) << identity->GetIdentity().Username;
  EXPECT_EQ(name->GetText().rfind("BRAVEOTTER", 0), 0u) << name->GetText();

  auto* google = profile->GetGameObject().GetTransform().Find("Panel/Google");
  EXPECT_TRUE(google->GetGameObject().ActiveSelf());
  EXPECT_FALSE(profile->GetGameObject().GetTransform().Find("Panel/Apple")->GetGameObject().ActiveSelf());
  leave(profile, "LinkGoogle");
  ASSERT_TRUE(s.RunUntil([&] { return identity->GetIdentity().GoogleLink; }));
  ASSERT_TRUE(
      s.RunUntil([&] { return shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr)) != nullptr; }));
  EXPECT_FALSE(google->GetGameObject().ActiveSelf());  // linked: nothing more to offer

  leave(shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr)), "SignOut");
  ASSERT_TRUE(s.Started(AppState::Landing));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The options' region popup over the room server's regions: the staged pick shows when the popup
// opens again, and declining on leaving restores the stored region.
TEST(Shell, TheRegionPopupListsTheRoomServersRegionsAndAStagedPickIsDeclined) {
  Device device("regions");
  device.CopyFrom(PlayedDevice());
  Shell::Setup setup{.Room = true};
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto shown = [&]<class T>(T*) -> T* {
    for (T* t : s.World->FindObjectsOfType<T>())
      if (t->GetGameObject().ActiveInHierarchy()) return t;
    return nullptr;
  };
  auto leave = [&](auto* binding, const char* exit) {
    ASSERT_NE(binding, nullptr);
    binding->OnExitState(exit);
    s.Frame();
  };
  using ZibbleRaiders::HSM::Options::RegionSelectionPopup;
  leave(shown(static_cast<ZibbleRaiders::HSM::MainMenu*>(nullptr)), "Options");
  leave(shown(static_cast<ZibbleRaiders::HSM::Options::Options*>(nullptr)), "Region");
  ASSERT_TRUE(s.RunUntil([&] { return shown(static_cast<RegionSelectionPopup*>(nullptr)) != nullptr; }));
  auto* popup = shown(static_cast<RegionSelectionPopup*>(nullptr));
  const auto& buttons = popup->Buttons();
  ASSERT_GE(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->RegionCode(), "best");
  auto toggle = [](auto& button) {
    return button->GetGameObject().template GetComponent<Zr::Engine::UI::Toggle>();
  };
  EXPECT_TRUE(toggle(buttons[0])->IsOn());
  const std::string picked = buttons[1]->RegionCode();
  toggle(buttons[1])->SetIsOn(true);
  EXPECT_FALSE(toggle(buttons[0])->IsOn());
  EXPECT_EQ(ZibbleRaiders::Settings::ServerSettings::RegionCode().Value(), picked);
  leave(popup, "Closed");
  leave(shown(static_cast<ZibbleRaiders::HSM::Options::Options*>(nullptr)), "Region");
  ASSERT_TRUE(s.RunUntil([&] { return shown(static_cast<RegionSelectionPopup*>(nullptr)) != nullptr; }));
  popup = shown(static_cast<RegionSelectionPopup*>(nullptr));
  EXPECT_FALSE(toggle(popup->Buttons()[0])->IsOn());
  EXPECT_TRUE(toggle(popup->Buttons()[1])->IsOn());
  leave(popup, "Closed");
  // Leaving asks; discarding goes back to the stored region.
  leave(shown(static_cast<ZibbleRaiders::HSM::Options::Options*>(nullptr)), "Back");
  auto* confirm = shown(static_cast<ZibbleRaiders::HSM::GenericConfirmationPopup*>(nullptr));
  ASSERT_NE(confirm, nullptr);
  s.World->FindObjectsOfType<ZibbleRaiders::HSM::Options::OptionsContext>().front()->RevertSettings();
  leave(confirm, "Done");
  EXPECT_EQ(ZibbleRaiders::Settings::ServerSettings::RegionCode().Value(), "best");
  EXPECT_NE(shown(static_cast<ZibbleRaiders::HSM::MainMenu*>(nullptr)), nullptr);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// The account can be deleted from the profile, after a confirmation; the client then lands again.
TEST(Shell, DeletingTheAccountAsksFirstAndLandsAgain) {
  Device device("delete");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto shown = [&]<class T>(T*) -> T* {
    for (T* t : s.World->FindObjectsOfType<T>())
      if (t->GetGameObject().ActiveInHierarchy()) return t;
    return nullptr;
  };
  auto leave = [&](auto* binding, const char* exit) {
    ASSERT_NE(binding, nullptr);
    binding->OnExitState(exit);
    s.Frame();
  };
  leave(shown(static_cast<ZibbleRaiders::HSM::MainMenu*>(nullptr)), "Profile");
  leave(shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr)), "DeleteAccount");
  auto* confirm = shown(static_cast<ZibbleRaiders::HSM::GenericConfirmationPopup*>(nullptr));
  ASSERT_NE(confirm, nullptr);
  auto* header = confirm->GetGameObject()
                     .GetTransform()
                     .Find("Panel/Header")
                     ->GetGameObject()
                     .GetComponent<Zr::Engine::UI::Text>();
  EXPECT_EQ(header->GetText(), "Are you sure?");
  leave(confirm, "No");  // nothing happens
  leave(shown(static_cast<ZibbleRaiders::HSM::ProfilePopup*>(nullptr)), "DeleteAccount");
  leave(shown(static_cast<ZibbleRaiders::HSM::GenericConfirmationPopup*>(nullptr)), "Yes");
  ASSERT_TRUE(s.Started(AppState::Landing));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// "Play" joins the mode the player picked, unless the player's real skill level still sends them
// to the new players' mode: below 10,000 experience the pick gives way.
TEST(Shell, PlayJoinsThePickedModeThroughTheNewPlayersRule) {
  Device device("play");
  device.CopyFrom(PlayedDevice());
  Shell::Setup setup{.Room = true};
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Menu));
  Zr::GetPreferences().SetString(ZibbleRaiders::HSM::GameModeContext::SelectedGameModeKey, "AttackAndDefend");
  EXPECT_EQ(s.Services->GetSkillLevel(), 0);
  const auto menus = s.World->FindObjectsOfType<ZibbleRaiders::HSM::MainMenu>();
  ASSERT_EQ(menus.size(), 1u);
  menus.front()->OnExitState("Play");
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  const auto params = s.Resolve<ZibbleRaiders::Managers::IServerManager>()->GetPlayParameters();
  const auto app = ZibbleRaiders::Settings::AppConfig::Instance();
  EXPECT_EQ(params.PlayType, ZibbleRaiders::PlayType::JoinRandomRoom);
  EXPECT_EQ(params.MatchmakingPool, app->NewbieGameMode.MatchmakingPool);
  ASSERT_NE(params.RuntimeConfig, nullptr);
  EXPECT_NE(app->NewbieGameMode.Maps.TryGetMapDef(params.RuntimeConfig->Map), nullptr);
}
