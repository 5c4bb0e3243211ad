// Style selectors and their resolution, style transitions over time, the style button.
#include <Engine/Input.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/Graphic.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/UIStyleButton.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace {

using namespace ZibbleRaiders::UI;
using namespace ZibbleRaiders::UI::StyleSystem;
using ZibbleRaiders::UI::Testing::ScreenTester;
using Strings = std::vector<std::string>;

// Records every transition start.
struct Transitions {
  // Both looks are stored as copies, first the one left and then the target, so they stay readable
  // after the event call has returned.
  std::vector<std::pair<UIStyle, UIStyle>> Started;
  // The delegate captures this, so a copied or moved recorder would still write into the old
  // object. It is kept as a member so that the destructor can remove the same delegate that the
  // constructor added.
  Zr::Delegate<void(const UIStyle&, const UIStyle&)> Handler{
      [this](const UIStyle& previous, const UIStyle& target) { Started.emplace_back(previous, target); }};
  // The event belongs to the class and not to one element, so starts from every style element are
  // recorded. Tests create the recorder after the tree, at the point from which they want to
  // count.
  Transitions() { UIStyleElement::OnTransitionStart() += Handler; }
  // Without this the shared event would keep a delegate pointing to a destroyed recorder, and the
  // next transition in a later test would call it.
  ~Transitions() { UIStyleElement::OnTransitionStart() -= Handler; }
};

// The order of the entries is part of the tests: where two matching selectors set the same field,
// the later one wins. The spaces around big and the doubled slash in the menu path are deliberate
// input, as the cases expect them to match like the plain class and a two-part path. Entries
// without TransitionDuration apply at once.
const char* kSheet = R"({"type": "ZibbleRaiders.UI.StyleSystem.UIStyleSheet", "fields": {"m_selectors": [
  {"Selector": "red", "Style": {"Color": [1, 0, 0, 1]}},
  {"Selector": " big ", "Style": {"Scale": [2, 2, 1]}},
  {"Selector": "blue", "Style": {"Color": [0, 0, 1, 1]}},
  {"Selector": "menu//item", "Style": {"Color": [0, 1, 0, 1]}},
  {"Selector": ".", "Style": {"Sprite": "ui/everyone"}},
  {"Selector": "", "Style": {"Scale": [3, 3, 3]}},
  {"Selector": "fade", "Style": {"Color": [0, 0, 0, 1], "TransitionDuration": 0.5}},
  {"Selector": "eased", "Style": {"Color": [0, 0, 0, 1], "TransitionDuration": 0.5, "TransitionInterpolation": "ui/curves/EaseInOut"}},
  {"Selector": "icon", "Style": {"Sprite": "ui/icon", "TransitionDuration": 0.5}},
  {"Selector": "instant", "Style": {"Scale": [0.5, 0.5, 1]}}
]}})";

// Root (container) > Outer > Mid > Leaf (with an image), all style elements.
const char* kTree = R"({"name": "Root", "rectTransform": {"sizeDelta": [400, 400]},
  "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleContainer", "fields": {"m_styleSheets": ["Sheet"]}}],
  "children": [{"name": "Outer", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"}],
    "children": [{"name": "Mid", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"}],
      "children": [{"name": "Leaf", "rectTransform": {"sizeDelta": [80, 40]},
                    "components": [{"type": "Engine.UI.Image"}, {"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"}]}]}]}]})";

// The tree keeps plain pointers to components that live in the screen's world, so they are valid
// as long as the screen member is.
struct Tree {
  ScreenTester screen;
  UIStyleElement *outer, *mid, *leaf;
  Zr::Engine::UI::Image* image;
  Tree() {
    // The eased selector names a curve that is not among the texts added here, so the content
    // directory has to be known.
    screen.World().Assets().SetContentRoot(ZR_UI_CONTENT_DIR);
    // The sheet has to be registered before the tree is shown, because the container refers to it
    // by this address.
    screen.World().Assets().AddText("Sheet", kSheet);
    UITests::ShowJson(screen, "Tree", kTree);
    outer = &UITests::Get<UIStyleElement>(screen, "Screen/Root/Outer");
    mid = &UITests::Get<UIStyleElement>(screen, "Screen/Root/Outer/Mid");
    leaf = &UITests::Get<UIStyleElement>(screen, "Screen/Root/Outer/Mid/Leaf");
    image = &UITests::Get<Zr::Engine::UI::Image>(screen, "Screen/Root/Outer/Mid/Leaf");
  }
  // Replaces the whole class list: first everything is removed, then the new classes are added in
  // the given order. Each change can restyle on its own, so one call may raise several transition
  // starts and pass through looks in between.
  void Set(UIStyleElement* e, const Strings& classes) {
    // A copy is needed, because the loop below removes entries from the element's list while it
    // walks over the names.
    const Strings old = e->ClassList();
    for (const std::string& c : old) e->EnableInClassList(c, false);
    for (const std::string& c : classes) e->EnableInClassList(c, true);
  }
};

