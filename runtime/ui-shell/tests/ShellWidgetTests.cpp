// The interface behaviours over the shell's services: on screens of the client's container with
// a served inventory or a fake identity, and in the running shell for the app state and the
// interface sound system.
#include <gtest/gtest.h>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>
#include <ZibbleRaiders/Managers/AppManager.h>

#include <unistd.h>

#include <Engine/Animation.h>
#include <Engine/DataFolder.h>
#include <Engine/Input.h>
#include <Engine/Log.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <Kelvora/Identity/Testing/FakeIdentityService.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/App/ShellServices.h>
#include <ZibbleRaiders/Client/ClientProgram.h>
#include <ZibbleRaiders/HSM/Flow/FlowStates.h>
#include <ZibbleRaiders/UI/Shell/Module.h>
#include <ZibbleRaiders/UI/Shell/ShellWidgets.h>
#include <ZibbleRaiders/UI/Testing/ScreenTester.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <Zr/Log.h>
#include <Zr/Preferences.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EconomyTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Kelvora::DependencyInjection::EngineServiceCollection;
using ZibbleRaiders::Managers::AppManager;
using ZibbleRaiders::Managers::AppState;
using ZibbleRaiders::UI::Testing::ScreenTester;
using Identity = Kelvora::Identity::Client::Abstractions::IIdentity;
using ItemService = ZibbleRaiders::Items::Client::Engine::IEngineItemService;

// Registers the JSON under a fixed address before showing it from there. The root then sits below
// "Screen", which gives paths such as "Screen/Panel/Gated".
Zr::Engine::GameObject& ShowJson(ScreenTester& screen, const std::string& json) {
  screen.World().Assets().AddText("Widget", json);
  return screen.Show("Widget");
}

// The gate on a screen whose inventory says the player has completed 3 matches (or has no
// stats item at all): shown from its minimum on; another condition leaves it as it is.
TEST(ConditionalDisable, ShowsItsObjectFromTheMinimumCompletedMatchCountOn) {
  struct Case {
    const char* Condition;
    int Minimum;
    bool HasStats;
    bool Shown;
  };
  // With stats the count is 3, so minimums 2 and 3 show the object and 4 hides it. Without the
  // stats item the count is 0, which fails a minimum of 1 but meets 0. The "wins" row would fail
  // its minimum of 99 if it were compared, so staying shown proves the condition was skipped.
  for (const Case& c : std::vector<Case>{{"completedMatches", 2, true, true},
                                         {"completedMatches", 3, true, true},
                                         {"completedMatches", 4, true, false},
                                         {"completedMatches", 1, false, false},
                                         {"completedMatches", 0, false, true},
                                         {"wins", 99, true, true}}) {
    SCOPED_TRACE(std::string(c.Condition) + " >= " + std::to_string(c.Minimum) +
                 (c.HasStats ? "" : " without stats"));
    // A fresh fixture per case keeps one case's inventory out of the next. It is declared before
    // the screen because the screen's container captures it by reference, and so it is destroyed
    // after the screen.
    EconomyTest::ItemsFixture items;
    if (c.HasStats)
      items.inventory = {
          EconomyTest::Owned("item.account.stats", {{"completed_matches", 3}, {"matches_won", 1}})};
    items.Start();
    // Defines the module so that the type name in the JSON below can be resolved.
    ZibbleRaiders::UI::Shell::Module();
    ScreenTester screen([&items](EngineServiceCollection& services) {
      services.AddSingleton<ItemService>([&items](auto&) { return items.service; });
    });
    // The pieces join into one template; the first case yields "condition": "completedMatches" and
    // "minimumValue": 2.
    ShowJson(screen, R"({"name": "Panel", "children": [{"name": "Gated", "components": [
      {"type": "ZibbleRaiders.UI.ConditionalDisable", "fields": {"condition": ")" +
                         std::string(c.Condition) + R"(", "minimumValue": )" + std::to_string(c.Minimum) +
                         "}}]}]}");
    EXPECT_EQ(screen.Find("Screen/Panel/Gated").ActiveSelf(), c.Shown);
  }
}

// Every enable shows the signed-in name again, without the text after its last "#".
TEST(PlayerProfileBar, ShowsTheSignedInNameWithoutItsPostfix) {
  ZibbleRaiders::UI::Shell::Module();
  auto identity = std::make_shared<Kelvora::Identity::Testing::FakeIdentityService>();
  // Two "#" signs show that the cut is made at the last one: "Alpha#12#345" becomes "Alpha#12",
  // not "Alpha".
  identity->Who.Username = "Alpha#12#345";
  ScreenTester screen([identity](EngineServiceCollection& services) {
    services.AddSingleton<Identity>([identity](auto&) -> std::shared_ptr<Identity> { return identity; });
  });
  Zr::Engine::GameObject& bar = ShowJson(screen, R"({"name": "Profile", "components": [
    {"type": "ZibbleRaiders.UI.PlayerProfileBar", "fields": {"m_nameText": {"ref": "Name"}}}],
    "children": [{"name": "Name", "components": [{"type": "Engine.UI.Text"}]}]})");
  EXPECT_EQ(screen.ReadText("Screen/Profile/Name"), "Alpha#12");
  // A name whose only "#" is its first character stays whole, so the bar does not end up blank.
  // The fake is shared with the container, so the change reaches the bar on its next enable.
  identity->Who.Username = "#7";
  // Switching the object off and on runs OnEnable again, which is when the bar reads the name.
  bar.SetActive(false);
  bar.SetActive(true);
  EXPECT_EQ(screen.ReadText("Screen/Profile/Name"), "#7");
}

