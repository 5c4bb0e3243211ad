// The tutorial's tables over scripted input and events: the look sweep, the pad's directions, the
// capture point's states, the signals of the tutorial screens and the text reveal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Engine/Localization.h>
#include <Engine/Time.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <Kelvora/HSM/Testing/HSMHarness.h>
#include <ZibbleRaiders/Events/EventManager.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/UI/UIAudio.h>

#include "ZibbleRaiders/Tutorial/Module.h"
#include "ZibbleRaiders/Tutorial/TutorialEvents.h"
#include "ZibbleRaiders/Tutorial/TutorialScreens.h"
#include "ZibbleRaiders/Tutorial/TutorialStates.h"

namespace {

namespace T = ZibbleRaiders::Tutorial;
namespace Sim = ZibbleRaiders::Simulation;
using ZibbleRaiders::Managers::EventManager;

// Records what the steps ask of the manager.
class FakeManager final : public T::ITutorialManager {
 public:
  // Holds prompt and indicator calls in the order they came, as "prompt ", "show " or "hide " plus
  // the argument. The other overrides leave no entry, so an empty list does not mean the manager
  // was not called at all.
  std::vector<std::string> Calls;
  bool IsCompleted() const override { return false; }
  void SetIsCompleted(bool) override {}
  void StartTutorial() override {}
  Simkit::SessionRunner* StartSimGame() override { return nullptr; }
  void SpawnCharacter() override {}
  void ShowTextPrompt(const std::string& m) override { Calls.push_back("prompt " + m); }
  void ShowVictoryScreen() override {}
  // Hands out a real TutorialObjective, not a fake, so completion and change notices behave as
  // they do outside the tests.
  std::shared_ptr<T::ITutorialObjective> CreateObjective(const std::string& id, const std::string& key,
                                                         bool done) override {
    return std::make_shared<T::TutorialObjective>(id, key, done);
  }
  void ChangeObjectives(const T::Objectives& o) override { m_objectives = o; }
  const T::Objectives& GetObjectives() const override { return m_objectives; }
  void HideTextPrompt() override {}
  void ShowTextOverlay(const std::string&, std::function<void()>) override {}
  void ShowSwipeGraphic() override {}
  void HideSwipeGraphic() override {}
  void ShowHudIndicator(T::IndicatorType t) override { Calls.push_back("show " + std::to_string(int(t))); }
  void HideHudIndicator(T::IndicatorType t) override { Calls.push_back("hide " + std::to_string(int(t))); }
  void ShowShootGraphic() override {}
  void HideShootGraphic() override {}
  void SwitchState(T::TutorialState) override {}
  void EndTutorial(bool) override {}

