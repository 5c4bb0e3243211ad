// Contexts, binders and the ready-made states.
#include <gtest/gtest.h>

#include "Engine/Assets.h"
#include "Engine/Input.h"
#include "Engine/Transform.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "TestStates.h"

namespace {

using namespace HsmTests;
using Kelvora::HSM::Testing::HSMHarness;
using namespace Kelvora::HSM::CommonStates;

// The anonymous namespace gives this file a private copy, so the same name can exist in other test
// files. A single line containing the fragment is enough.
bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Whole lines are compared here, unlike in AnyContains, because the tests count how often an exact
// event occurred. The comparison yields a bool, which adds 0 or 1 to the sum.
std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l == text;
  return n;
}

// The extra components are pasted into the array behind the two standard ones, so a non-empty
// argument must begin with a comma. The children argument is a complete JSON array, brackets
// included.
std::string Screen(const std::string& extraComponents, const std::string& children = "[]") {
  return R"({"name": "Screen", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"})" +
         extraComponents + "], \"children\": " + children + "}";
}

// Three probes log which context they find: one directly in Root, one in a block without a screen
// and one in a block whose screen has a context of the same type. The two screens differ only in
// m_id, so the logged id tells which one answered.
TEST(HSMContexts, InnerScreenShadowsByExactTypeOnly) {
  HSMHarness h({&TestModule()});
  h.AddText("Screens/Outer",
            Screen(R"(, {"type": "HsmTests.TestContextComponent", "fields": {"m_id": "outer"}})"));
  h.AddText("Screens/Inner",
            Screen(R"(, {"type": "HsmTests.TestContextComponent", "fields": {"m_id": "inner"}})"));
  h.AddText("Root", R"({
        "entryPoints": ["Start"], "screen": "Screens/Outer",
        "entryConnections": [{"point": "Start", "targets": [{"state": "OuterProbe", "entry": "In"}, {"state": "Plain", "entry": "In"},
                                                            {"state": "Nested", "entry": "In"}]}],
        "states": [
          {"name": "OuterProbe", "class": "HsmTests.ContextProbe"},
          {"name": "Plain", "inline": {"entryPoints": ["In"],
              "entryConnections": [{"point": "In", "targets": [{"state": "PlainProbe", "entry": "In"}]}],
              "states": [{"name": "PlainProbe", "class": "HsmTests.ContextProbe"}]}},
          {"name": "Nested", "inline": {"entryPoints": ["In"], "screen": "Screens/Inner",
              "entryConnections": [{"point": "In", "targets": [{"state": "InnerProbe", "entry": "In"}]}],
              "states": [{"name": "InnerProbe", "class": "HsmTests.ContextProbe"}]}}]})");
  h.Start("Root", "Start");
  // A block without a screen adds nothing: the search moves on outward.
  EXPECT_TRUE(AnyContains(h.Logs(), "info: OuterProbe context outer class none other none"));
  EXPECT_TRUE(AnyContains(h.Logs(), "info: PlainProbe context outer class none other none"));
  // The inner screen hides the outer one for states below it. The fields after the id stay "none"
  // although a context was found, because a lookup under another type than the registered one does
  // not match.
  EXPECT_TRUE(AnyContains(h.Logs(), "info: InnerProbe context inner class none other none"));
}

// A context of the same type on an inner screen is allowed and shadows the outer one, as the test
// above shows. Two on one screen leave no rule for choosing between them, so this is reported as
// an error instead of picking one.
TEST(HSMContexts, TwoContextsOfOneTypeOnOneScreenAreAnError) {
  HSMHarness h({&TestModule()});
  h.AddText(
      "Screens/Twice",
      Screen(R"(, {"type": "HsmTests.TestContextComponent"}, {"type": "HsmTests.TestContextComponent"})"));
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Twice"})");
  h.Start("Root", "Start");
  EXPECT_TRUE(AnyContains(h.Logs(), "Context of this type HsmTests.ITestContext is already present!"));
}