TEST(StyleSystem, SelectorsResolveInSheetOrderAlongTheElementsPath) {
  Tree t;
  struct Case {
    const char* what;
    Strings outer, mid, leaf;
    glm::vec4 color;
    float scale;
  };
  const glm::vec4 white(1), red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
  // Each row gives the classes of the three elements and the look expected on Leaf. For the menu
  // path, Outer takes the first part and Leaf the second, which gives green. If Mid also has item,
  // the path already ends at Mid, so Leaf stays white. In the last row red matches as well, but
  // the path stands later in the sheet, so green wins over red.
  const std::vector<Case> cases{
      {"no class: the default look (the empty selector matches nothing)", {}, {}, {}, white, 1},
      {"one class", {}, {}, {"red"}, red, 1},
      {"the later selector wins a field", {}, {}, {"red", "blue"}, blue, 1},
      {"sheet order, not class order", {}, {}, {"blue", "red"}, blue, 1},
      {"a selector setting only the scale keeps the colour", {}, {}, {"red", "big"}, red, 2},
      {"a path: an ancestor with the first part", {"menu"}, {}, {"item"}, green, 1},
      {"an element between that takes the last part", {"menu"}, {"item"}, {"item"}, white, 1},
      {"one element consumes one part", {}, {}, {"menu", "item"}, white, 1},
      {"parts in the wrong order", {"item"}, {}, {"menu"}, white, 1},
      {"a path after a class, later in the sheet", {}, {"menu"}, {"item", "red"}, green, 1},
  };
  // All rows share one tree. This works because Set clears the old classes first, so no row
  // depends on the one before it.
  for (const Case& c : cases) {
    t.Set(t.outer, c.outer);
    t.Set(t.mid, c.mid);
    t.Set(t.leaf, c.leaf);
    // No frame is stepped before the check: the selectors matched in these rows have no duration,
    // so the look is already in place.
    EXPECT_EQ(t.image->Color(), c.color) << c.what;
    // A scale of 3 here would mean that the empty selector had matched, as it is the one entry
    // that sets 3.
    EXPECT_FLOAT_EQ(t.leaf->GetTransform().LocalScale().x, c.scale) << c.what;
    EXPECT_EQ(t.image->Sprite(), "ui/everyone") << c.what;  // "." matches every element
  }
}