 private:
  T::Objectives m_objectives;
};

// The id doubles as the text key, and the objective starts open. The tests put these straight into
// a step's fields, in place of the step's own setup.
std::shared_ptr<T::TutorialObjective> Objective(const std::string& id) {
  return std::make_shared<T::TutorialObjective>(id, id, false);
}

TEST(TutorialSteps, LookAroundCountsOnlyFirmSweepsAndEndsPastFourSecondsASide) {
  auto manager = std::make_shared<FakeManager>();
  T::LookAroundState step(manager, {}, nullptr, nullptr, nullptr, nullptr);
  step.m_lookLeftObjective = Objective("Left");
  step.m_lookRightObjective = Objective("Right");
  // Because 1/64 adds up without rounding, the total is exactly 4.0 after 256 frames. With a step
  // such as 1/60 the frame that passes the limit could shift by one.
  const float frame = 1.0f / 64.0f;  // exact in binary: 256 frames are 4 s
  // Half-hearted input counts for nothing, either way.
  for (float x : {0.5f, 0.3f, -0.5f, 0.0f})
    for (int i = 0; i < 1000; ++i) step.Sweep(x, frame);
  // The loop fed 0.5 and 0.3 for 1000 frames each, about 31 s in all, so a total of zero shows
  // that they were dropped and not merely scaled down. It also shows that 0.5 itself does not
  // count.
  EXPECT_EQ(step.RightTotal(), 0.0f);
  // Full right: exactly 4 s is not enough, the next frame is.
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(step.Sweep(1.0f, frame));
  EXPECT_FALSE(step.m_lookRightObjective->IsCompleted());
  // The 257th frame brings the right side to 4.015625 s and completes its objective. Sweep still
  // returns false, since it reports true once both sides are done.
  EXPECT_FALSE(step.Sweep(1.0f, frame));
  EXPECT_TRUE(step.m_lookRightObjective->IsCompleted());
  // Left at full tilt, then both are done.
  bool done = false;
  // Keeps the answer of the last call: after 257 frames the left total is 4.015625 s, the first
  // value past the limit.
  for (int i = 0; i < 257; ++i) done = step.Sweep(-1.0f, frame);
  EXPECT_TRUE(done);
  EXPECT_TRUE(step.m_lookLeftObjective->IsCompleted());
}

TEST(TutorialSteps, ThePadCompletesOneDirectionAFrameInItsOrder) {
  auto manager = std::make_shared<FakeManager>();
  auto move = std::make_shared<ZibbleRaiders::InputActions::MoveAction>();
  T::MoveAroundState step(manager, {}, move);
  step.m_fwd = Objective("Fwd");
  step.m_bwd = Objective("Bwd");
  step.m_left = Objective("Left");
  step.m_right = Objective("Right");
  // Set by hand so that the cleared highlight checked below can come from nothing but the
  // completion inside Steer.
  move->SetIsHighlighted(true);
  // Diagonally forward-left: Fwd now, Left in the next frame.
  EXPECT_TRUE(step.Steer({-0.8f, 0.8f}));
  EXPECT_TRUE(step.m_fwd->IsCompleted());
  EXPECT_FALSE(step.m_left->IsCompleted());
  EXPECT_FALSE(move->IsHighlighted()) << "a completion clears the pad's highlight";
  // The same input again: Fwd is already done, so this frame goes to Left. Steer returns true as
  // long as a direction is still open, here Bwd and Right.
  EXPECT_TRUE(step.Steer({-0.8f, 0.8f}));
  EXPECT_TRUE(step.m_left->IsCompleted());
  // Points back and right at 0.4 on both axes, with both directions still open. Neither may
  // complete, or the two calls after this one would give different results.
  EXPECT_TRUE(step.Steer({0.4f, -0.4f})) << "inside the dead band";
  EXPECT_FALSE(step.m_bwd->IsCompleted());
  EXPECT_TRUE(step.Steer({0.0f, -1.0f}));
  // Right was the last open direction, so this call completes it and returns false in the same
  // frame.
  EXPECT_FALSE(step.Steer({1.0f, 0.0f})) << "all four done";
}

TEST(TutorialSteps, TheCapturePointsStatesDriveTheFlagAndCaptureObjectives) {
  auto manager = std::make_shared<FakeManager>();
  T::CapturePointState step(manager, {});
  // Before its objectives exist an event changes nothing.
  step.OnCapturePointStateChanged(Sim::CapturePointState::Capture);
  // The same Capture event, sent again once the objectives are set, does show the highlight. The
  // empty list here is therefore due to the missing objectives.
  EXPECT_TRUE(manager->Calls.empty());
  step.m_moveToFlagObjective = Objective("Move2");
  step.m_capturePointObjective = Objective("Wait");
  const std::string highlight = std::to_string(int(T::IndicatorType::CaptureIndicatorHighlight));
  // Next is the state sent; the other fields are what must hold after it. The rows run on one step
  // object and build on each other, so their order is part of the test: Idle reopens the flag
  // objective that Capture completed, and the second Capture has to complete it again and show the
  // highlight anew.
  struct Case {
    Sim::CapturePointState Next;
    bool Flag, Capture;
    std::vector<std::string> Calls;
  } cases[] = {
      {Sim::CapturePointState::Capture, true, false, {"show " + highlight}},
      {Sim::CapturePointState::Idle, false, false, {}},
      {Sim::CapturePointState::Capture, true, false, {"show " + highlight}},
      {Sim::CapturePointState::Defend, true, false, {}},
      {Sim::CapturePointState::Pause, true, false, {}},
      {Sim::CapturePointState::FinishCapture, true, true, {"hide " + highlight}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Next));
    // Without this the calls of earlier rows would pile up, and the rows that expect an empty
    // list, such as Defend and Pause, would fail.
    manager->Calls.clear();
    step.OnCapturePointStateChanged(c.Next);
    EXPECT_EQ(step.m_moveToFlagObjective->IsCompleted(), c.Flag);
    EXPECT_EQ(step.m_capturePointObjective->IsCompleted(), c.Capture);
    EXPECT_EQ(manager->Calls, c.Calls);
  }
}