// A block's data is a pattern that is looked up in the enclosing screen. Cloned also has a screen
// of its own, so the match gives the place for the clone; Adopted has none, so the matching
// binding itself becomes its screen.
TEST(HSMScreens, ChildBlocksCloneUnderANamedRootOrAdoptANamedScreen) {
  HSMHarness h({&TestModule()});
  // Slot carries a root binding, which marks it as a place for clones, while Sub carries a state
  // binding and can be a screen itself. Sub is authored inactive, so finding it requires a search
  // that includes inactive objects.
  h.AddText("Screens/Outer", Screen("", R"([
        {"name": "Slot", "components": [{"type": "Kelvora.HSM.HSMRootBinding"}]},
        {"name": "Sub", "active": false, "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
                                                       {"type": "HsmTests.TestContextComponent", "fields": {"m_id": "sub"}}]}])"));
  h.AddText("Screens/Inner", Screen(""));
  h.AddText("Root", R"({
        "entryPoints": ["Start"], "screen": "Screens/Outer",
        "entryConnections": [{"point": "Start", "targets": [{"state": "Cloned", "entry": "In"}, {"state": "Adopted", "entry": "In"}]}],
        "states": [
          {"name": "Cloned", "data": "^Slot$", "inline": {"entryPoints": ["In"], "screen": "Screens/Inner"}},
          {"name": "Adopted", "data": "^Sub$", "inline": {"entryPoints": ["In"],
              "entryConnections": [{"point": "In", "targets": [{"state": "P", "entry": "In"}]}],
              "states": [{"name": "P", "class": "HsmTests.ContextProbe"}]}}]})");
  h.Start("Root", "Start");
  auto* cloned = h.FindBlock("Root/Cloned")->ScreenLogic();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetTransform().Parent()->Name(), "Slot");
  EXPECT_TRUE(cloned->Active());

  // Sub is looked up below the running screen, not in the template. The pointer comparison that
  // follows proves that the block took over this very object and did not make a copy of it.
  Zr::Engine::Transform* subTransform = h.World().Find("HSMRunner/Screen")->GetTransform().Find("Sub");
  ASSERT_NE(subTransform, nullptr);
  Zr::Engine::GameObject* sub = &subTransform->GetGameObject();
  EXPECT_EQ(h.FindBlock("Root/Adopted")->ScreenLogic(),
            sub->GetComponent<StateHandlers::EngineStateBinding>());
  // Sub was inactive in the template, so entering the block is what switched it on. An adopted
  // screen is shown on entry just like a cloned one.
  EXPECT_TRUE(sub->ActiveSelf());
  // The adopted screen's contexts serve the states below it.
  EXPECT_TRUE(AnyContains(h.Logs(), "info: P context sub class none other none"));
}

TEST(HSMScreens, EnteredTwiceTheScreenIsEnteredTwiceAndUpdatesOncePerFrame) {
  HSMHarness h({&TestModule()});
  h.AddText("Screens/Counting", R"({"name": "Screen", "components": [{"type": "HsmTests.CountingScreen"}]})");
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Counting"})");
  h.Start("Root", "Start");
  HSMStateBlockBase* root = h.FindBlock("Root");
  // The second entry calls StateEnter directly with the point object, and no exit comes in
  // between. This is the situation a signal creates when it targets a block that is already
  // active.
  root->StateEnter(root->ExternalPoints().EntryPoints().at("Start"));
  auto* screen = dynamic_cast<CountingScreen*>(root->ScreenLogic());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->m_entered, 2);
  // The baseline is read after both entries, so updates made during start-up do not count. Three
  // ticks must add exactly 3; a result of 6 would mean that the second entry had signed the screen
  // up for updates again.
  int before = screen->m_updates;
  h.Tick(3);
  EXPECT_EQ(screen->m_updates - before, 3);
}