TEST(StyleSystem, ClassChangesRestyleOnlyWhenTheMatchingSetChanges) {
  Tree t;
  Transitions events;
  // The return value says whether the class list changed, not whether the look did. Adding red
  // gives true, adding it again or removing an absent class gives false.
  EXPECT_TRUE(t.leaf->EnableInClassList("red", true));
  EXPECT_FALSE(t.leaf->EnableInClassList("red", true));
  EXPECT_FALSE(t.leaf->EnableInClassList("absent", false));
  // Three calls gave one start. The assertion stops the test if there is none, since the lines
  // below index the first entry.
  ASSERT_EQ(events.Started.size(), 1u);
  // Duration 0: applied at once, and the start is still reported, from the old look.
  EXPECT_EQ(t.image->Color(), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(events.Started[0].first.Color, glm::vec4(1));
  EXPECT_EQ(events.Started[0].second.Color, glm::vec4(1, 0, 0, 1));
  // A class no selector names changes nothing.
  EXPECT_TRUE(t.leaf->EnableInClassList("unused", true));
  // The call above returned true, as the list did change, yet the count stays at one because the
  // set of matching selectors is the same.
  EXPECT_EQ(events.Started.size(), 1u);
  // A class on an ancestor restyles its descendants.
  t.Set(t.leaf, {"item"});
  // The count is taken after Set, because removing red there restyles the leaf and raises starts
  // of its own.
  const std::size_t before = events.Started.size();
  t.outer->EnableInClassList("menu", true);
  EXPECT_EQ(t.image->Color(), glm::vec4(0, 1, 0, 1));
  // Exactly one more start: Leaf now completes the path, while Outer and Mid match the same
  // selectors as before.
  EXPECT_EQ(events.Started.size(), before + 1);
}

TEST(StyleSystem, TransitionsAnimateOnTheFrameLoop) {
  Tree t;
  ScreenTester& s = t.screen;
  UITests::Step(s, 0.05);
  t.leaf->EnableInClassList("fade", true);
  EXPECT_EQ(t.image->Color(), glm::vec4(1));  // starts with the next frame
  EXPECT_TRUE(t.leaf->IsTransitionRunning());
  // Pairs of frame number and expected red value. The fade lasts 0.5 s and a frame 0.05 s, so
  // white loses a tenth per frame: 0.9 after frame 1, 0.5 after frame 5 and 0 after frame 10.
  // Frame 12 checks that the value stays at the target and does not overshoot.
  const std::vector<std::pair<int, float>> frames{{1, 0.9f}, {5, 0.5f}, {9, 0.1f}, {10, 0.0f}, {12, 0.0f}};
  // The counter runs on across the entries, so each entry steps just the missing frames, for
  // example four to get from frame 5 to frame 9.
  int frame = 0;
  for (const auto& [at, value] : frames) {
    while (frame < at) UITests::Step(s, 0.05), ++frame;
    EXPECT_NEAR(t.image->Color().r, value, 1e-5f) << "frame " << at;
    // Both looks are opaque, so the alpha must not dip on the way.
    EXPECT_FLOAT_EQ(t.image->Color().a, 1.0f);
  }
  EXPECT_FALSE(t.leaf->IsTransitionRunning());

  // Eased: 3t^2 - 2t^3 of the linear fraction. Interrupted, the new transition starts from the
  // look of that moment; a target without a duration applies at once.
  t.Set(t.leaf, {});
  t.leaf->EnableInClassList("eased", true);
  // 0.125 s of 0.5 s is a linear fraction of 0.25. Eased this is 3 * 0.0625 - 2 * 0.015625 =
  // 0.15625, and red falls from 1 by that amount.
  UITests::Step(s, 0.125);
  EXPECT_NEAR(t.image->Color().r, 1 - 0.15625f, 1e-5f);
  // Created here so that the starts of the fade and eased classes above are not counted.
  Transitions events;
  t.leaf->EnableInClassList("eased", false);
  ASSERT_EQ(events.Started.size(), 1u);
  // The old look is the half-way one, red 0.84375, and not the black target that the interrupted
  // transition was heading for.
  EXPECT_NEAR(events.Started[0].first.Color.r, 1 - 0.15625f, 1e-5f);
  EXPECT_EQ(t.image->Color(), glm::vec4(1));

  // A sprite switches in the first frame of its transition.
  t.leaf->EnableInClassList("icon", true);
  // The new sprite is not there yet, since this selector has a duration and its transition begins
  // with the next frame.
  EXPECT_EQ(t.image->Sprite(), "ui/everyone");
  UITests::Step(s, 0.05);
  // After 0.05 s of 0.5 s the sprite is already the new one: it is swapped and not blended, unlike
  // a colour.
  EXPECT_EQ(t.image->Sprite(), "ui/icon");
}

TEST(StyleSystem, EnablingAgainShowsTheCurrentClassesAtOnce) {
  Tree t;
  Transitions events;
  // Switches off the leaf's own object, so its style element is disabled while the class is added.
  t.leaf->GetGameObject().SetActive(false);
  t.leaf->EnableInClassList("fade", true);
  UITests::Step(t.screen, 0.1);  // a disabled element does not animate
  EXPECT_EQ(t.image->Color(), glm::vec4(1));
  t.leaf->GetGameObject().SetActive(true);
  // The fade selector has a duration of 0.5 s, but enabling jumps straight to its colour with no
  // frame in between.
  EXPECT_EQ(t.image->Color(), glm::vec4(0, 0, 0, 1));
  EXPECT_EQ(events.Started.size(), 1u);  // the initial look raises nothing
}

TEST(StyleSystem, AnElementWithoutContainerKeepsItsLookAndSaysWhy) {
  ScreenTester s;
  UITests::ShowJson(
      s, "Lonely",
      R"({"name": "Panel", "rectTransform": {}, "children": [{"name": "Label", "rectTransform": {},
    "components": [{"type": "Engine.UI.Image"}, {"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"}]}]})");
  // The loop searches all log lines, as the message need not be the last. The compared text must
  // match to the letter, including the dot between the object names and the space at the end.
  bool said = false;
  for (const std::string& line : s.Harness().Logs())
    said = said || line == "assert: Could not get UIStyleContainer for Panel.Label ";
  EXPECT_TRUE(said);
  auto& element = UITests::Get<UIStyleElement>(s, "Screen/Panel/Label");
  // The class list works without a container, so adding a class still reports a change. There are
  // no sheets to match it against, so the image keeps its white.
  EXPECT_TRUE(element.EnableInClassList("red", true));
  EXPECT_EQ(UITests::Get<Zr::Engine::UI::Image>(s, "Screen/Panel/Label").Color(), glm::vec4(1));
}

