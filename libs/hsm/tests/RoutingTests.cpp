// Blocks, points and routing, told by recorded traces.
#include <gtest/gtest.h>

#include "Kelvora/HSM/Runtime/StateActivators/ClassStateActivator.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "TestStates.h"

namespace {

using namespace HsmTests;
using Kelvora::HSM::Testing::HSMHarness;

// The match is by substring and stops at the first hit, so a caller can pass just the distinctive
// part of a log line. An empty list gives false, which means a negative check also passes when
// nothing was logged.
bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// The harness is built by its member initialiser before the constructor body runs, so the graph
// files go into a ready world. Starting is left to the test, because Start looks up its graph by
// address and the files must have been added by then.
struct Machine {
  HSMHarness harness{{&TestModule()}};
  // The list holds bare pointers, not strings. They are handed to AddText inside the constructor,
  // so a caller may pass the c_str() of a temporary that lives until the end of the declaration.
  explicit Machine(std::initializer_list<std::pair<const char*, const char*>> files) {
    for (auto& [address, text] : files) harness.AddText(address, text);
  }
};

// A minimal screen template: the state binding is what the tests get back from ScreenLogic, and
// its count in the scene shows later whether screens were dropped. Two tests add it under the
// address Screens/Panel.
const char* kScreen = R"({"name": "Screen", "components": [
    {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"}, {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}]})";

// The targets of A's Out mix two siblings with Parent, and Parent stands in the middle of the
// list. That position matters: it shows that the block's own exit is held back until the siblings
// after it have been entered too.
TEST(HSMRouting, ExitToTwoChildrenAndParentExitsThemWithTheBlock) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Split", "entry": "In"}]}],
        "states": [
          {"name": "Split", "inline": {
              "entryPoints": ["In"], "exitPoints": ["Done"],
              "entryConnections": [{"point": "In", "targets": [{"state": "A", "entry": "In"}]}],
              "states": [
                {"name": "A", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [
                    {"state": "B", "entry": "In"}, {"state": "Parent", "entry": "Done"}, {"state": "C", "entry": "In"}]},
                    {"point": "Alt", "targets": [{"state": "A", "entry": "In"}]}]},
                {"name": "B", "class": "HsmTests.Probe"},
                {"name": "C", "class": "HsmTests.Probe"}]},
           "exits": [{"point": "Done", "targets": [{"state": "Next", "entry": "In"}]}]},
          {"name": "Next", "class": "HsmTests.Probe"}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  // Entry runs from the outside in. Start on Root is connected to Split's In, and Split's In is
  // connected to A's In, so one call to Start gives three lines with the outer block first.
  EXPECT_EQ(h.TraceText(), "enter Root (Start)\nenter Root/Split (In)\nenter Root/Split/A (In)\n");

  // Back to the same child: exited, then entered again.
  h.ClearTrace();
  // Alt leads from A back to A. The exit has to come first in the trace: entering a child that is
  // already active without leaving it is what a signal does, as the next test shows.
  ASSERT_TRUE(h.RequestExit("Root/Split/A", "Alt"));
  EXPECT_EQ(h.TraceText(), "exit Root/Split/A (Alt)\nenter Root/Split/A (In)\n");

  // Ordinary targets first, in authored order, then the block's own exit takes them all down.
  h.ClearTrace();
  ASSERT_TRUE(h.RequestExit("Root/Split/A", "Out"));
  // Authored order is B, Parent, C, yet C is entered before Split starts to leave. B and C leave
  // without a point in brackets because the block takes them down and they asked for no exit
  // themselves. Done is then routed by Split's own exits in Root, which lead to Next.
  EXPECT_EQ(h.TraceText(),
            "exit Root/Split/A (Out)\n"
            "enter Root/Split/B (In)\n"
            "enter Root/Split/C (In)\n"
            "exit Root/Split/B\n"
            "exit Root/Split/C\n"
            "exit Root/Split (Done)\n"
            "enter Root/Next (In)\n");
  // The block object can still be found after it was left, since it is not marked to unload. What
  // has to be empty is its list of active children, including B and C, which were entered during
  // the very exit that ended the block.
  EXPECT_TRUE(h.FindBlock("Root/Split")->ActiveChildNames().empty());

  // A child that is no longer active asks again: ignored.
  h.ClearTrace();
  // The call still returns true although A was left earlier and nothing happens. The result
  // therefore does not tell whether a state was left; only the empty trace does.
  EXPECT_TRUE(h.RequestExit("Root/Split/A", "Out"));
  EXPECT_EQ(h.TraceText(), "");
}