// The scene is laid out so that each lookup rule has its own object: one binder below an inactive
// parent, one with another name through its override, one whose override is blank, and an animator
// whose name also begins with Play.
TEST(HSMBinders, LookupByPatternInHierarchyOrderIncludingInactive) {
  HSMHarness h({&TestModule()});
  Zr::Engine::World& w = h.World();
  Zr::Engine::GameObject& root = w.CreateGameObject("Screen");
  Zr::Engine::GameObject& hidden = w.CreateGameObject("Hidden", &root.GetTransform());
  hidden.SetActive(false);
  auto& first = w.CreateGameObject("PlayButton", &hidden.GetTransform()).AddComponent<HSMButtonBinder>();
  auto& second = w.CreateGameObject("ShopButton", &root.GetTransform()).AddComponent<HSMButtonBinder>();
  // An override replaces the object's name for matching, so this binder answers to BackButton and
  // no longer to Odd. The blank one consists of spaces and a tab, counts as no override and leaves
  // BlankName in force.
  auto& renamed = w.CreateGameObject("Odd", &root.GetTransform()).AddComponent<HSMButtonBinder>();
  renamed.m_nameOverride = "BackButton";
  auto& blank = w.CreateGameObject("BlankName", &root.GetTransform()).AddComponent<HSMButtonBinder>();
  blank.m_nameOverride = "  \t";
  w.CreateGameObject("PlayAnim", &root.GetTransform()).AddComponent<FakeAnimator>();

  BindingsProvider provider(&root);
  // The pattern has no anchors and fits PlayButton, ShopButton and BackButton alike. The first in
  // hierarchy order is returned, even though its parent is inactive.
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("Button"), &first);
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("^Shop"), &second);
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("Odd"), nullptr);
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("BackButton"), &renamed);
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("BlankName"), &blank);
  // PlayButton comes earlier in the hierarchy and matches the text as well, but it is no animator
  // binder. Name and requested interface both have to fit. The cast gives both sides of the
  // comparison the same pointer type.
  EXPECT_EQ(provider.GetBinder<IHSMAnimatorBinder>("Play"),
            static_cast<IHSMAnimatorBinder*>(w.Find("Screen/PlayAnim")->GetComponent<FakeAnimator>()));
  // All matches come back in hierarchy order. BlankName is a button binder too but is missing
  // here, because its effective name does not contain "Button".
  EXPECT_EQ(provider.GetBindersNow<IHSMButtonBinder>("Button"),
            (std::vector<IHSMButtonBinder*>{&first, &second, &renamed}));
  EXPECT_THROW(provider.GetBinder<IHSMButtonBinder>("(unclosed"), Zr::FormatException);
}

// Authored patterns match in linear time: a pattern that backtracks exponentially under a
// backtracking engine is answered at once, and back-references are refused when compiled.
TEST(HSMBinders, PatternsMatchInLinearTime) {
  HSMHarness h({&TestModule()});
  Zr::Engine::World& w = h.World();
  Zr::Engine::GameObject& root = w.CreateGameObject("Screen");
  auto& long_ =
      w.CreateGameObject(std::string(30, 'a'), &root.GetTransform()).AddComponent<HSMButtonBinder>();
  BindingsProvider provider(&root);
  // The name is thirty times the letter a and contains no x, so the pattern cannot match. A
  // backtracking engine would try a huge number of ways to split the letters before giving up.
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("^(.*)+x$"), nullptr);
  // The run of letters can be split into a and aa in very many ways, yet the pattern does match.
  // Answering in linear time must not cost a correct positive result.
  EXPECT_EQ(provider.GetBinder<IHSMButtonBinder>("^(a|aa)+$"), &long_);
  // The second pattern refers to a group number too large for a 64-bit integer, so it must be
  // refused without the number being converted blindly. The third is a lookahead, which is
  // rejected just like the back-references.
  for (const char* bad : {"(a)\\1", "(a)\\99999999999999999999", "(?=a)"})
    EXPECT_THROW(provider.GetBinder<IHSMButtonBinder>(bad), BinderPatternException) << bad;
}

TEST(HSMBinders, PatternThatDoesNotCompileIsALoadErrorNamingTheGraph) {
  HSMHarness h({&TestModule()});
  h.AddText("Screens/Root", Screen("", "[]"));
  // Inside the raw string the doubled backslash is JSON escaping, so the state receives the
  // pattern (a)\1. No entry connection leads to Act, which shows that the pattern is checked when
  // the graph is loaded and not when the state is entered.
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Root",
        "states": [{"name": "Act", "asset": "Kelvora.HSM.CommonStates.HSMActionTrigger", "data": "(a)\\1"}]})");
  h.Start("Root", "Start");
  bool named = false;
  // The expected line names both the block and its address in front of the pattern error. The loop
  // searches all logged lines, so the position of the message does not matter.
  for (const std::string& line : h.Logs())
    named = named ||
            line.find("State block 'Root' at 'Root': Invalid binder pattern '(a)\\1'") != std::string::npos;
  EXPECT_TRUE(named) << (h.Logs().empty() ? "nothing logged" : h.Logs()[0]);
}

