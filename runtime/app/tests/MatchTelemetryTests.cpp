#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>
#include <simkit/Views.h>

#include "Engine/Assets.h"
#include "Engine/Input.h"
#include "Engine/World.h"
#include "Kelvora/Analytics/Abstractions/IAnalytics.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Analytics/AnalyticsTrackingSystem.h"
#include "ZibbleRaiders/Analytics/FramerateSampling/FramerateSampler.h"
#include "ZibbleRaiders/App/CompositionRoot.h"
#include "ZibbleRaiders/EntityViews/GameplaySystemSetup.h"
#include "ZibbleRaiders/Match/GameplayManager.h"
#include "ZibbleRaiders/Match/ServerManager.h"
#include "ZibbleRaiders/Match/ServerManagerServices.h"
#include "ZibbleRaiders/MatchTelemetry/MatchTracking.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Components/CharacterComponents.h"
#include "ZibbleRaiders/Simulation/Components/GameModeComponents.h"
#include "ZibbleRaiders/Simulation/Configs/ConfigLoading.h"
#include "ZibbleRaiders/Simulation/Events/Events.h"
#include "ZibbleRaiders/Simulation/Map/MapContent.h"
#include "ZibbleRaiders/Simulation/Rules/PlayerLookup.h"
#include "Zr/Preferences.h"