// Keeps the address of every requested sound in call order, so a test can check the sequence as
// well as the number of plays.
class RecordingAudio final : public ZibbleRaiders::UI::IUIAudio {
 public:
  std::vector<std::string> Played;
  void PlayUIAudioEvent(const std::string& audioEvent) override { Played.push_back(audioEvent); }
};

// The client's shell on the authored content with no service reachable (so it goes to the
// landing), a hand-moved clock, and a recording interface sound system in its container.
struct RunningShell {
  // The process id in the name keeps test processes running at the same time out of each other's
  // data.
  fs::path Folder = fs::temp_directory_path() / ("zr-ui-shell-" + std::to_string(::getpid()));
  Zr::Engine::ManualClock Clock;
  std::unique_ptr<Zr::Engine::World> World;
  std::unique_ptr<Zr::Engine::Input::InputSystem> Input;
  std::shared_ptr<ZibbleRaiders::App::ShellServices> Services;
  std::shared_ptr<RecordingAudio> Audio = std::make_shared<RecordingAudio>();
  std::vector<AppState> Started;

  RunningShell() {
    // Clears anything an earlier run left under the same name, so that each shell starts with an
    // empty data folder; preferences are held in memory for the same reason.
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    Zr::Engine::SetPersistentDataPath(Folder);
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
    ZibbleRaiders::HSM::ResetFlowTables();
    World = std::make_unique<Zr::Engine::World>(&Clock);
    Zr::Engine::RouteZrLog(World->Log());
    Input = std::make_unique<Zr::Engine::Input::InputSystem>(World->Log());
    Input->AttachTo(*World);
    ZibbleRaiders::Client::UseContent(*World, ZibbleRaiders::Client::DefaultContentFolder());
    ZibbleRaiders::App::Module();
    // The lambda captures its own shared pointer, so the container and the test see the same
    // recorder.
    auto audio = Audio;
    Services = std::make_shared<ZibbleRaiders::App::ShellServices>(
        *World, *Input, ZibbleRaiders::App::ClientOptions{}, [audio](EngineServiceCollection& services) {
          services.AddSingleton<ZibbleRaiders::UI::IUIAudio>(
              [audio](auto&) -> std::shared_ptr<ZibbleRaiders::UI::IUIAudio> { return audio; });
        });
    // The services are handed over before the scene loads. The load creates the AppManager within
    // the call, since its instance is used on the next line without a frame in between.
    AppManager::SetServices(Services);
    World->LoadScene("shell/Start");
    AppManager::Instance()->StateStarted += [this](AppState s) { Started.push_back(s); };
  }
  ~RunningShell() {
    // A test that stopped early may have no shell or no container yet, so both are checked before
    // the services are stopped.
    if (auto* shell = AppManager::Instance(); shell != nullptr && shell->ServiceProvider())
      ZibbleRaiders::App::StopServices(*shell->ServiceProvider());
    // The world goes first, while the input system attached to it and the clock it points to still
    // exist; those two are destroyed after this body.
    World.reset();
    ZibbleRaiders::App::ReleaseServices();
    AppManager::SetServices(nullptr);
    Services.reset();
    Zr::SetPreferences(nullptr);
    Zr::SetLogHandler({});
    fs::remove_all(Folder);
  }
  void Frame(double seconds = 1.0 / 60.0) {
    // The clock moves before the tick, so the frame already sees the new time.
    Clock.Advance(seconds);
    World->Tick();
  }
  bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
    // The condition is tested before each frame, so one that already holds costs no frames. The
    // default limit of 3000 frames is 50 seconds of game time, after which the last test of the
    // condition decides the result.
    for (int i = 0; i < frames && !done(); ++i) Frame();
    return done();
  }
  // A template of the test, created by the shell's injecting engine under no parent.
  Zr::Engine::GameObject& Create(const std::string& address, const std::string& json) {
    World->Assets().AddText(address, json);
    return AppManager::Engine()->Instantiate(*World->Assets().Load<Zr::Engine::Template>(address));
  }
};