// One root with a screen, a gate probe and the state under test.
struct OneState {
  HSMHarness h{{&TestModule()}};
  OneState(const std::string& stateJson, const std::string& screenExtras = "",
           const std::string& children = "[]", const std::string& moreStates = "",
           const std::string& screen = "") {
    // A complete screen text takes precedence; the extra components and the children are used only
    // when it is empty.
    h.AddText("Screens/Root", screen.empty() ? Screen(screenExtras, children) : screen);
    // The two state texts are joined without a separator, and a comma follows before Done. If
    // moreStates is given, stateJson must end with a comma, and if it is not, stateJson must end
    // without one.
    h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Root",
            "entryConnections": [{"point": "Start", "targets": [{"state": "Gate", "entry": "In"}]}],
            "states": [)" +
                          stateJson + moreStates + R"(, {"name": "Done", "class": "HsmTests.Probe"}]})");
    h.Start("Root", "Start");
    // The lines from Start are removed so that a test sees just its own events. The logs are kept,
    // so errors from loading the graph can still be checked afterwards.
    h.ClearTrace();
  }
};

// Gate's exit enters W and Again together. Again stays active while W counts, which gives the
// tests a way to enter W a second time in the middle of its wait. The wait lasts 0.5 seconds and
// leads to Done.
const char* kWaitStates = R"({"name": "Gate", "class": "HsmTests.Probe",
                   "exits": [{"point": "Out", "targets": [{"state": "W", "entry": "Wait"}, {"state": "Again", "entry": "In"}]}]},
                  {"name": "W", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": "0.5",
                   "exits": [{"point": "Exit", "targets": [{"state": "Done", "entry": "In"}]}]},
                  {"name": "Again", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "W", "entry": "Wait"}]}]})";

TEST(HSMCommonStates, WaitRunsOnTheGameClock) {
  OneState s(kWaitStates);
  ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
  // After 0.3 seconds the wait of 0.5 is still running; the next step brings the total to 0.6 and
  // ends it. Both values keep clear of the limit, so the length of a single frame does not decide
  // the result.
  s.h.Wait(0.3);
  EXPECT_EQ(Count(s.h.Trace(), "exit Root/W (Exit)"), 0u);
  s.h.Wait(0.3);
  EXPECT_EQ(Count(s.h.Trace(), "exit Root/W (Exit)"), 1u);
  EXPECT_EQ(Count(s.h.Trace(), "enter Root/Done (In)"), 1u);
}

TEST(HSMCommonStates, WaitEnteredAgainWaitsTheFullTimeFromTheSecondEntry) {
  OneState s(kWaitStates);
  ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
  s.h.Wait(0.3);
  // W is entered again at 0.3 seconds. At 0.6 the first wait would be over, but no exit may
  // appear, since the second has run for only 0.3. At 0.9 the second has run for 0.6 and W leaves
  // once.
  ASSERT_TRUE(s.h.RequestExit("Root/Again", "Out"));
  EXPECT_EQ(Count(s.h.Trace(), "enter Root/W (Wait)"), 2u);
  s.h.Wait(0.3);
  EXPECT_EQ(Count(s.h.Trace(), "exit Root/W (Exit)"), 0u);
  s.h.Wait(0.3);
  EXPECT_EQ(Count(s.h.Trace(), "exit Root/W (Exit)"), 1u);
}

TEST(HSMCommonStates, WaitLeftEarlyNeverLeavesLate) {
  OneState s(kWaitStates);
  ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
  s.h.Wait(0.2);
  // W is made to leave after 0.2 seconds, while its wait is still pending. The following second
  // goes well past the 0.5 mark, and the counts must stay at one: the abandoned wait must not
  // raise another exit or enter Done again.
  ASSERT_TRUE(s.h.RequestExit("Root/W", "Exit"));
  s.h.Wait(1.0);
  EXPECT_EQ(Count(s.h.Trace(), "exit Root/W (Exit)"), 1u);
  EXPECT_EQ(Count(s.h.Trace(), "enter Root/Done (In)"), 1u);
}