namespace {

using namespace ZibbleRaiders;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string and no error here, so a wrong path shows only
// in whatever parses the text.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The events' class names, in the order they were sent.
class RecordingAnalytics final : public Kelvora::Analytics::Abstractions::IAnalytics {
 public:
  std::vector<std::string> Sent;
  void FireAndForget(const Kelvora::Analytics::Abstractions::IAnalyticsEvent& evt) override {
    // Events not derived from AnalyticsEventBase are dropped without a trace, so Has() cannot find
    // them.
    if (auto* e = dynamic_cast<const Kelvora::Engine::AnalyticsEvents::Events::AnalyticsEventBase*>(&evt))
      Sent.emplace_back(e->ClassName());
  }
  bool Has(const std::string& name) const { return std::find(Sent.begin(), Sent.end(), name) != Sent.end(); }
};

class FixedTime final : public Kelvora::Identity::Client::Engine::IIdentityTime {
 public:
  // Reads the machine's clock on each call, so time moves on during the match without a server.
  Kelvora::Identity::Client::Abstractions::Models::UtcTime TimeNow() const override {
    return std::chrono::system_clock::now();
  }
  Kelvora::Identity::Client::Threading::Task<void> RefreshTask() const override { return {}; }
};

// The match side of the shell's ports, over the content's simulation assets.
class PracticeServices final : public Managers::IServerManagerServices {
 public:
  void ChangeToGameplayState() override {}
  bool IsPracticeMatchCompleted() override { return true; }
  void SavePracticeMatchCompletion() override {}
  int32_t GetSkillLevel() override { return 0; }
  std::vector<std::string> CharacterClassItemIds() override { return {}; }
  void OnboardingProgress(const std::string&, int32_t, const std::string&, int32_t) override {}
  void CrashLog(const std::string&) override {}
  void RecordNonFatal(const std::string&) override {}
  std::string RegionCode() override { return "best"; }
  bool ValidateRegionCode(const std::string&) override { return true; }
  void SetPracticeMatchStarted(bool) override {}
  // Hands out the database filled by the content loader that the test installs, so that loader has
  // to be set before a match asks for assets.
  const Simkit::AssetDB& SimulationAssets() override { return Settings::SimulationAssets::Database(); }
};

TEST(MatchTelemetry, TheMatchSetUpReportsTheRoomTheLivesAndTheEndOfAPracticeMatch) {
  Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  const fs::path content = ZR_CONTENT_DIR;
  Settings::AppConfig::Reset();
  // Only AppConfig is answered; other names get nullopt. The path is captured by value because the
  // function is stored and called later.
  Settings::AppConfig::SetResourceSource([content](std::string_view name) -> std::optional<std::string> {
    if (name != "AppConfig") return std::nullopt;
    return ReadFile(content / "settings" / "AppConfig.json");
  });
  // Drops what an earlier test in the process may have loaded, so that the loader set next
  // supplies the assets.
  Settings::SimulationAssets::UnloadGlobalAssets();
  Settings::SimulationAssets::SetContentLoader([content](Simkit::AssetDB& db) {
    for (const auto& e : fs::directory_iterator(content / "simulation"))
      if (e.path().extension() == ".json") Simulation::LoadSimulationContent(ReadFile(e.path()), db);
    // A directory iterator has no fixed order, so temperate is loaded by name ahead of the other
    // maps. The loop below skips it, or it would be loaded twice.
    Simulation::LoadMapContent(ReadFile(content / "maps" / "temperate.json"), db);
    for (const auto& e : fs::directory_iterator(content / "maps"))
      if (e.path().extension() == ".json" && e.path().filename() != "temperate.json")
        Simulation::LoadMapContent(ReadFile(e.path()), db);
  });
  // Held outside the inner scope and shared with the container, so the test reads the same list
  // the services write to.
  auto recorder = std::make_shared<RecordingAnalytics>();
  {
    Zr::Engine::World world;
    world.Assets().SetContentRoot(content);
    // The character views' outfits and the map's pieces are generated at build time.
    world.Assets().MountFolder(ZR_GENERATED_DIR);
    Zr::Engine::Input::InputSystem input(world.Log());
    auto provider = App::BuildServices(
        world, input, [recorder](Kelvora::DependencyInjection::EngineServiceCollection& services) {
          services.AddSingleton<Kelvora::Analytics::Abstractions::IAnalytics>(
              [recorder](auto&) -> std::shared_ptr<Kelvora::Analytics::Abstractions::IAnalytics> {
                return recorder;
              });
          services.AddSingleton<Kelvora::Identity::Client::Engine::IIdentityTime>(
              [](auto&) -> std::shared_ptr<Kelvora::Identity::Client::Engine::IIdentityTime> {
                return std::make_shared<FixedTime>();
              });
          services.AddSingleton<Managers::IServerManagerServices>(
              [](auto&) -> std::shared_ptr<Managers::IServerManagerServices> {
                return std::make_shared<PracticeServices>();
              });
        });
    // The match set-up as the Gameplay state makes it.
    auto engine = provider->Resolve<Kelvora::DependencyInjection::IEngine>();
    Zr::Engine::GameObject& setup =
        engine->Instantiate(*world.Assets().Load<Zr::Engine::Template>("shell/GameplaySystemSetup"));
    ASSERT_NE(setup.GetComponent<Systems::AnalyticsTrackingSystem>(), nullptr);
    ASSERT_NE(setup.GetComponent<Analytics::MatchTracking>(), nullptr);
    ASSERT_NE(setup.GetComponent<Analytics::FramerateSampling::FramerateSampler>(), nullptr);

    auto server = provider->Resolve<Managers::IServerManager>();
    auto gameplay = provider->Resolve<Managers::IGameplayManager>();
    // Init and Destroy are reached through ISystem, so the server manager is cast to it; a null
    // result stops the test before anything starts.
    auto* system = dynamic_cast<Systems::ISystem*>(server.get());
    ASSERT_NE(system, nullptr);
    system->Init();
    gameplay->Init(setup.GetComponent<ZibbleRaiders::GameplaySystemSetup>());
    server->JoinPracticeMatch();
    Simkit::SessionRunner* runner = server->StartSimGame();
    ASSERT_NE(runner, nullptr);
    auto* ticked = dynamic_cast<Systems::IAlwaysUpdatableSystem*>(server.get());
    // One frame updates the server manager first and the world second, so objects in the world see
    // the session's newest state.
    auto frames = [&](int count) {
      for (int i = 0; i < count; ++i) {
        ticked->UpdateAlways();
        world.Tick();
      }
    };
    // Verified() can still be null in the first frames, so it is tested before its number. The
    // loop ends at verified frame 3 or later, or after 200 frames.
    for (int i = 0; i < 200 && (runner->Verified() == nullptr || runner->Verified()->Number() < 3); ++i)
      frames(1);
    EXPECT_TRUE(recorder->Has("RoomJoinedEvent"));

    // A life of the local character: created, then gone.
    Simkit::Frame& v = *runner->Verified();
    // Filled by the lookup on the next line, which finds the entity of the player in slot 0, the
    // local one here.
    Simkit::EntityRef player{};
    ASSERT_TRUE(Simulation::FindPlayerEntity(v, Simkit::PlayerRef::FromSlot(0), player));
    const Simkit::EntityRef character = v.Create();
    Simulation::Character ch{};
    ch.ClassConfig = Simkit::AssetRef<Simulation::ClassConfig>{1203};
    v.Add(character, ch);
    // Announced only once the view cache has made the character's view.
    v.Add(character, Simkit::View{Simkit::AssetRef<Simkit::EntityViewAsset>{3000}});
    // Linking the player to the entity makes it the local character. This comes last, when the
    // character and view components are already in place.
    v.Get<Simulation::Player>(player).ControlledCharacter = character;
    // The view is made at the next simulated frame, which the session steps in real time.
    for (int i = 0; i < 400 && gameplay->LocalCharacterEntity() != character; ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(gameplay->LocalCharacterEntity(), character);
    // The verified frame is fetched again, because many frames may have passed since v was bound.
    // Clearing the link ends the life for the player; the entity itself is not destroyed.
    runner->Verified()->Get<Simulation::Player>(player).ControlledCharacter = Simkit::EntityRef::None;
    frames(2);
    EXPECT_TRUE(recorder->Has("ClassPlaytimeEvent"));

    // The game mode reaches WinLose.
    Simulation::EventGameModeStateChanged winLose{};
    winLose.NextState = Simulation::GameModeState::WinLose;
    Simkit::EventInfo info;
    info.Flags = Simkit::EventFlagSynced;
    info.Game = runner;
    // The event travels as raw bytes, so the type tag has to match the struct behind the pointer.
    // No frame runs before the next check, so the handlers must report the end of the match within
    // this call.
    Simkit::SessionCallbacks::Events().Raise(Simkit::EventTypeTag<Simulation::EventGameModeStateChanged>(),
                                             reinterpret_cast<const std::byte*>(&winLose), info);
    EXPECT_TRUE(recorder->Has("MatchEndedEvent"));

    server->LeaveGame(Managers::LeaveGameType::UserInitiated);
    world.Destroy(setup);
    // One more frame lets the managers and the world work through the leave and the destroyed
    // set-up object while the services still exist. Gameplay is then destroyed before the server,
    // the reverse of their Init order.
    frames(1);
    gameplay->Destroy();
    system->Destroy();
    App::StopServices(*provider);
    provider->Dispose();
  }
  // Runs after the scope has destroyed the provider, input and world, so nothing in them still
  // uses the shared services, assets or preferences cleared here.
  App::ReleaseServices();
  Settings::SimulationAssets::UnloadGlobalAssets();
  Zr::SetPreferences(nullptr);
}

}  // namespace