// A signal is routed like an exit, to siblings and through Parent to the enclosing block, but the
// state that raises it stays active. The test checks both levels, the signal inside S and the one
// S passes on to Root.
TEST(HSMRouting, SignalsGoToParentAndToActiveChildrenWithoutExits) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "S", "entry": "In"}]}],
        "states": [
          {"name": "S", "inline": {
              "entryPoints": ["In"], "signalPoints": ["Ping"],
              "entryConnections": [{"point": "In", "targets": [{"state": "A", "entry": "In"}, {"state": "B", "entry": "In"}]}],
              "states": [
                {"name": "A", "class": "HsmTests.Probe",
                 "signals": [{"point": "Sig", "targets": [{"state": "B", "entry": "In"}, {"state": "Parent", "entry": "Ping"}]}]},
                {"name": "B", "class": "HsmTests.Probe"}]},
           "signals": [{"point": "Ping", "targets": [{"state": "Other", "entry": "In"}]}]},
          {"name": "Other", "class": "HsmTests.Probe"}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  h.ClearTrace();
  ASSERT_TRUE(h.InvokeSignal("Root/S/A", "Sig"));
  // B is already active when Sig reaches it, so it gets a second enter line with no exit before
  // it. Parent turns Sig into S's own signal Ping, and Root routes that on to Other.
  EXPECT_EQ(h.TraceText(),
            "signal Root/S/A (Sig)\n"
            "enter Root/S/B (In)\n"
            "signal Root/S (Ping)\n"
            "enter Root/Other (In)\n");
  // B was entered twice but is listed once, in the place it took at its first entry. In Root, S
  // and Other are now active side by side, since a signal takes nothing down.
  EXPECT_EQ(h.FindBlock("Root/S")->ActiveChildNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(h.FindBlock("Root")->ActiveChildNames(), (std::vector<std::string>{"S", "Other"}));
}

// The graph is a loop so that the same block can be entered twice: Gate's Out opens Panel, C's Out
// closes it through Parent, and Close leads back to Gate. Each lap must build the inside of Panel
// and its screen anew.
TEST(HSMRouting, DeferredBlockWithUnloadGetsFreshChildrenAndScreenEachEntry) {
  Machine m({{"Screens/Panel", kScreen}, {"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Gate", "entry": "In"}]}],
        "states": [
          {"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Panel", "entry": "Open"}]}]},
          {"name": "Panel", "inline": {
              "entryPoints": ["Open"], "exitPoints": ["Close"], "deferredLoading": true, "unloadOnExit": true,
              "screen": "Screens/Panel",
              "entryConnections": [{"point": "Open", "targets": [{"state": "C", "entry": "In"}]}],
              "states": [{"name": "C", "class": "HsmTests.Probe",
                          "exits": [{"point": "Out", "targets": [{"state": "Parent", "entry": "Close"}]}]}]},
           "exits": [{"point": "Close", "targets": [{"state": "Gate", "entry": "In"}]}]}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  // Usable as a target before its inside exists.
  EXPECT_EQ(h.FindState("Root/Panel/C"), nullptr);
  // The block itself exists from the start, which is why FindBlock can be dereferenced here. Only
  // its children and its screen wait for the first entry.
  EXPECT_EQ(h.FindBlock("Root/Panel")->ScreenLogic(), nullptr);

  std::vector<int> serials;
  std::vector<std::uint64_t> screens;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
    // Child and screen are looked up again in each round because the exit at the end of a round
    // drops both. A pointer kept from the first round must not be used in the second.
    auto* child = dynamic_cast<Probe*>(h.FindState("Root/Panel/C"));
    auto* screen = h.FindBlock("Root/Panel")->ScreenLogic();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->Active());
    EXPECT_TRUE(screen->GetGameObject().ActiveSelf());
    // Identity is kept as numbers rather than addresses. The objects are gone by the time the
    // rounds are compared, and a new object may be given the address of a freed one.
    serials.push_back(child->Serial());
    screens.push_back(screen->InstanceId());
    ASSERT_TRUE(h.RequestExit("Root/Panel/C", "Out"));
    // The block lets go of its screen during the exit itself, before any frame has run. The search
    // through the scene comes after the loop, when a tick has followed the last exit.
    EXPECT_EQ(h.FindBlock("Root/Panel")->ScreenLogic(), nullptr);
    h.Tick();
  }
  EXPECT_NE(serials[0], serials[1]);
  EXPECT_NE(screens[0], screens[1]);
  // The dropped screens are gone from the scene.
  EXPECT_EQ(h.World().FindObjectsOfType<StateHandlers::EngineStateBinding>(true).size(), 0u);
}