// ParseSeconds returns no value for text that is not a number, and the fallback of 1.0 makes those
// rows visible. Surrounding spaces are accepted, but a comma, a trailing unit and nan are not. The
// largest float is about 3.4e38, so 3e38 passes and 1e39 is refused.
TEST(HSMCommonStates, WaitReadsInvariantSeconds) {
  struct Case {
    const char* text;
    float seconds;
  } cases[] = {{"0.5", 0.5f},
               {" 2 ", 2.0f},
               {"1e-1", 0.1f},
               {"abc", 1.0f},
               {"0,5", 1.0f},
               {"", 1.0f},
               {"nan", 1.0f},
               {"3s", 1.0f},
               // Finite decimals beyond the float range are no number either, so the wait ends.
               {"1e39", 1.0f},
               {"-1e39", 1.0f},
               {"3e38", 3e38f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(HSMWait::ParseSeconds(c.text).value_or(1.0f), c.seconds);
  }
}

TEST(HSMCommonStates, WaitWithoutRoutineRunnerFails) {
  HSMHarness h({&TestModule()});
  // Root has no screen, so no routine runner exists anywhere above W, and a wait needs one to run
  // on. The failure reaches the log and does not escape from Start as an exception.
  h.AddText("Root", R"({"entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "W", "entry": "Wait"}]}],
        "states": [{"name": "W", "class": "Kelvora.HSM.CommonStates.HSMWait"}]})");
  h.Start("Root", "Start");
  EXPECT_TRUE(AnyContains(h.Logs(), "Missing IHSMRoutineRunner context in HSM hierarchy"));
}

// FromA and FromB fix the exit to be taken, and "Trigger Exit" gives the go-ahead. The router
// needs one of each before it leaves. The text begins without a comma, so the Gate text in front
// of it must end with one.
const char* kRouterStates = R"(
    {"name": "Router", "asset": "Kelvora.HSM.CommonStates.HSMEntryRouter",
     "fields": {"m_connectionsMap": [{"m_entry": "FromA", "m_exit": "ToA"}, {"m_entry": "FromB", "m_exit": "ToB"}]},
     "exits": [{"point": "ToA", "targets": [{"state": "DoneA", "entry": "In"}]}, {"point": "ToB", "targets": [{"state": "DoneB", "entry": "In"}]}]},
    {"name": "Trigger", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Router", "entry": "Trigger Exit"}]}]},
    {"name": "DoneA", "class": "HsmTests.Probe"}, {"name": "DoneB", "class": "HsmTests.Probe"})";

TEST(HSMCommonStates, EntryRouterLeavesTheWayItCameInEitherOrder) {
  {
    // Gate enters the router through FromA and activates Trigger in the same step. The router has
    // its route but no go-ahead yet, so it stays until Trigger's Out arrives, and then leaves
    // through ToA.
    OneState s(R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [
                          {"state": "Router", "entry": "FromA"}, {"state": "Trigger", "entry": "In"}]}]}, )",
               "", "[]", kRouterStates);
    ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
    EXPECT_FALSE(AnyContains(s.h.Trace(), "exit Root/Router"));
    ASSERT_TRUE(s.h.RequestExit("Root/Trigger", "Out"));
    EXPECT_TRUE(AnyContains(s.h.Trace(), "exit Root/Router (ToA)"));
    EXPECT_TRUE(AnyContains(s.h.Trace(), "enter Root/DoneA (In)"));
  }
  {
    // Triggered first: nothing until a routed entry arrives, then it leaves at once.
    OneState s(R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [
                          {"point": "Out", "targets": [{"state": "Trigger", "entry": "In"}]},
                          {"point": "Alt", "targets": [{"state": "Router", "entry": "FromB"}]}]}, )",
               "", "[]", kRouterStates);
    ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
    ASSERT_TRUE(s.h.RequestExit("Root/Trigger", "Out"));
    // This time the go-ahead comes first. The router is entered and has to remember it, because no
    // route is known yet that it could leave by.
    EXPECT_TRUE(AnyContains(s.h.Trace(), "enter Root/Router (Trigger Exit)"));
    EXPECT_FALSE(AnyContains(s.h.Trace(), "exit Root/Router"));
    s.h.ClearTrace();
    // Gate was left; enter it again through a scripted route and take its other exit.
    s.h.FindBlock("Root")->StateEnter(s.h.FindBlock("Root")->ExternalPoints().EntryPoints().at("Start"));
    // Root was entered directly through its point object, which leads to Gate again but writes no
    // line for Root itself. Alt brings FromB to the waiting router, and the earlier trigger makes
    // it leave through ToB within the same call.
    ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Alt"));
    EXPECT_EQ(s.h.TraceText(),
              "enter Root/Gate (In)\n"
              "exit Root/Gate (Alt)\n"
              "enter Root/Router (FromB)\n"
              "exit Root/Router (ToB)\n"
              "enter Root/DoneB (In)\n");
  }
}