TEST(TutorialSteps, AnObjectiveNotifiesOnlyARealChange) {
  T::TutorialObjective objective("Jump", "Jump", false);
  std::vector<bool> seen;
  auto handler = [&seen](const std::string&, bool done) { seen.push_back(done); };
  objective.AddOnStateChanged(handler);
  objective.SetCompleted(false);
  objective.SetCompleted(true);
  objective.SetCompleted(true);
  objective.SetCompleted(false);
  // Four calls give two notices: false on an open objective and the second true change nothing,
  // while the first true and the final false do.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// --- screens -------------------------------------------------------------------------------------

TEST(TutorialScreens, ATenCharacterTextIsRevealedInElevenSteps) {
  // Time moves by Advance alone. The clock is declared before the world, which keeps its address,
  // so it is also destroyed after it.
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world{&clock};
  auto& text = world.CreateUIObject("Text", nullptr).AddComponent<Zr::Engine::UI::Text>();
  int freed = 0;
  text.StartRoutine(T::TutorialTextView::Reveal(text, "Drag aim!!", [&freed] { ++freed; }));
  // The first sample is taken before any tick, so the list ends with eleven sizes: 0 at the start
  // and one after each of the ten ticks.
  std::vector<size_t> shown{text.GetText().size()};
  for (int step = 1; step <= 10; ++step) {
    // Long enough for one wait of the reveal and too short for two, so each pass shows exactly one
    // more character.
    clock.Advance(0.0301);
    world.Tick();
    shown.push_back(text.GetText().size());
  }
  EXPECT_EQ(shown, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(text.GetText(), "Drag aim!!");
  EXPECT_EQ(freed, 0) << "the sound plays through the last wait";
  clock.Advance(0.0301);
  world.Tick();
  EXPECT_EQ(freed, 1);
  // An empty text is done after one wait.
  text.StartRoutine(T::TutorialTextView::Reveal(text, "", [&freed] { ++freed; }));
  // Starting the routine must not run the callback at once, even with nothing to reveal; the count
  // is still the one from the first text.
  EXPECT_EQ(freed, 1);
  clock.Advance(0.0301);
  world.Tick();
  EXPECT_EQ(freed, 2);
}

constexpr const char* kRootScreen = R"({"name": "Root", "components": [
  {"type": "ZibbleRaiders.UI.StyleSystem.UIStyleContainer", "fields": {"m_styleSheets": []}},
  {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding", "fields": {"m_toggleSceneObject": false}},
  {"type": "ZibbleRaiders.HSM.Tutorial.TutorialMessageContext"}]})";
// Each ref names a child object listed below it, so a child and its ref have to be renamed
// together.
constexpr const char* kPromptScreen = R"({"name": "Prompt", "components": [
  {"type": "ZibbleRaiders.UI.StyleSystem.UIStyleContainer", "fields": {"m_styleSheets": []}},
  {"type": "ZibbleRaiders.HSM.Tutorial.TutorialTextPrompt", "fields": {"m_text": {"ref": "Text"}, "m_okButton": {"ref": "Ok"}}}],
  "children": [{"name": "Text", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]},
               {"name": "Ok", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.UIStyleButton"}]}]})";
constexpr const char* kOverlayScreen = R"({"name": "Overlay", "components": [
  {"type": "ZibbleRaiders.UI.StyleSystem.UIStyleContainer", "fields": {"m_styleSheets": []}},
  {"type": "ZibbleRaiders.HSM.Tutorial.TutorialTextOverlay", "fields": {"m_text": {"ref": "Text"}, "m_okButton": {"ref": "Ok"}}}],
  "children": [{"name": "Text", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]},
               {"name": "Ok", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.UIStyleButton"}]}]})";
// Start leads to the listener, whose signals open Prompt or Overlay through their Open entry. The
// screen paths must match the names that SetUp registers.
constexpr const char* kGraph = R"({"name": "Root", "entryPoints": ["Start"], "screen": "screens/Root",
  "entryConnections": [{"point": "Start", "targets": [{"state": "Listener", "entry": "Entry"}]}],
  "states": [
    {"name": "Listener", "class": "ZibbleRaiders.HSM.Tutorial.TutorialEventListener",
     "signals": [{"point": "Show Text Prompt", "targets": [{"state": "Prompt", "entry": "Open"}]},
                 {"point": "Text Overlay", "targets": [{"state": "Overlay", "entry": "Open"}]},
                 {"point": "Tutorial Completed", "targets": []}]},
    {"name": "Prompt", "inline": {"entryPoints": ["Open"], "screen": "screens/Prompt"}},
    {"name": "Overlay", "inline": {"entryPoints": ["Open"], "screen": "screens/Overlay"}}]})";