// Panel is not deferred here, so its screen exists as soon as the machine starts and is merely
// inactive. That lets the test call OnExitState on the same screen before and after the block is
// entered.
TEST(HSMRouting, ScreenIsHiddenUntilEnteredAndIgnoresExitsWhileInactive) {
  Machine m({{"Screens/Panel", kScreen}, {"Root", R"({
        "entryPoints": ["Start"], "exitPoints": ["Quit"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Gate", "entry": "In"}]}],
        "states": [
          {"name": "Gate", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Panel", "entry": "Open"}]}]},
          {"name": "Panel", "inline": {"entryPoints": ["Open"], "exitPoints": ["Close"], "screen": "Screens/Panel"},
           "exits": [{"point": "Close", "targets": [{"state": "Parent", "entry": "Quit"}]}]}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  auto* screen = h.FindBlock("Root/Panel")->ScreenLogic();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->GetGameObject().ActiveSelf());
  h.ClearTrace();
  // Close is a valid exit of Panel, so the empty trace comes from the block not being entered and
  // not from an unknown name. The unknown name is tried separately, once the block is active.
  screen->OnExitState("Close");
  EXPECT_EQ(h.TraceText(), "");

  ASSERT_TRUE(h.RequestExit("Root/Gate", "Out"));
  EXPECT_TRUE(screen->GetGameObject().ActiveSelf());
  h.ClearTrace();
  // An exit name the block does not have must leave the state as it was. The Close call that
  // follows depends on this, because it can only produce its trace if Panel is still entered.
  screen->OnExitState("NoSuchExit");
  EXPECT_EQ(h.TraceText(), "");
  // The screen asks for its block's own exit; the root's exit ends the machine.
  screen->OnExitState("Close");
  // Close is mapped by Panel's exits to Parent with Quit, so Root leaves right after Panel, the
  // inner block first. No block encloses Root to route Quit any further, so the request shows up
  // in the log instead.
  EXPECT_EQ(h.TraceText(), "exit Root/Panel (Close)\nexit Root (Quit)\n");
  EXPECT_FALSE(screen->GetGameObject().ActiveSelf());
  EXPECT_TRUE(AnyContains(h.Logs(), "info: State machine root state requested exit (Quit)'Quit'"));
}

// One graph holds five different naming errors next to valid connections. Start has to report all
// five and still leave a machine that runs, so a single wrong name does not cost the author the
// whole graph.
TEST(HSMRouting, BadNamesAreLoggedAndSkipped) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Ghost", "entry": "In"}, {"state": "A", "entry": "Nope"},
                                                            {"state": "A", "entry": "In"}]},
                             {"point": "Typo", "targets": [{"state": "A", "entry": "In"}]}],
        "states": [
          {"name": "A", "class": "HsmTests.Probe",
           "exits": [{"point": "Missing", "targets": [{"state": "B", "entry": "In"}]},
                     {"point": "Out", "targets": [{"state": "B", "entry": "In"}]}],
           "signals": [{"point": "Quiet", "targets": []}]},
          {"name": "B", "class": "HsmTests.Probe"}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  const auto& logs = h.Logs();
  // Each message stands for another kind of error: a target state that does not exist, an entry
  // that A lacks, a connection for a point the block does not declare, and an exit and a signal
  // that A lacks. Quiet is reported even though its target list is empty. The fragments are
  // compared to the character, punctuation included.
  EXPECT_TRUE(AnyContains(logs, "error: MissingStateTransition target state: Ghost"));
  EXPECT_TRUE(AnyContains(logs, "error: MissingStateTransition entry point: (state:A, entryPointNope)"));
  EXPECT_TRUE(AnyContains(logs, "error: Missing entry point connection point:Typo)"));
  EXPECT_TRUE(AnyContains(logs, "error: Missing exit point (state:A, point:Missing)"));
  EXPECT_TRUE(AnyContains(logs, "error: Missing signal point (state:A, point:Quiet)"));
  // The rest of the graph works.
  h.ClearTrace();
  // A can only be active because the third target of Start was followed after the first two had
  // failed. Bad targets are skipped one by one and do not end the list they stand in.
  ASSERT_TRUE(h.RequestExit("Root/A", "Out"));
  EXPECT_EQ(h.TraceText(), "exit Root/A (Out)\nenter Root/B (In)\n");
  // An exit without a transition leaves the child and enters nothing.
  h.ClearTrace();
  // B has no exits in the graph, but Alt is a point its class offers. The request is honoured and
  // B leaves, although there is nowhere to go.
  ASSERT_TRUE(h.RequestExit("Root/B", "Alt"));
  EXPECT_EQ(h.TraceText(), "exit Root/B (Alt)\n");
}

// A Connector leaves through Out while it is still being entered. Ping and Pong point at each
// other, so without detection the routing started by Start would have no end.
TEST(HSMRouting, CycleOfImmediateExitsIsAnErrorNamingTheStates) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Ping", "entry": "In"}]}],
        "states": [
          {"name": "Ping", "asset": "Kelvora.HSM.CommonStates.Connector", "exits": [{"point": "Out", "targets": [{"state": "Pong", "entry": "In"}]}]},
          {"name": "Pong", "asset": "Kelvora.HSM.CommonStates.Connector", "exits": [{"point": "Out", "targets": [{"state": "Ping", "entry": "In"}]}]}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  EXPECT_TRUE(AnyContains(h.Logs(), "Cycle of states that exit during their own entry: Root/"));
  // Both rotations of the loop are accepted, so the test does not depend on which of the two
  // states the report begins with. In both, the first name is repeated at the end to close the
  // circle.
  EXPECT_TRUE(AnyContains(h.Logs(), "Root/Ping -> Root/Pong -> Root/Ping") ||
              AnyContains(h.Logs(), "Root/Pong -> Root/Ping -> Root/Pong"));
  // Entering Root gives one line, and one enter and one exit for both connectors give four more,
  // five in all. A second lap would bring the trace to nine, so the bound of 8 leaves some slack
  // but rejects a full repeat.
  EXPECT_LE(h.Trace().size(), 8u) << "found at the first repeat";
}

// A chain without repeats is no cycle however long it is, and routing it takes no stack per
// state: the old depth guard refused 100 connectors, and a synchronous walk of thousands
// overflowed the stack.
TEST(HSMRouting, LongAcyclicChainOfImmediateExitsReachesItsEnd) {
  for (int length : {100, 5000}) {
    SCOPED_TRACE(length);
    std::string states;
    for (int i = 0; i < length; ++i) {
      // The states form a single line. With length 100, C0 leads to C1 and so on up to C99, whose
      // successor is End, the only state that does not leave by itself.
      const std::string next = i + 1 < length ? "C" + std::to_string(i + 1) : "End";
      // Each piece ends with a comma. The list stays valid JSON because End is appended after the
      // loop without one.
      states +=
          R"({"name": "C)" + std::to_string(i) +
          R"(", "asset": "Kelvora.HSM.CommonStates.Connector", "exits": [{"point": "Out", "targets": [{"state": ")" +
          next + R"(", "entry": "In"}]}]},)";
    }
    // The joined text is a temporary that lives until the end of this declaration. Its c_str() is
    // valid while the constructor adds the file, but the pointer must not be kept beyond that.
    Machine m({{"Root", (R"({"entryPoints": ["Start"],
            "entryConnections": [{"point": "Start", "targets": [{"state": "C0", "entry": "In"}]}],
            "states": [)" +
                         states + R"({"name": "End", "class": "HsmTests.Probe"}]})")
                            .c_str()}});
    HSMHarness& h = m.harness;
    h.Start("Root", "Start");
    EXPECT_FALSE(AnyContains(h.Logs(), "Cycle")) << (h.Logs().empty() ? "" : h.Logs()[0]);
    EXPECT_EQ(h.FindBlock("Root")->ActiveChildNames(), (std::vector<std::string>{"End"}));
    // Root and End add one enter line each, and each connector adds an enter and an exit: 202
    // lines for 100 connectors and 10002 for 5000. It is an ASSERT because the lines after it
    // index into the trace.
    ASSERT_EQ(h.Trace().size(), 2u + 2u * static_cast<std::size_t>(length));
    EXPECT_EQ(h.Trace()[1], "enter Root/C0 (In)");
    EXPECT_EQ(h.Trace()[2], "exit Root/C0 (Out)");
    EXPECT_EQ(h.Trace().back(), "enter Root/End (In)");
  }
}