// Each child is hidden as it is created exactly when the shell's current state is in its list:
// first before the first change (Start), then in the landing.
TEST(DisableInAppStates, HidesItsObjectInTheListedAppStates) {
  RunningShell shell;
  const std::string panel = R"({"name": "Panel", "children": [
    {"name": "StartOnly", "components": [{"type": "ZibbleRaiders.Utils.DisableInAppStates", "fields": {"m_disableInStates": ["Start"]}}]},
    {"name": "LandingOrMatch", "components": [{"type": "ZibbleRaiders.Utils.DisableInAppStates", "fields": {"m_disableInStates": ["Landing", "Gameplay"]}}]},
    {"name": "None", "components": [{"type": "ZibbleRaiders.Utils.DisableInAppStates"}]}]})";
  auto shown = [](Zr::Engine::GameObject& root, const char* child) {
    return root.GetTransform().Find(child)->GetGameObject().ActiveSelf();
  };
  ASSERT_TRUE(shell.RunUntil([] { return AppManager::Instance()->ServiceProvider() != nullptr; }));
  // Guards the first half of the test: the container exists, but the shell has not yet left Start.
  ASSERT_EQ(AppManager::Instance()->CurrentState(), AppState::Start);
  // The behaviour decides in Awake, during creation, so the result can be read at once without
  // running a frame.
  Zr::Engine::GameObject& atStart = shell.Create("test/AtStart", panel);
  EXPECT_FALSE(shown(atStart, "StartOnly"));
  EXPECT_TRUE(shown(atStart, "LandingOrMatch"));
  EXPECT_TRUE(shown(atStart, "None"));

  // Started is filled by the StateStarted event, so its first entry marks the first state change.
  ASSERT_TRUE(shell.RunUntil([&] { return !shell.Started.empty(); }));
  ASSERT_EQ(AppManager::Instance()->CurrentState(), AppState::Landing);
  // The same panel now gives the opposite result for its first two children. The panel made at
  // Start is not checked again, as its behaviours do not follow the change.
  Zr::Engine::GameObject& inLanding = shell.Create("test/InLanding", panel);
  EXPECT_TRUE(shown(inLanding, "StartOnly"));
  EXPECT_FALSE(shown(inLanding, "LandingOrMatch"));
  EXPECT_TRUE(shown(inLanding, "None"));
}