// A style button with the classes A and B, styled by the content's button sheet.
struct ButtonScreen {
  // Declared before the button pointer, which refers to a component inside this screen's world.
  ScreenTester screen;
  UIStyleButton* button;
  // Counts the button's OnClick calls, so tests can tell a changed look from a raised click.
  int clicks = 0;
  ButtonScreen() {
    // The container takes its sheet from the content directory, so the root must be set before the
    // screen is shown.
    screen.World().Assets().SetContentRoot(ZR_UI_CONTENT_DIR);
    UITests::ShowJson(
        screen, "Buttons",
        R"({"name": "Root", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleContainer", "fields": {"m_styleSheets": ["ui/styles/Buttons"]}}],
      "children": [{"name": "Group", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "components": [{"type": "Engine.UI.CanvasGroup"}],
        "children": [{"name": "Inner", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          "components": [{"type": "Engine.UI.CanvasGroup"}],
          "children": [{"name": "Play", "rectTransform": {"sizeDelta": [200, 80]},
            "components": [{"type": "Engine.UI.Image"},
                           {"type": "ZibbleRaiders.UI.UIStyleButton", "fields": {"classList": ["A", "button"]}}]}]}]}]})");
    button = &UITests::Get<UIStyleButton>(screen, "Screen/Root/Group/Inner/Play");
    // The handler captures this, so a ButtonScreen must stay where it was created and not be
    // copied or moved.
    button->OnClick() += [this] { ++clicks; };
  }
  // Queues input only; the button reacts when the next Step runs a frame. This lets a test queue a
  // press and a release for the same frame.
  void Mouse(bool down, const char* which = "leftButton") {
    // (960, 540) is the middle of the screen, where Play sits inside its stretched parents. The
    // position is queued before the button change so that the press lands on Play.
    screen.Harness().Input().QueueMousePosition({960, 540});
    screen.Harness().Input().QueueMouseButton(which, down);
  }
};

TEST(StyleButton, PressedAndDisabledVariantsFollowThePointerAndTheFlags) {
  ButtonScreen b;
  b.Mouse(true);
  UITests::Step(b.screen, 0.02);
  // The variants are appended behind the plain classes and in reverse order, with button:pressed
  // before A:pressed. The comparison covers the order too, so a change in how variants are added
  // shows up here.
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button", "button:pressed", "A:pressed"}));
  EXPECT_EQ(b.button->CurrentSelectionState(), SelectionState::Pressed);
  // Disabling takes effect inside the call, without a frame, and the disabled variants replace the
  // pressed ones instead of joining them.
  b.button->SetInteractable(false);  // while pressed
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button", "button:disabled", "A:disabled"}));
  // The mouse button is still held, so the pressed variants come back and not the plain look.
  b.button->SetInteractable(true);
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button", "button:pressed", "A:pressed"}));
  b.Mouse(false);
  UITests::Step(b.screen, 0.02);
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button"}));
  // The press survived being disabled and enabled in between: the release still counts as one
  // click.
  EXPECT_EQ(b.clicks, 1);

  // The secondary button does nothing; a button that is not interactable raises nothing.
  b.Mouse(true, "rightButton");
  b.Mouse(false, "rightButton");
  UITests::Step(b.screen, 0.02);
  EXPECT_EQ(b.clicks, 1);
  b.button->SetInteractable(false);
  // Click returns true because the pointer reached the element. It does not promise that OnClick
  // was raised, which is why the counter is checked separately.
  EXPECT_TRUE(b.screen.Click("Screen/Root/Group/Inner/Play"));
  EXPECT_EQ(b.clicks, 1);
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button", "button:disabled", "A:disabled"}));
}