// The chain crosses blocks: a connector leaving a block through its own exit during the block's
// entry, and the enclosing block routing on, is still one chain that may repeat nothing.
TEST(HSMRouting, CycleThroughABlockExitIsFoundWhereTheBlockRepeats) {
  // One lap runs from Box into Pass, out through Parent as Box's Out, on to Back and into Box
  // again. Pass is left for good within the lap, yet the routing that its exit started is still
  // the one that began with entering Box.
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Box", "entry": "In"}]}],
        "states": [
          {"name": "Box", "inline": {"entryPoints": ["In"], "exitPoints": ["Out"],
              "entryConnections": [{"point": "In", "targets": [{"state": "Pass", "entry": "In"}]}],
              "states": [{"name": "Pass", "asset": "Kelvora.HSM.CommonStates.Connector", "exits": [{"point": "Out", "targets": [{"state": "Parent", "entry": "Out"}]}]}]},
           "exits": [{"point": "Out", "targets": [{"state": "Back", "entry": "In"}]}]},
          {"name": "Back", "asset": "Kelvora.HSM.CommonStates.Connector", "exits": [{"point": "Out", "targets": [{"state": "Box", "entry": "In"}]}]}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  // The report names the states at the level where the repeat happens, so Pass inside Box does not
  // appear in it.
  EXPECT_TRUE(AnyContains(
      h.Logs(), "Cycle of states that exit during their own entry: Root/Box -> Root/Back -> Root/Box"))
      << (h.Logs().empty() ? "" : h.Logs()[0]);
  // A lap writes six lines, an enter and an exit for Box, Pass and Back. With Root's line, one lap
  // makes 7, two make 13 and three make 19, so the bound stops a loop that keeps running.
  EXPECT_LE(h.Trace().size(), 16u);
}

// Box's exit leads back to Box itself, so the trace shows a complete teardown next to a complete
// new entry. If any part were entered before the old inside was gone, the lines would interleave.
TEST(HSMRouting, BlockExitTakenFromInsideLeavesEverythingInsideFirst) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Box", "entry": "In"}]}],
        "states": [
          {"name": "Box", "inline": {"entryPoints": ["In"], "exitPoints": ["Out"],
              "entryConnections": [{"point": "In", "targets": [{"state": "A", "entry": "In"}, {"state": "B", "entry": "In"}]}],
              "states": [{"name": "A", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Parent", "entry": "Out"}]}]},
                         {"name": "B", "class": "HsmTests.Probe"}]},
           "exits": [{"point": "Out", "targets": [{"state": "Box", "entry": "In"}]}]}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  h.ClearTrace();
  ASSERT_TRUE(h.RequestExit("Root/Box/A", "Out"));
  // A asked for the exit and is logged with its point, while B is taken down by the block and has
  // none. Both leave before Box does, and the new entry goes through In and reaches A and B in
  // authored order.
  EXPECT_EQ(h.TraceText(),
            "exit Root/Box/A (Out)\n"
            "exit Root/Box/B\n"
            "exit Root/Box (Out)\n"
            "enter Root/Box (In)\n"
            "enter Root/Box/A (In)\n"
            "enter Root/Box/B (In)\n");
}

// A raises a signal from its own exit hook, at a moment when Box is already taking its children
// down. The signal enters C, so the set of active children grows during the teardown and must
// still end up empty.
TEST(HSMRouting, ExitHookThatRoutesAgainIsExitedOnceAndLeavesNothingEntered) {
  Machine m({{"Root", R"({
        "entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Box", "entry": "In"}]}],
        "states": [
          {"name": "Box", "inline": {"entryPoints": ["In"], "exitPoints": ["Done"],
              "entryConnections": [{"point": "In", "targets": [{"state": "A", "entry": "In"}, {"state": "B", "entry": "In"}]}],
              "states": [
                {"name": "A", "class": "HsmTests.SignalOnExit", "signals": [{"point": "Sig", "targets": [{"state": "C", "entry": "In"}]}]},
                {"name": "B", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": [{"state": "Parent", "entry": "Done"}]}]},
                {"name": "C", "class": "HsmTests.Probe"}]}}]})"}});
  HSMHarness& h = m.harness;
  h.Start("Root", "Start");
  h.ClearTrace();
  ASSERT_TRUE(h.RequestExit("Root/Box/B", "Out"));
  // The signal line precedes A's exit line, so the hook runs before the exit is recorded. A is
  // still logged as left just once, and C, which arrived late, is taken down as well before Box
  // leaves. Root has no route for Done, so nothing follows.
  EXPECT_EQ(h.TraceText(),
            "exit Root/Box/B (Out)\n"
            "signal Root/Box/A (Sig)\n"
            "enter Root/Box/C (In)\n"
            "exit Root/Box/A\n"
            "exit Root/Box/C\n"
            "exit Root/Box (Done)\n");
  EXPECT_TRUE(h.FindBlock("Root/Box")->ActiveChildNames().empty());
}