TEST(HSMCommonStates, ButtonListenerReactsOnlyWhileEntered) {
  OneState s(
      R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Listen", "entry": "StartListening"}]}]},
                  {"name": "Listen", "asset": "Kelvora.HSM.CommonStates.HSMButtonListener", "data": "^Ok$",
                   "exits": [{"point": "OnButtonClicked", "targets": [{"state": "Gate", "entry": "In"}]}]})",
      "", R"([{"name": "Ok", "components": [{"type": "Kelvora.HSM.CommonStates.HSMButtonBinder"}]}])");
  HSMHarness& h = s.h;
  // The click reaches the binder, so the call succeeds, but Listen has not been entered and the
  // trace stays empty. A listener must react to clicks only between its entry and its exit.
  ASSERT_TRUE(h.Click("Ok"));
  EXPECT_EQ(h.TraceText(), "");
  // Listen leads back to Gate, which makes a second round possible. The exact trace shows that
  // listening starts again after an exit and that one click still causes one exit, with no
  // leftover subscription from the first round.
  for (int round = 0; round < 2; ++round) {
    h.ClearTrace();
    ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
    ASSERT_TRUE(h.Click("Ok"));
    EXPECT_EQ(h.TraceText(),
              "exit Root/Gate (Out)\n"
              "enter Root/Listen (StartListening)\n"
              "exit Root/Listen (OnButtonClicked)\n"
              "enter Root/Gate (In)\n");
  }
}

TEST(HSMCommonStates, BackKeyClicksTheBackButtonBinder) {
  // The input system is created outside the container and handed in through a factory, so the test
  // queues keys on the same instance that the services resolve. The logger is declared first
  // because the input system is built with it and must not outlive it.
  Zr::Engine::Logger log;
  auto input = std::make_shared<Zr::Engine::Input::InputSystem>(log);
  HSMHarness h({&TestModule()}, [&](Kelvora::DependencyInjection::IServiceCollection& services) {
    services.AddSingleton<Zr::Engine::Input::InputSystem>(
        [input](Kelvora::DependencyInjection::IServiceProvider&) { return input; });
  });
  input->AttachTo(h.World());
  h.AddText(
      "Screens/Root",
      Screen(
          "",
          R"([{"name": "Back", "components": [{"type": "Kelvora.HSM.CommonStates.HSMBackButtonHandling"}]}])"));
  // Listen has no exits in the graph, so a click simply makes it leave. That single exit line is
  // all the test needs to see that the key reached the binder.
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Root",
        "entryConnections": [{"point": "Start", "targets": [{"state": "Listen", "entry": "StartListening"}]}],
        "states": [{"name": "Listen", "asset": "Kelvora.HSM.CommonStates.HSMButtonListener", "data": "^Back$"}]})");
  h.Start("Root", "Start");
  h.Tick();
  EXPECT_FALSE(AnyContains(h.Trace(), "exit Root/Listen"));
  // The key is pressed and not released. The tick before it proves that nothing leaves without
  // input.
  input->QueueKey("escape", true);
  h.Tick();
  h.Tick();  // held: no second click
  EXPECT_EQ(Count(h.Trace(), "exit Root/Listen (OnButtonClicked)"), 1u);
}