// Four states, one per pair of flags, visited in turn through triggers: each sound plays on the
// enter or exit its flags ask for, through the shell's interface sound system.
TEST(PlayAudio, PlaysOnEnterAndExitOnlyWhenItsFlagIsSet) {
  RunningShell shell;
  ASSERT_TRUE(shell.RunUntil([] { return AppManager::Instance()->ServiceProvider() != nullptr; }));
  // Builds one animator state whose sound is named after it, so a recorded "Audio/Exit" can be
  // traced to the state "Exit".
  auto state = [](const char* name, bool onEnter, bool onExit) {
    return std::string(R"({"name": ")") + name +
           R"(", "behaviours": [{"type": "ZibbleRaiders.UI.Animation.PlayAudio",
      "fields": {"m_audioEvent": "Audio/)" +
           name + R"(", "m_playOnEnter": )" + (onEnter ? "true" : "false") + R"(, "m_playOnExit": )" +
           (onExit ? "true" : "false") + "}}]}";
  };
  // A transition from any state with no duration, fired by the trigger "To" plus the state's name;
  // to("Both") answers to "ToBoth".
  auto to = [](const char* name) {
    return std::string(R"({"from": "Any", "to": ")") + name +
           R"(", "duration": 0, "conditions": [{"parameter": "To)" + name + R"(", "mode": "If"}]})";
  };
  shell.World->Assets().AddText(
      "test/Sounds", R"({"parameters": [{"name": "ToEnter", "type": "Trigger"},
    {"name": "ToExit", "type": "Trigger"}, {"name": "ToBoth", "type": "Trigger"}, {"name": "ToQuiet", "type": "Trigger"}],
    "layers": [{"name": "Base", "defaultState": "Quiet", "states": [)" +
                         state("Quiet", false, false) + ", " + state("Enter", true, false) + ", " +
                         state("Exit", false, true) + ", " + state("Both", true, true) +
                         R"(], "transitions": [)" + to("Enter") + ", " + to("Exit") + ", " + to("Both") +
                         ", " + to("Quiet") + "]}]}");
  Zr::Engine::GameObject& object = shell.Create("test/Animated", R"({"name": "Animated", "components": [
    {"type": "Engine.Animator", "fields": {"m_controller": "test/Sounds"}}]})");
  auto* animator = object.GetComponent<Zr::Engine::Animator>();
  ASSERT_NE(animator, nullptr);
  // The first frame lets the animator settle in its default state, Quiet, whose flags are both
  // off, so nothing may have played yet.
  shell.Frame();
  EXPECT_TRUE(shell.Audio->Played.empty());
  std::vector<std::vector<std::string>> afterEach;
  for (const char* trigger : {"ToEnter", "ToExit", "ToBoth", "ToQuiet"}) {
    animator->SetTrigger(trigger);
    shell.Frame();
    shell.Frame();
    // Copies the whole history so far, not just the new sounds, so each expected row below
    // contains the one before it.
    afterEach.push_back(shell.Audio->Played);
  }
  using Sounds = std::vector<std::string>;
  // ToExit adds nothing, because Enter is silent on exit and Exit is silent on entry. ToBoth adds
  // two sounds, with Exit's leaving sound ahead of Both's entering sound. ToQuiet adds the second
  // "Audio/Both", played as that state is left.
  EXPECT_EQ(afterEach, (std::vector<Sounds>{{"Audio/Enter"},
                                            {"Audio/Enter"},
                                            {"Audio/Enter", "Audio/Exit", "Audio/Both"},
                                            {"Audio/Enter", "Audio/Exit", "Audio/Both", "Audio/Both"}}));
}

}  // namespace