// This is a concrete class state like the probes, with nothing in the class itself to keep it out
// of the name map. What excludes it is the name of the module that the test registers it in.
class IgnoredState : public StateHandlers::HSMClassState {
 public:
  // The registered name shares its HsmTests prefix with Probe, which the map does contain. Its
  // absence can therefore not be blamed on the class name.
  static void Reflect(Zr::ClassBuilder<IgnoredState>& c) {
    c.Name("HsmTests.IgnoredState").Base<StateHandlers::HSMClassState>();
  }
};

TEST(HSMRegistration, NameMapHoldsOnlyConcreteCodeStates) {
  // The module name begins with KVAC, one of the ignored prefixes checked below. TestModule is
  // listed as a dependency, so the harness reaches it through this module as well as directly.
  const Zr::Module& ignored = Zr::Registry::Instance().DefineModule(
      "KVAC.HsmTests", {&TestModule()}, [](Zr::ModuleBuilder& b) { b.Class<IgnoredState>(); });
  // Sixteen prefixes, ending with the two libraries of our own.
  const auto& prefixes = Extension::IgnoreAssemblies();
  ASSERT_EQ(prefixes.size(), 16u);
  EXPECT_EQ(prefixes[14], "KVAC");
  EXPECT_EQ(prefixes[15], "SecureMemory");
  // The library is reachable three ways and is still scanned once.
  HSMHarness h({&TestModule(), &ignored});
  const auto& map = StaticReferences::StateBlockNameToTypeMap();
  for (const char* name :
       {"HsmTests.Probe", "Kelvora.HSM.CommonStates.HSMWait", "Kelvora.HSM.CommonStates.HSMSetActive"})
    EXPECT_TRUE(map.count(name)) << name;
  // These names fall out for different reasons: some are states made through "asset" instead of
  // "class", some are bases, and some are components and no states at all. IgnoredState is the one
  // that is left out because of its module.
  for (const char* name :
       {"Kelvora.HSM.HSMStateBlock", "Kelvora.HSM.CommonStates.Connector",
        "Kelvora.HSM.StateHandlers.HSMClassState", "Kelvora.HSM.StateHandlers.EngineStateBinding",
        "Kelvora.HSM.StateHandlers.HSMRunner", "HsmTests.EventSink", "HsmTests.IgnoredState"})
    EXPECT_FALSE(map.count(name)) << name;

  // Each use is a new container instance.
  StateActivators::ClassStateActivator activator;
  activator.m_typeName = "HsmTests.Probe";
  // Both returned pointers stay alive until the comparison is done, so the second instance cannot
  // land on the address of the first. Different pointers thus really mean two objects.
  EXPECT_NE(activator.Instantiate(h.Provider()), activator.Instantiate(h.Provider()));
  // A name nobody registered and registered types that are no class states fail in the same way,
  // with the same message. Reaching ADD_FAILURE means that no exception was thrown.
  for (const char* bad : {"Nope", "Kelvora.HSM.StateHandlers.HSMRunner", "HsmTests.EventSink"}) {
    activator.m_typeName = bad;
    try {
      activator.Instantiate(h.Provider());
      ADD_FAILURE() << bad;
    } catch (const Zr::Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Failed to get type for type name '") + bad + "'");
    }
  }
}