// The pattern picks AnimA and AnimB but not Other. The state leaves through Finished when both
// have completed, or earlier when an event names one of its exits.
TEST(HSMCommonStates, AnimatorControllerWaitsForEveryBinder) {
  const std::string children = R"([{"name": "AnimA", "components": [{"type": "HsmTests.FakeAnimator"}]},
                                     {"name": "AnimB", "components": [{"type": "HsmTests.FakeAnimator"}]},
                                     {"name": "Other", "components": [{"type": "HsmTests.FakeAnimator"}]}])";
  const std::string states =
      R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Anim", "entry": "Play"}]}]},
        {"name": "Anim", "asset": "Kelvora.HSM.CommonStates.HSMAnimatorController",
         "fields": {"m_extraExits": ["Skip"], "m_extraSignals": ["Halfway"]},
         "data": {"Pattern": "^Anim", "ClipName": "Show", "Layer": 1},
         "exits": [{"point": "Finished", "targets": [{"state": "Gate", "entry": "In"}]}, {"point": "Skip", "targets": [{"state": "Done", "entry": "In"}]}],
         "signals": [{"point": "Halfway", "targets": [{"state": "Done", "entry": "In"}]}]})";
  OneState s(states, "", children);
  HSMHarness& h = s.h;
  auto* a = h.World().Find("HSMRunner/Screen/AnimA")->GetComponent<FakeAnimator>();
  auto* b = h.World().Find("HSMRunner/Screen/AnimB")->GetComponent<FakeAnimator>();
  auto* other = h.World().Find("HSMRunner/Screen/Other")->GetComponent<FakeAnimator>();
  // The controller has not been entered yet, so a completion from one of its binders must have no
  // effect. It must also not be counted towards the entry that follows.
  a->Complete();  // not entered: ignored
  EXPECT_EQ(h.TraceText(), "");

  ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
  EXPECT_EQ(a->m_plays, 1);
  EXPECT_EQ(b->m_plays, 1);
  EXPECT_EQ(other->m_plays, 0);
  EXPECT_EQ(a->m_hash, HSMUtils::StringToHash("Show"));
  EXPECT_EQ(a->m_layer, 1);
  // One of two binders has completed, so the state has to stay. The second completion leaves it
  // through Finished, which leads to Gate and so allows the next request for Out.
  a->Complete();
  EXPECT_FALSE(AnyContains(h.Trace(), "exit Root/Anim"));
  b->Complete();
  EXPECT_TRUE(AnyContains(h.Trace(), "exit Root/Anim (Finished)"));

  // Events name points: a signal keeps it entered, "Finished" or an extra exit leaves at once.
  h.ClearTrace();
  ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
  // Halfway is an extra signal, so Done is entered while Anim stays active. Skip is an extra exit
  // and ends the state although neither binder has completed since the new entry.
  a->Raise("Halfway");
  EXPECT_TRUE(AnyContains(h.Trace(), "signal Root/Anim (Halfway)"));
  EXPECT_FALSE(AnyContains(h.Trace(), "exit Root/Anim"));
  b->Raise("Skip");
  EXPECT_TRUE(AnyContains(h.Trace(), "exit Root/Anim (Skip)"));
}

TEST(HSMCommonStates, AnimatorControllerWithoutBindersLeavesWhenEntered) {
  OneState s(
      R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Anim", "entry": "Play"}]}]},
        {"name": "Anim", "asset": "Kelvora.HSM.CommonStates.HSMAnimatorController", "data": {"Pattern": "Nobody", "ClipName": "Show"},
         "exits": [{"point": "Finished", "targets": [{"state": "Done", "entry": "In"}]}]})");
  // No binder matches, so there is no completion to wait for. The state must leave during its own
  // entry, or the machine would stay in it with nothing left to move it on.
  ASSERT_TRUE(s.h.RequestExit("Root/Gate", "Out"));
  EXPECT_EQ(
      s.h.TraceText(),
      "exit Root/Gate (Out)\nenter Root/Anim (Play)\nexit Root/Anim (Finished)\nenter Root/Done (In)\n");

  // Nothing leads to this Anim, yet its missing data is reported. The check thus belongs to
  // setting the state up, and an author sees the error without ever reaching the state.
  OneState empty(
      R"({"name": "Gate", "class": "HsmTests.Probe"}, {"name": "Anim", "asset": "Kelvora.HSM.CommonStates.HSMAnimatorController"})");
  EXPECT_TRUE(AnyContains(empty.h.Logs(),
                          "HSMAnimatorController.OnInitialize() Failed - state data is empty. rootObject:"));
}

