#pragma once
// The whole client in this process on the authored content, against the local identity, items,
// telemetry and country services started beside it (their faults injected by the test), with a
// hand-moved clock: every frame advances it and gives the services a moment to answer.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>
#include <ZibbleRaiders/Managers/AppManager.h>

#include <unistd.h>

#include <Engine/DataFolder.h>
#include <Engine/Input.h>
#include <Engine/Log.h>
#include <Engine/Preferences.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Client/Abstractions/IIdentityService.h>
#include <ZibbleRaiders/App/ShellServices.h>
#include <ZibbleRaiders/HSM/Flow/FlowStates.h>
#include <ZibbleRaiders/HSM/Flow/MessagePopups.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>
#include <ZibbleRaiders/UI/Rewards/MatchRewards.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Rewards/ZibbleDrops.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadStates.h>
#include <Zr/Log.h>
#include <Zr/Preferences.h>

#include "ZibbleRaiders/Client/ClientProgram.h"
#include "ZibbleRaiders/Client/EmbeddedServices.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"

namespace ShellTesting {

namespace fs = std::filesystem;
namespace Id = Kelvora::Identity::Client::Abstractions;
using ZibbleRaiders::Managers::AppManager;
using ZibbleRaiders::Managers::AppState;

// The composition root, recording what the shell hands to crash reporting and telemetry.
class TestServices : public ZibbleRaiders::App::ShellServices {
 public:
  using ShellServices::ShellServices;
  bool TutorialCompleted = true;
  std::vector<std::string> Countries;
  std::vector<std::string> Onboarding;
  std::vector<std::string> Breadcrumbs;
  std::map<std::string, std::string> Keys;