TEST(HSMRegistration, LeafPointsKeepPresetObjects) {
  HSMHarness h({&TestModule()});
  PresetProbe state;
  // The address is taken before Initialize runs, because the test is about identity. Initialize
  // has to publish the object already stored in the field under "In" and must not put a new one in
  // its place.
  IEntryPoint* preset = state.m_in.get();
  StateHandlers::HSMSimpleStateBinding binding;
  const ITransitionPointsMap* points = state.Initialize(binding, nullptr, "");
  ASSERT_EQ(points->EntryPoints().count("In"), 1u);
  EXPECT_EQ(points->EntryPoints().at("In"), preset);
}

// Every case must end in a FormatException whose text contains the given fragment. Several
// fragments include the block name T, the state or the screen, since that is how an author finds
// the place in the graph.
TEST(HSMGraphFiles, MalformedFilesAreRejectedWithTheBlockNamed) {
  HSMHarness h({&TestModule()});
  h.AddText("Self", R"({"states": [{"name": "Again", "block": "Self"}]})");
  // The last case has a null text because its JSON is generated further down. The array is not
  // const for that reason, and the pointer must be set before the loop that builds strings from
  // it.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"states": [{"name": "A", "class": "HsmTests.Probe", "exits": [{"point": "Out", "targets": []}, {"point": "Out"}]}]})",
       "State block 'T': two transitions for point 'Out' of state 'A'"},
      {R"({"entryPoints": ["In"], "entryConnections": [{"point": "In"}, {"point": "In"}]})",
       "State block 'T': two transitions for point 'In' of the block's entry points"},
      {R"({"states": [{"name": "A", "class": "HsmTests.Probe", "signals": [{"point": "Sig"}, {"point": "Sig"}]}]})",
       "two transitions for point 'Sig' of state 'A'"},
      {R"({"states": [{"name": "A", "asset": "Kelvora.HSM.StateHandlers.HSMRunner"}]})",
       "'Kelvora.HSM.StateHandlers.HSMRunner' is not an asset state class"},
      {R"({"states": [{"name": "A", "asset": "Kelvora.HSM.HSMStateBlock"}]})", "is not an asset state class"},
      {R"({"states": [{"name": "A", "class": "X", "asset": "Y"}]})", "needs exactly one of"},
      {R"({"states": [{"name": "A", "block": "Self"}]})", "includes itself: Self -> Self"},
      {R"({"stats": []})", "unknown member \"stats\""},
      {R"({"screen": "NoSuchTemplate"})", "screen 'NoSuchTemplate'"},
      {R"({"states": [{"name": "R", "asset": "Kelvora.HSM.CommonStates.HSMEntryRouter", "fields": {"m_connectionsMap": 5}}]})",
       "state 'R'"},
      {R"({"states": [)", "malformed JSON"},
      {R"({"screen": "BadScreen"})", "screen 'BadScreen'"},
      {nullptr, "blocks are nested deeper than 64 levels"},
  };
  // This file exists but has a number where the name belongs, whereas no text is added for
  // NoSuchTemplate. Both cases must report the screen's address.
  h.AddText("BadScreen", R"({"name": 5})");
  // Inline blocks nested far past the limit.
  std::string deep;
  // Each opening piece stops right after "inline":, so the next piece or the final {} becomes its
  // value, and an equal number of closing pieces follows. The text is well-formed JSON, which
  // leaves the depth of 3000 as the only ground for refusal.
  for (int i = 0; i < 3000; ++i) deep += R"({"states": [{"name": "S", "inline": )";
  deep += "{}";
  for (int i = 0; i < 3000; ++i) deep += "}]}";
  // The case borrows the buffer of deep, so that string must not be changed or go out of scope
  // until the cases have run.
  for (auto& c : cases)
    if (!c.text) c.text = deep.c_str();
  for (const auto& c : cases) {
    // The label is cut to 100 characters because the generated case runs to many thousands; substr
    // simply returns the whole text when it is shorter.
    SCOPED_TRACE(std::string(c.text).substr(0, 100));
    HSMGraphLoader loader(h.World().Assets());
    try {
      loader.ParseBlock(c.text, "T");
      ADD_FAILURE() << "accepted";
    } catch (const Zr::FormatException& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

TEST(HSMGraphFiles, NestingUpToTheLimitLoads) {
  HSMHarness h({&TestModule()});
  std::string deep;
  // Counting starts at 1 because the innermost {} is a block too. With a limit of 64, 63 wrappers
  // and that block make exactly 64 levels, the deepest nesting that must still load.
  for (int i = 1; i < HSMGraphLoader::MaxNesting; ++i) deep += R"({"states": [{"name": "S", "inline": )";
  deep += "{}";
  for (int i = 1; i < HSMGraphLoader::MaxNesting; ++i) deep += "}]}";
  HSMGraphLoader loader(h.World().Assets());
  EXPECT_NE(loader.ParseBlock(deep, "T"), nullptr);
  EXPECT_NE(loader.ParseBlock(deep, "T"), nullptr) << "the depth is counted per parse";
}

TEST(HSMGraphFiles, JsonInstanceDataAndAssetFieldsReachEachClone) {
  HSMHarness h({&TestModule()});
  HSMGraphLoader loader(h.World().Assets());
  auto block = loader.ParseBlock(R"({"states": [
        {"name": "W", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": 2.5},
        {"name": "R", "asset": "Kelvora.HSM.CommonStates.HSMEntryRouter",
         "fields": {"m_connectionsMap": [{"m_entry": "A", "m_exit": "A out"}]}}]})",
                                 "T");
  // The graph gives the number 2.5, but the definition keeps it as text. A state receives its data
  // as a string whether the author wrote a JSON number or a quoted one.
  EXPECT_EQ(block->m_stateDefinitions[0].m_instanceData, "2.5");
  // The same activator is used twice and the second result is inspected. This shows that the
  // authored fields are applied to each instance and are not used up by the first.
  auto first = std::dynamic_pointer_cast<CommonStates::HSMEntryRouter>(
      block->m_stateDefinitions[1].m_activator->Instantiate(h.Provider()));
  auto second = std::dynamic_pointer_cast<CommonStates::HSMEntryRouter>(
      block->m_stateDefinitions[1].m_activator->Instantiate(h.Provider()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  ASSERT_EQ(second->m_connectionsMap.size(), 1u);
  EXPECT_EQ(second->m_connectionsMap[0].m_exit, "A out");
}

}  // namespace

namespace {

// Which container made a state: each harness registers its own.
struct WhichProvider {
  std::string Name;
  static void Reflect(Zr::ClassBuilder<WhichProvider>& c) { c.Name("HsmTests.WhichProvider"); }
};

class ProviderProbe final : public StateHandlers::HSMClassState {
 public:
  // Recording happens in the constructor, so an entry in Seen shows which container supplied the
  // argument when the state was made. The list is static and shared by all harnesses, and its
  // order is the order of construction.
  explicit ProviderProbe(std::shared_ptr<WhichProvider> which) { Seen.push_back(which->Name); }
  static inline std::vector<std::string> Seen;
  static void Reflect(Zr::ClassBuilder<ProviderProbe>& c) {
    // The declared constructor tells the container which service to resolve. Without it the state
    // could not be given the WhichProvider of its world.
    c.Name("HsmTests.ProviderProbe")
        .Base<StateHandlers::HSMClassState>()
        .Constructor<std::shared_ptr<WhichProvider>>();
  }
};

const Zr::Module& ProviderModule() {
  return Zr::Registry::Instance().DefineModule(
      "HsmTests.Providers", {&TestModule()},
      [](Zr::ModuleBuilder& b) { b.Class<WhichProvider>().Class<ProviderProbe>(); });
}

// The name is captured by value twice, once by the returned function and once by the factory
// inside it. Both can run after Registering has returned, when its parameter no longer exists.
HSMHarness::Configure Registering(std::string name) {
  return [name](Kelvora::DependencyInjection::Abstractions::IServiceCollection& services) {
    services.AddSingleton<WhichProvider>(
        [name](auto&) { return std::make_shared<WhichProvider>(WhichProvider{name}); });
  };
}

}  // namespace

// Each world's state machines make their states from the provider UseHSM gave that world, also
// while another world has a provider of its own.
TEST(HSMRegistration, StatesComeFromTheProviderOfTheirOwnWorld) {
  // Seen outlives a single run of the test, so it is emptied first; otherwise a repeated run in
  // the same process would find the old names in front of its own.
  ProviderProbe::Seen.clear();
  // Both harnesses exist before either machine starts. If the provider were shared by the whole
  // process, the later registration would win and the result would be "second" twice.
  HSMHarness first({&ProviderModule()}, Registering("first"));
  HSMHarness second({&ProviderModule()}, Registering("second"));
  const char* graph = R"({"entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Probe", "entry": "Entry"}]}],
        "states": [{"name": "Probe", "class": "HsmTests.ProviderProbe"}]})";
  first.AddText("Root", graph);
  second.AddText("Root", graph);
  first.Start("Root", "Start");
  second.Start("Root", "Start");
  EXPECT_EQ(ProviderProbe::Seen, (std::vector<std::string>{"first", "second"}));
}