TEST(StyleButton, CanvasGroupsAndFocusChangeTheLook) {
  ButtonScreen b;
  auto& group = UITests::Get<Zr::Engine::UI::CanvasGroup>(b.screen, "Screen/Root/Group");
  auto& inner = UITests::Get<Zr::Engine::UI::CanvasGroup>(b.screen, "Screen/Root/Group/Inner");
  // Group lies two levels above Play, so this shows that the flag acts through Inner and changes
  // the button's look within the call.
  group.SetInteractable(false);
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button", "button:disabled", "A:disabled"}));
  // The button's own flag is untouched: what a group forbids shows in the class list, not in
  // Interactable.
  EXPECT_TRUE(b.button->Interactable());
  inner.SetIgnoreParentGroups(true);  // shields it from the groups further up
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button"}));
  EXPECT_TRUE(b.screen.Click("Screen/Root/Group/Inner/Play"));
  // With Inner ignoring its parents the click is raised again, although Group is still not
  // interactable.
  EXPECT_EQ(b.clicks, 1);

  b.Mouse(true);
  UITests::Step(b.screen, 0.02);
  // Four classes means the two plain ones and their two pressed variants, so the button is held
  // down when the focus goes.
  EXPECT_EQ(b.button->ClassList().size(), 4u);
  // Losing focus ends the press without a release. The pressed variants go at once, and the
  // counter keeps the one click from before.
  b.screen.World().SetApplicationFocus(false);
  EXPECT_EQ(b.button->ClassList(), (Strings{"A", "button"}));
  EXPECT_EQ(b.clicks, 1);
}

TEST(StyleButton, PressedLookTransitionsOverTime) {
  // The sheet: "button" scale 1 over 0.1 s eased out (2s - s^2 with these tangents),
  // "button:pressed" scale 0.92.
  ButtonScreen b;
  UITests::Step(b.screen, 0.02);
  // The press is just queued here and takes effect in the first frame of the loop, so that frame
  // already counts towards the transition.
  b.Mouse(true);
  // Pairs of frame number and linear fraction. A frame is 0.02 s of 0.1 s, so frame 1 is at 0.2
  // and frame 5 at 1; frame 7 checks that the scale then stays put.
  const std::vector<std::pair<int, float>> frames{{1, 0.2f}, {2, 0.4f}, {3, 0.6f}, {5, 1.0f}, {7, 1.0f}};
  int frame = 0;
  for (const auto& [at, fraction] : frames) {
    while (frame < at) UITests::Step(b.screen, 0.02), ++frame;
    // At frame 1 the fraction 0.2 gives 0.4 - 0.04 = 0.36, so the expected scale is 1 - 0.08 *
    // 0.36 = 0.9712. The factor 0.08 is the way from 1 down to 0.92.
    const float eased = 2 * fraction - fraction * fraction;
    EXPECT_NEAR(b.button->GetTransform().LocalScale().x, 1 - 0.08f * eased, 1e-4f) << "frame " << at;
  }
}

}  // namespace

namespace {

TEST(StyleContent, EverySheetAndCurveOfTheContentLoads) {
  ScreenTester s;
  s.World().Assets().SetContentRoot(ZR_UI_CONTENT_DIR);
  int sheets = 0, curves = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZR_UI_CONTENT_DIR) / "ui" / "styles")) {
    // The address is the file name without its last extension, so every entry of this directory
    // has to be a loadable style sheet.
    const std::string address = "ui/styles/" + entry.path().stem().string();
    auto sheet = s.World().Assets().Load<Zr::Engine::ObjectAsset>(address)->As<UIStyleSheet>();
    // An asset of another type fails here, and the test ends before the sheet is dereferenced.
    ASSERT_NE(sheet, nullptr) << address;
    EXPECT_FALSE(sheet->Selectors().empty()) << address;
    for (const UIStyleElementSelector& selector : sheet->Selectors()) {
      const std::string& curve = selector.Style.TransitionInterpolation;
      // A selector may leave its curve empty. For the others this checks that the named asset
      // exists; whether it is a real curve is checked by the second loop.
      if (!curve.empty()) {
        EXPECT_TRUE(s.World().Assets().Exists(curve)) << address << ": " << selector.Selector;
      }
    }
    ++sheets;
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZR_UI_CONTENT_DIR) / "ui" / "curves")) {
    const std::string address = "ui/curves/" + entry.path().stem().string();
    auto curve = s.World().Assets().Load<Zr::Engine::ObjectAsset>(address)->As<UIStyleInterpolation>();
    ASSERT_NE(curve, nullptr) << address;
    // A curve must run from 0 at the start to 1 at the end. Otherwise a transition would jump away
    // from its old look or stop short of its target.
    EXPECT_FLOAT_EQ(curve->Curve().Evaluate(0), 0.0f) << address;
    EXPECT_FLOAT_EQ(curve->Curve().Evaluate(1), 1.0f) << address;
    ++curves;
  }
  // With empty directories the loops would check nothing and the test would pass, so at least one
  // sheet and one curve are required.
  EXPECT_GT(sheets, 0);
  EXPECT_GT(curves, 0);
}

}  // namespace