  void InitializeAnalytics(const std::string& country) override {
    Countries.push_back(country);
    ShellServices::InitializeAnalytics(country);
  }
  void OnboardingProgress(const std::string& phase, int32_t id, const std::string& eventName,
                          int32_t seconds) override {
    Onboarding.push_back(phase + "/" + std::to_string(id) + "/" + eventName + "/" + std::to_string(seconds));
    ShellServices::OnboardingProgress(phase, id, eventName, seconds);
  }
  bool IsTutorialCompleted() override { return TutorialCompleted && ShellServices::IsTutorialCompleted(); }
  void CrashLog(const std::string& text) override {
    Breadcrumbs.push_back(text);
    ShellServices::CrashLog(text);
  }
  void SetCustomKey(const std::string& key, const std::string& value) override {
    Keys[key] = value;
    ShellServices::SetCustomKey(key, value);
  }
};

// A device's data folder: the client's preferences and session files and the local services'
// storage under it.
struct Device {
  fs::path Folder;
  explicit Device(const std::string& name)
      : Folder(fs::temp_directory_path() / ("zr-shell-" + std::to_string(::getpid()) + "-" + name)) {
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  ~Device() { fs::remove_all(Folder); }
  // This device as another one left it.
  void CopyFrom(const Device& other) const {
    fs::copy(other.Folder, Folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

// What a test changes before the shell starts: the local services (faults), the client's
// options, the composition root, the start scene.
struct Shell;
// The main menu's state binding while the menu is shown, else null.
inline Kelvora::HSM::StateHandlers::EngineStateBinding* MainMenu(Shell& s);

struct ShellSetup {
  std::function<void(ZibbleRaiders::Client::EmbeddedServices&)> Services = {};
  std::function<void(ZibbleRaiders::App::ClientOptions&)> Options = {};
  std::function<void(TestServices&)> Client = {};
  std::string StartScene = {};  // its JSON text, in place of the authored start scene
  bool Room = false;            // the local room server beside the services
  bool AnswerFirstRun = true;   // the first-run screens answered as a player would (age 18)
  // What the embedded services start with (the ad service's app key and units).
  std::function<void(ZibbleRaiders::Client::EmbeddedServices::Options&)> Local = {};
};

struct Shell {
  using Setup = ShellSetup;

  Zr::Engine::ManualClock Clock;
  std::unique_ptr<ZibbleRaiders::Client::EmbeddedServices> Local;
  std::unique_ptr<Zr::Engine::World> World;
  std::unique_ptr<Zr::Engine::Input::InputSystem> Input;
  std::shared_ptr<TestServices> Services;
  // "startup <step> @<frame>", "changing <state> @<frame>", "state <state> @<frame>"
  std::vector<std::string> Trace;
  std::vector<std::string> Steps;
  std::vector<std::string> States;
  std::vector<std::string> Errors;
  std::vector<std::string> Popups;
  int FrameNumber = 0;

  bool AnswerFirstRun = true;

  explicit Shell(const Device& device, const Setup& setup = {}) : AnswerFirstRun(setup.AnswerFirstRun) {
    Zr::Engine::SetPersistentDataPath(device.Folder);
    Zr::SetPreferences(Zr::Engine::SqlitePreferences::OpenDefault());
    ZibbleRaiders::HSM::ResetFlowTables();
    // A process-wide flag: a practice match an earlier shell left unfinished is not this one's.
    ZibbleRaiders::Settings::TutorialSettings::PracticeMatchStarted = false;
    ZibbleRaiders::Client::EmbeddedServices::Options local;
    local.Folder = device.Folder / "local-services";
    local.Room = setup.Room;
    if (setup.Local) setup.Local(local);
    Local = std::make_unique<ZibbleRaiders::Client::EmbeddedServices>(local);
    if (setup.Services) setup.Services(*Local);
    ZibbleRaiders::App::ClientOptions options;
    Local->Configure(options);
    if (setup.Options) setup.Options(options);

    World = std::make_unique<Zr::Engine::World>(&Clock);
    Zr::Engine::RouteZrLog(World->Log());
    World->Log().MessageReceived += [this](const Zr::Engine::LogMessage& m) {
      if (m.Type == Zr::Engine::LogType::Error || m.Type == Zr::Engine::LogType::Exception ||
          m.Type == Zr::Engine::LogType::Assert)
        Errors.push_back(m.Message);
    };
    Input = std::make_unique<Zr::Engine::Input::InputSystem>(World->Log());
    Input->AttachTo(*World);
    ZibbleRaiders::Client::UseContent(*World, ZibbleRaiders::Client::DefaultContentFolder());
    ZibbleRaiders::App::Module();
    Services = std::make_shared<TestServices>(*World, *Input, options);
    if (setup.Client) setup.Client(*Services);
    AppManager::SetServices(Services);
    ZibbleRaiders::HSM::GenericMessagePopup::Shown() +=
        [this](const std::string& h, const std::string& m) { Popups.push_back(h + ": " + m); };
    if (!setup.StartScene.empty()) {
      World->Assets().AddText("test/Start", setup.StartScene);
      World->LoadScene("test/Start");
    } else {
      World->LoadScene("shell/Start");
    }
    AppManager* shell = AppManager::Instance();
    shell->StartupStepReached += [this](ZibbleRaiders::UI::LoadingScreen::LoadingProgress p) {
      Steps.push_back(ZibbleRaiders::UI::LoadingScreen::ToString(p));
      Trace.push_back(std::string("startup ") + ZibbleRaiders::UI::LoadingScreen::ToString(p) + " @" +
                      std::to_string(FrameNumber));
    };
    shell->StateChangeStarted += [this](AppState s) {
      Trace.push_back(std::string("changing ") + ZibbleRaiders::Managers::ToString(s) + " @" +
                      std::to_string(FrameNumber));
    };
    shell->StateStarted += [this](AppState s) {
      States.push_back(ZibbleRaiders::Managers::ToString(s));
      Trace.push_back(std::string("state ") + ZibbleRaiders::Managers::ToString(s) + " @" +
                      std::to_string(FrameNumber));
    };
  }
  ~Shell() {
    if (auto* shell = AppManager::Instance(); shell != nullptr && shell->ServiceProvider())
      ZibbleRaiders::App::StopServices(*shell->ServiceProvider());
    World.reset();
    ZibbleRaiders::App::ReleaseServices();
    AppManager::SetServices(nullptr);
    Services.reset();
    Local.reset();
    ZibbleRaiders::HSM::GenericMessagePopup::Shown().Clear();
    Zr::GetPreferences().Save();
    Zr::SetPreferences(nullptr);
    Zr::SetLogHandler({});
  }
  AppManager& App() { return *AppManager::Instance(); }
  template <class T>
  std::shared_ptr<T> Resolve() {
    return App().ResolveService<T>();
  }
  void Frame(double seconds = 1.0 / 60.0) {
    ++FrameNumber;
    Clock.Advance(seconds);
    World->Tick();
    if (AnswerFirstRun) ZibbleRaiders::Client::AnswerFirstRun(*World);
    // The services answer on their own threads.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // Frames until `done` holds, at most `frames`.
  bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool Started(AppState state) {
    const bool started = RunUntil(
        [&] { return !States.empty() && States.back() == ZibbleRaiders::Managers::ToString(state); });
    if (!started) {
      std::string trace;
      for (const std::string& line : Trace) trace += "\n  " + line;
      ADD_FAILURE() << "no " << ZibbleRaiders::Managers::ToString(state) << " by frame " << FrameNumber
                    << "; states and steps:" << trace;
    }
    return started;
  }
  // A new device goes through the tutorial first: skipped with its own skip button, as a player
  // may; false when the tutorial or its button never came.
  bool SkipTheTutorial() {
    if (!Started(AppState::Tutorial)) return false;
    Zr::Engine::GameObject* skip = World->Find("SkipTutorialButton");
    auto* button = skip != nullptr ? skip->GetComponent<ZibbleRaiders::UI::UIStyleButton>() : nullptr;
    if (button == nullptr) return false;
    button->OnClick()();
    return true;
  }
  // The first shown screen of that type, else null.
  template <class T>
  T* ShownScreen() {
    for (T* screen : World->FindObjectsOfType<T>())
      if (screen->GetGameObject().ActiveInHierarchy()) return screen;
    return nullptr;
  }
  // The drop box that comes next (after the practice match's rewards, or one a key buys): tapped
  // open, its reward claimed. False when the box or its reward never came.
  bool OpenTheDropBox() {
    ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen* drop = nullptr;
    if (!RunUntil([&] {
          return (drop = ShownScreen<ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen>()) != nullptr &&
                 drop->Ready();
        }))
      return false;
    drop->OpenDrop();
    ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
    if (!RunUntil(
            [&] { return (reward = ShownScreen<ZibbleRaiders::HSM::Rewards::RewardScreen>()) != nullptr; }))
      return false;
    reward->OnExitState("Claim");
    return true;
  }
  // Leaves the practice match as a player does: its rewards continued, its box of medals opened
  // and the road they offer passed, to the main menu. False when one of them never came.
  bool LeaveThePracticeMatchForTheMenu() {
    if (!Started(AppState::Gameplay)) return false;
    App().ResolveService<ZibbleRaiders::Managers::IServerManager>()->LeaveGame(
        ZibbleRaiders::Managers::LeaveGameType::UserInitiated);
    if (!Started(AppState::Menu)) return false;
    ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
    if (!RunUntil([&] {
          return (rewards = ShownScreen<ZibbleRaiders::UI::MatchRewards::MatchRewards>()) != nullptr;
        }))
      return false;
    rewards->OnExitState("Continue");
    if (!OpenTheDropBox() || !PassTheRoadOffer()) return false;
    return RunUntil([&] { return MainMenu(*this) != nullptr; });
  }
  // The road that the first medals lead to (after the practice match's box): its tutorial seen
  // through its button, the first unlock chosen, and back out of the road. False when the offer
  // never came.
  bool PassTheRoadOffer() {
    ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial* tutorial = nullptr;
    if (!RunUntil([&] {
          return (tutorial = ShownScreen<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial>()) != nullptr;
        }))
      return false;
    Zr::Engine::UI::PointerEventData click;
    tutorial->GetTransform()
        .Find("Panel/Continue")
        ->GetGameObject()
        .GetComponent<Zr::Engine::UI::Button>()
        ->OnPointerClick(click);
    ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch* choice = nullptr;
    if (!RunUntil([&] {
          return (choice = ShownScreen<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>()) != nullptr;
        }))
      return false;
    choice->OnCardClicked(0);
    choice->OnExitState("Confirm");
    ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
    if (!RunUntil(
            [&] { return (road = ShownScreen<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>()) != nullptr; }))
      return false;
    road->OnExitState("Back");
    return true;
  }
};

inline Kelvora::HSM::StateHandlers::EngineStateBinding* MainMenu(Shell& s) {
  for (auto* binding : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
    if (binding->GetGameObject().Name() == "MainMenu" && binding->GetGameObject().ActiveInHierarchy())
      return binding;
  return nullptr;
}

}  // namespace ShellTesting
