// The screen test helper, and a click reaching a state through a binder's button.
#include <Engine/UI/Selectable.h>
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using ZibbleRaiders::UI::Testing::ScreenTester;

// The label's text does not take raycasts, so a pointer at Ok reaches Ok's own image. Veil is the
// last child and stretches over the whole dialog, but starts inactive and so blocks nothing until
// a test turns it on.
const char* kDialog =
    R"({"name": "Dialog", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
  "children": [
    {"name": "Title", "rectTransform": {"anchoredPosition": [0, 300], "sizeDelta": [600, 80]},
     "components": [{"type": "Engine.UI.Text", "fields": {"m_text": "Leave the match?", "m_fontSize": 40}}]},
    {"name": "Ok", "rectTransform": {"anchoredPosition": [-150, 0], "sizeDelta": [200, 80]},
     "components": [{"type": "Engine.UI.Image"}, {"type": "Engine.UI.Button"}],
     "children": [{"name": "Label", "rectTransform": {}, "components": [{"type": "Engine.UI.Text", "fields": {"m_text": "Yes", "m_raycastTarget": false}}]}]},
    {"name": "Cancel", "rectTransform": {"anchoredPosition": [150, 0], "sizeDelta": [200, 80]},
     "components": [{"type": "Engine.UI.Image"}, {"type": "Engine.UI.Button"}]},
    {"name": "Veil", "active": false, "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
     "components": [{"type": "Engine.UI.Image"}]}]})";

TEST(ScreenTester, FindsClicksAndReadsElements) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Dialog", kDialog);
  EXPECT_EQ(screen.ReadText("Screen/Dialog/Title"), "Leave the match?");
  EXPECT_EQ(screen.ReadText("Screen/Dialog/Ok"), "Yes");     // the text below the element
  EXPECT_NE(screen.TryFind("Screen/Dialog/Veil"), nullptr);  // inactive, still found
  EXPECT_EQ(screen.TryFind("Screen/Dialog/Nope"), nullptr);

  // One counter for each button, so that a click landing on the wrong button shows up as well as a
  // click that is lost.
  int ok = 0, cancel = 0;
  UITests::Get<Zr::Engine::UI::Button>(screen, "Screen/Dialog/Ok").OnClick() += [&] { ++ok; };
  UITests::Get<Zr::Engine::UI::Button>(screen, "Screen/Dialog/Cancel").OnClick() += [&] { ++cancel; };
  EXPECT_TRUE(screen.Click("Screen/Dialog/Ok"));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(cancel, 0);
  // A missing path gives a false result, so a test can check for it without a crash.
  EXPECT_FALSE(screen.Click("Screen/Dialog/Nope"));
  EXPECT_FALSE(screen.Click("Screen/Dialog/Veil"));  // inactive

  // A veil over everything takes the pointer: the helper says so and clicks nothing.
  screen.Find("Screen/Dialog/Veil").SetActive(true);
  // The result is kept in a variable because it carries a message as well as success or failure.
  // Dialog is centred on (960, 540) and Cancel sits 150 to the right, which puts the click at
  // (1110, 540), the point the message must name.
  const auto covered = screen.Click("Screen/Dialog/Cancel");
  EXPECT_FALSE(covered);
  EXPECT_NE(std::string(covered.message()).find("covered at (1110, 540) by 'Veil'"), std::string::npos)
      << covered.message();
  // The count is still zero from the start of the test, so neither the click on Ok nor the covered
  // click reached Cancel.
  EXPECT_EQ(cancel, 0);
}

TEST(ScreenTester, AClickOnABindersButtonLeavesTheListeningState) {
  ScreenTester screen;
  // Play is wired to itself twice: the button's serialised click event calls OnButtonClickedEvent
  // on Play, and the binder's m_selectable refers to Play too. The states below find the button
  // through the pattern ^Play$, so renaming the element means changing both references and all
  // three patterns.
  screen.World().Assets().AddText(
      "Screens/Menu",
      R"({"name": "Menu", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "components": [{"type": "Engine.Canvas"}, {"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"}],
    "children": [{"name": "Play", "rectTransform": {"sizeDelta": [200, 80]},
      "components": [{"type": "Engine.UI.Image"},
                     {"type": "Engine.UI.Button", "fields": {"m_onClick": [{"target": {"ref": "Play"}, "method": "OnButtonClickedEvent"}]}},
                     {"type": "Kelvora.HSM.CommonStates.HSMButtonBinder", "fields": {"m_selectable": {"ref": "Play"}}}]}]})");
  // The graph is a single chain. Start enters Idle, which makes the button interactable and exits
  // to Listen; Listen waits for OnButtonClicked and goes on to Lock; Lock makes the button non
  // interactable and leaves through Played. A click is what moves the graph past Listen.
  screen.World().Assets().AddText(
      "Root", R"({"entryPoints": ["Start"], "exitPoints": ["Played"], "screen": "Screens/Menu",
    "entryConnections": [{"point": "Start", "targets": [{"state": "Idle", "entry": "Set interactable"}]}],
    "states": [{"name": "Idle", "class": "Kelvora.HSM.CommonStates.HSMSetInteractable", "data": "^Play$",
                "exits": [{"point": "exit", "targets": [{"state": "Listen", "entry": "StartListening"}]}]},
               {"name": "Listen", "asset": "Kelvora.HSM.CommonStates.HSMButtonListener", "data": "^Play$",
                "exits": [{"point": "OnButtonClicked", "targets": [{"state": "Lock", "entry": "Set non interactable"}]}]},
               {"name": "Lock", "class": "Kelvora.HSM.CommonStates.HSMSetInteractable", "data": "^Play$",
                "exits": [{"point": "exit", "targets": [{"state": "Parent", "entry": "Played"}]}]}]})");
  // The machine has to run before the click, because it is what brings up the Menu screen, here
  // below HSMRunner and not below Screen.
  screen.Harness().Start("Root", "Start");
  EXPECT_TRUE(screen.Click("HSMRunner/Menu/Play")) << screen.Harness().TraceText();
  // The trace proves that Listen was left through its click exit. The full trace is printed on
  // failure, which shows how far the chain came.
  EXPECT_NE(screen.Harness().TraceText().find("exit Root/Listen (OnButtonClicked)"), std::string::npos)
      << screen.Harness().TraceText();
  // The binder switched the button itself off.
  auto* play = screen.TryFind("HSMRunner/Menu/Play");
  // The assertion ends the test here if the element is gone, since the next line dereferences the
  // pointer.
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->GetComponent<Zr::Engine::UI::Button>()->Interactable());
}

}  // namespace
