/*
 * Tests the graph linter and the script runner on fixture folders and on graphs given as text. The
 * Lint helper points the harness at a folder and then runs a new linter over the graphs found
 * there, while the runner test compares the full trace of a scripted run. Both read the same
 * "good" fixtures.
 */
#include <gtest/gtest.h>

#include "Engine/World.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "Kelvora/HSM/Tools/HSMLint.h"

namespace {

using Kelvora::HSM::Testing::HSMHarness;
using Kelvora::HSM::Tools::HSMLint;

// Relative to the working directory, so the tests have to be started from a directory where this
// path leads to the fixtures.
const std::string kFixtures = "../../libs/hsm/tests/fixtures";

std::vector<std::string> Lint(HSMHarness& harness, const std::string& folder) {
  harness.SetContentRoot(folder);
  HSMLint lint(harness.World().Assets());
  for (const auto& address : HSMLint::FindGraphs(folder)) lint.LintAddress(address);
  return lint.Issues();
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(HSMLintTool, FlagsDanglingNamesUnknownClassesAndCycles) {
  HSMHarness harness;
  auto issues = Lint(harness, kFixtures + "/broken");
  EXPECT_TRUE(AnyContains(
      issues, "Block 'Broken.hsm': exit 'Out' of state 'Pong' leads to the missing state 'Nowhere'"));
  EXPECT_TRUE(AnyContains(issues, "state 'Stray' names the unknown class 'Game.DoesNotExist'"));
  // The chain begins with Ping because FindCycles takes its starts in sorted order, and Ping sorts
  // before Pong.
  EXPECT_TRUE(AnyContains(
      issues, "cycle of states that exit during their own entry: Ping (In) -> Pong (In) -> Ping (In)"));
}

TEST(HSMLintTool, RealFixturesAndLoadErrors) {
  HSMHarness harness;
  EXPECT_EQ(Lint(harness, kFixtures + "/good"), std::vector<std::string>{});

  HSMLint lint(harness.World().Assets());
  // LintBlock has no such check: the repeated 'Out' makes the load fail, and LintAddress turns the
  // exception's text into the issue.
  harness.AddText("Dup", R"({"states": [{"name": "A", "asset": "Kelvora.HSM.CommonStates.Connector",
        "exits": [{"point": "Out", "targets": []}, {"point": "Out", "targets": []}]}]})");
  // One graph gives two issues: 'Typo' is not among the entry points, and 'X' is neither an exit
  // nor a signal of the block.
  harness.AddText(
      "Wrong",
      R"({"entryPoints": ["In"], "entryConnections": [{"point": "Typo", "targets": [{"state": "Parent", "entry": "X"}]}]})");
  lint.LintAddress("Dup");
  lint.LintAddress("Wrong");
  lint.LintAddress("Missing/Address");
  EXPECT_TRUE(AnyContains(lint.Issues(), "two transitions for point 'Out' of state 'A'"));
  EXPECT_TRUE(AnyContains(lint.Issues(), "entry connection of the missing entry point 'Typo'"));
  EXPECT_TRUE(AnyContains(lint.Issues(), "leads to 'Parent' point 'X'"));
  EXPECT_TRUE(AnyContains(lint.Issues(), "Block 'Missing/Address'"));
}

TEST(HSMRunnerTool, ScriptDrivesTheFixtureGraph) {
  HSMHarness harness;
  harness.SetContentRoot(kFixtures + "/good");
  std::string error;
  // A failed script would leave a trace not worth comparing, hence ASSERT.
  ASSERT_TRUE(
      harness.RunScript("start flows/Menu.hsm Start\n"
                        "click PlayButton   # leaves the listener\n"
                        "wait 0.6\n",
                        error))
      << error;
  // The wait has to outlast Pause, whose exit is what lets Root leave through Quit.
  EXPECT_EQ(harness.TraceText(),
            "enter Root (Start)\n"
            "enter Root/ShowBanner (Set Active)\n"
            "exit Root/ShowBanner (Exit)\n"
            "enter Root/Listen (StartListening)\n"
            "exit Root/Listen (OnButtonClicked)\n"
            "enter Root/Pause (Wait)\n"
            "exit Root/Pause (Exit)\n"
            "exit Root (Quit)\n");
  EXPECT_FALSE(harness.RunScript("click Nobody", error));
  EXPECT_NE(error.find("no button binder 'Nobody'"), std::string::npos);
  EXPECT_FALSE(harness.RunScript("fly away", error));
}

}  // namespace