struct TutorialFlow : ::testing::Test {
  std::unique_ptr<Kelvora::HSM::Testing::HSMHarness> harness =
      std::make_unique<Kelvora::HSM::Testing::HSMHarness>(
          std::vector<const Zr::Module*>{&T::Module()},
          [this](Kelvora::DependencyInjection::IServiceCollection& services) {
            // The factory reads harness, which is still being built when this lambda is
            // registered. The service may therefore be created only after the member has its
            // value.
            services.AddSingleton<Zr::Engine::Localization>([this](auto&) {
              return std::make_shared<Zr::Engine::Localization>(harness->World().Log(),
                                                                harness->World().Assets());
            });
            services.AddSingleton<ZibbleRaiders::UI::IUIAudio, ZibbleRaiders::UI::SilentUIAudio>();
          });
  // Must stay below harness: members are initialised in order of declaration, and this one
  // dereferences it.
  Kelvora::HSM::Testing::HSMHarness& h = *harness;
  void SetUp() override {
    // The texts are registered before Start, which enters the graph and needs them.
    h.AddText("Localization/Locales",
              R"({"default":"en","locales":[{"code":"en","name":"English"}],"tables":["Tutorial"]})");
    h.AddText("Localization/Tutorial", R"({"name":"Tutorial","entries":{"DragAim":{"en":"Drag to aim"},
        "RunToTarget":{"en":"Run to the marker"},"Victory":{"en":"Well done"}}})");
    h.AddText("screens/Root", kRootScreen);
    h.AddText("screens/Prompt", kPromptScreen);
    h.AddText("screens/Overlay", kOverlayScreen);
    h.AddText("Root", kGraph);
    h.Start("Root", "Start");
  }
  template <class S>
  S& Screen() {
    auto screens = h.World().FindObjectsOfType<S>(true);
    // A failed EXPECT does not stop the test, so at() below throws on an empty list where plain
    // indexing would read past its end.
    EXPECT_EQ(screens.size(), 1u);
    return *screens.at(0);
  }
  template <class S>
  std::string Shown() {
    // Forty waits make 1.24 s. The longest text here, "Run to the marker", has 17 characters and
    // needs 18 steps; a much longer one would need more passes.
    for (int i = 0; i < 40; ++i) h.Wait(0.031);
    return Screen<S>().m_text.Get()->GetText();
  }
  template <class S>
  void Ok() {
    // OnClick() yields the button's click event and the second pair of parentheses fires it, with
    // no pointer input involved.
    Screen<S>().m_okButton.Get()->OnClick()();
  }
};

TEST_F(TutorialFlow, EachPromptsTextIsInTheContextBeforeItsScreenOpens) {
  EventManager::Send(T::EventShowTutorialPrompt::Create("DragAim"));
  EXPECT_EQ(Shown<T::TutorialTextPrompt>(), "Drag to aim");
  // A second prompt enters the open screen anew, with the new text.
  EventManager::Send(T::EventShowTutorialPrompt::Create("RunToTarget"));
  EXPECT_EQ(Shown<T::TutorialTextPrompt>(), "Run to the marker");
  EXPECT_NE(h.TraceText().find("signal Root/Listener (Show Text Prompt)"), std::string::npos);
}

TEST_F(TutorialFlow, OkCallsTheOverlaysCallbackOncePerPressAndAPromptsNot) {
  int called = 0;
  EventManager::Send(T::EventShowTutorialOverlay::Create("Victory", [&called] { ++called; }));
  EXPECT_EQ(Shown<T::TutorialTextOverlay>(), "Well done");
  Ok<T::TutorialTextOverlay>();
  Ok<T::TutorialTextOverlay>();
  EXPECT_EQ(called, 2);
  // A prompt clears the callback, so OK does nothing more.
  EventManager::Send(T::EventShowTutorialPrompt::Create("DragAim"));
  // Called for its waiting, with the text ignored: the prompt has to be open before its button is
  // pressed.
  Shown<T::TutorialTextPrompt>();
  Ok<T::TutorialTextPrompt>();
  // Pressing the overlay's own button as well shows that the callback itself is gone, not just out
  // of the prompt's reach.
  Ok<T::TutorialTextOverlay>();
  EXPECT_EQ(called, 2);
}

}  // namespace