TEST(HSMCommonStates, JunctionsSetActiveInteractableActionsAndScreenEvents) {
  // The screen's events are wired in the template. The enter event has no argument of its own and
  // passes on the name of the point, while the exit event carries the authored text "bye".
  // EventSink records whatever arrives, so both can be told apart.
  const std::string screen = R"({"name": "Screen", "components": [
        {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding", "fields": {
            "m_onStateEnter": [{"target": {"ref": ""}, "method": "Note"}],
            "m_onStateExit": [{"target": {"ref": ""}, "method": "Note", "argument": "bye"}]}},
        {"type": "HsmTests.EventSink"}],
      "children": [
        {"name": "Panel", "active": false},
        {"name": "OkButton", "components": [{"type": "Kelvora.HSM.CommonStates.HSMButtonBinder"}]},
        {"name": "Action", "components": [{"type": "Kelvora.HSM.CommonStates.HSMActionBinder", "fields": {
            "m_action": [{"target": {"ref": "Action/Sink"}, "method": "Ping"}]}}],
         "children": [{"name": "Sink", "components": [{"type": "HsmTests.EventSink"}]}]}]})";
  // The states form one chain from Gate to Done, and each one in between does its work and leaves
  // while it is being entered. HSMSetInteractable's exit is written in lower case, unlike the Exit
  // of its neighbours, and the graph has to use the same spelling.
  OneState s(
      R"({"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Show", "entry": "Set Active"}]}]},
        {"name": "Show", "class": "Kelvora.HSM.CommonStates.HSMSetActive", "data": "Panel",
         "exits": [{"point": "Exit", "targets": [{"state": "Lock", "entry": "Set non interactable"}]}]},
        {"name": "Lock", "class": "Kelvora.HSM.CommonStates.HSMSetInteractable", "data": "Button$",
         "exits": [{"point": "exit", "targets": [{"state": "Junction", "entry": "In"}]}]},
        {"name": "Junction", "asset": "Kelvora.HSM.CommonStates.Connector",
         "exits": [{"point": "Out", "targets": [{"state": "Act", "entry": "Trigger"}]}]},
        {"name": "Act", "asset": "Kelvora.HSM.CommonStates.HSMActionTrigger", "data": "Action",
         "exits": [{"point": "Exit", "targets": [{"state": "Nowhere", "entry": "Set Active"}]}]},
        {"name": "Nowhere", "class": "Kelvora.HSM.CommonStates.HSMSetActive", "data": "No/Such/Object",
         "exits": [{"point": "Exit", "targets": [{"state": "Done", "entry": "In"}]}]})",
      "", "", "", screen);
  HSMHarness& h = s.h;
  Zr::Engine::GameObject* screenObject = h.World().Find("HSMRunner/Screen");
  ASSERT_NE(screenObject, nullptr);
  auto* rootSink = screenObject->GetComponent<EventSink>();
  EXPECT_EQ(rootSink->m_calls, std::vector<std::string>{"Start"});
  Zr::Engine::Transform& t = screenObject->GetTransform();
  auto* button = t.Find("OkButton")->GetGameObject().GetComponent<HSMButtonBinder>();
  // Button and panel are checked before the chain runs, so the later checks show a change made by
  // the states and not the template's initial setting.
  EXPECT_TRUE(button->Interactable());
  EXPECT_FALSE(t.Find("Panel")->GetGameObject().ActiveSelf());

  ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
  // The whole chain finishes inside the one request, with no tick in between. Nowhere names an
  // object that does not exist and still leaves through Exit, so a missing object does not block
  // the route.
  EXPECT_EQ(h.TraceText(),
            "exit Root/Gate (Out)\n"
            "enter Root/Show (Set Active)\n"
            "exit Root/Show (Exit)\n"
            "enter Root/Lock (Set non interactable)\n"
            "exit Root/Lock (exit)\n"
            "enter Root/Junction (In)\n"
            "exit Root/Junction (Out)\n"
            "enter Root/Act (Trigger)\n"
            "exit Root/Act (Exit)\n"
            "enter Root/Nowhere (Set Active)\n"
            "exit Root/Nowhere (Exit)\n"
            "enter Root/Done (In)\n");
  EXPECT_TRUE(t.Find("Panel")->GetGameObject().ActiveSelf());
  EXPECT_FALSE(button->Interactable());
  // The action's target is given by a path to a child of the object that holds the binder. The
  // call recorded there proves that Act found the binder by its pattern and ran the action once.
  EXPECT_EQ(t.Find("Action/Sink")->GetGameObject().GetComponent<EventSink>()->m_calls,
            std::vector<std::string>{"ping"});

  // Leaving the machine raises the exit event with its authored argument.
  h.RequestExit("Root", "NoSuchExit");
  // The root is left directly and without a point. The exit event must still fire, and since its
  // argument is authored it does not need a point name. The sink then holds the enter entry first
  // and the exit entry after it.
  h.Runner()->Instance()->StateExit(nullptr);
  EXPECT_EQ(rootSink->m_calls, (std::vector<std::string>{"Start", "bye"}));
}

}  // namespace
