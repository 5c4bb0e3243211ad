// Interface elements: text metrics and layout, pointer routing and hit testing, controls,
// canvas groups, scroll views, layout groups, curves and record lists.
#include "Engine/AnimationCurve.h"
#include "Engine/Assets.h"
#include "Engine/Camera.h"
#include "Engine/CanvasDraw.h"
#include "Engine/Input.h"
#include "Engine/RecordList.h"
#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/InputField.h"
#include "Engine/UI/Layout.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "TestSupport.h"

#include <Zr/ReflectionJson.h>
#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

using namespace Zr::Engine;
using namespace Zr::Engine::UI;

namespace {

// An 800 x 600 screen with one canvas, an input system and an event system on a manual clock.
struct Screen : EngineTests::Fixture {
  Input::InputSystem Input{World.Log()};
  // Holds on to both World and Input, so it is declared after Input and is destroyed before either
  // of them.
  std::unique_ptr<EventSystem> Events;
  RectTransform* CanvasRect = nullptr;
  std::vector<std::string> Clicks;

  Screen() {
    World.SetScreenSize(800, 600);
    Input.AttachTo(World);
    Events = std::make_unique<EventSystem>(World, Input);
    GameObject& canvas = World.CreateUIObject("Canvas");
    canvas.AddComponent<Canvas>();
    CanvasRect = static_cast<RectTransform*>(&canvas.GetTransform());
  }
  // A rect centred at `center` (screen pixels) of `size` under `parent` (default: the canvas).
  RectTransform& Rect(const char* name, glm::vec2 center, glm::vec2 size, Transform* parent = nullptr) {
    GameObject& o = World.CreateUIObject(name, parent ? parent : CanvasRect);
    auto& rect = static_cast<RectTransform&>(o.GetTransform());
    auto* p = static_cast<RectTransform*>(rect.Parent());
    rect.SetSizeDelta(size);
    // Anchored at the parent's centre; the parent's centre sits at its own screen position.
    glm::vec2 parentCenter(400, 300);
    // A parent other than the main canvas is asked for its present place on the screen, so it must
    // be in its final position before children are made under it.
    if (p != CanvasRect) ScreenSpace::CenterOnScreen(*p, parentCenter);
    // For example, a centre of (100, 100) on the canvas becomes the offset (-300, -200). This
    // holds for centred anchors and pivot, so a test that changes those has to set the position
    // again.
    rect.SetAnchoredPosition(center - parentCenter);
    return rect;
  }
  Button& MakeButton(const char* name, glm::vec2 center, glm::vec2 size = {100, 50},
                     Transform* parent = nullptr) {
    RectTransform& r = Rect(name, center, size, parent);
    // The image gives the button something to hit and to tint. When it stops being a raycast
    // target, the button no longer receives clicks.
    r.GetGameObject().AddComponent<Image>();
    Button& b = r.GetGameObject().AddComponent<Button>();
    // The lambda keeps the pointer and not a copy of the text, so the name must outlive the
    // button, as string literals do.
    b.OnClick() += [this, name] { Clicks.push_back(name); };
    return b;
  }
  void Click(glm::vec2 at, const char* button = "leftButton") {
    // The three events are handled in order within one frame. The position goes first because the
    // press lands wherever the pointer is at that moment.
    Input.QueueMousePosition(at);
    Input.QueueMouseButton(button, true);
    Input.QueueMouseButton(button, false);
    Frame();
  }
};

TEST(InterfaceText, MeasuresWithTheFontAndWrapsAtSpaces) {
  Screen s;
  auto font = Font::Find(Text::DefaultFont);
  ASSERT_NE(font, nullptr) << Font::Folder();
  // A font name with path steps in it must find nothing, whatever lies on the disk.
  EXPECT_EQ(Font::Find("../etc/passwd"), nullptr);
  EXPECT_GT(font->Advance(U'W', 20), font->Advance(U'i', 20));
  // Descent is negative below the baseline, hence the subtraction. The line height may differ from
  // that sum by a tenth of the font size, here 2 pixels.
  EXPECT_NEAR(font->LineHeight(20), font->Ascent(20) - font->Descent(20), 20 * 0.1f);

  RectTransform& rect = s.Rect("Label", {400, 300}, {120, 200});
  Text& text = rect.GetGameObject().AddComponent<Text>();
  text.SetFontSize(20);
  text.SetText("Hello wide world of text");
  // The preferred width is that of the text on one line and ignores the 120 pixel rectangle. This
  // is what makes it useful for deciding whether wrapping is needed.
  const float oneLine = text.PreferredWidth();
  EXPECT_GT(oneLine, 120.0f);
  const TextLayout& layout = text.Layout();
  ASSERT_GE(layout.Lines.size(), 2u);
  std::string joined;
  for (const TextLine& line : layout.Lines) {
    EXPECT_LE(line.Width, 120.0f) << line.Text;
    EXPECT_FLOAT_EQ(line.Origin.x, rect.GetRect().X);  // upper left
    // Joining with single spaces gives back the original text only if the space at each break is
    // dropped and no word is lost or split.
    joined += (joined.empty() ? "" : " ") + line.Text;
  }
  EXPECT_EQ(joined, "Hello wide world of text");
  EXPECT_FLOAT_EQ(layout.Lines[0].Origin.y - layout.Lines[1].Origin.y, layout.LineHeight);
  // A rectangle's Y is its lower edge, so adding the height of 200 gives the top, and the first
  // baseline lies one ascent below that.
  EXPECT_FLOAT_EQ(layout.Lines[0].Origin.y, rect.GetRect().Y + 200 - font->Ascent(20));
  EXPECT_FLOAT_EQ(text.PreferredHeight(), layout.LineHeight * static_cast<float>(layout.Lines.size()));

  // Centred both ways; overflow keeps one line.
  text.SetAlignment(TextAnchor::MiddleCenter);
  text.SetWrapMode(HorizontalWrapMode::Overflow);
  const TextLayout& centred = text.Layout();
  ASSERT_EQ(centred.Lines.size(), 1u);
  // The pivot is in the middle, so local x = 0 is the centre of the rectangle and the middle of a
  // centred line has to fall there.
  EXPECT_NEAR(centred.Lines[0].Origin.x + centred.Lines[0].Width / 2, 0.0f, 1e-3f);
  EXPECT_NEAR(centred.Lines[0].Width, oneLine, 1e-3f);

  // A word longer than the line is broken inside.
  text.SetWrapMode(HorizontalWrapMode::Wrap);
  // There is no space to break at, so more than one line means that the word itself was split.
  text.SetText("Supercalifragilistic");
  EXPECT_GE(text.Layout().Lines.size(), 2u);
}

TEST(InterfaceText, LinksAreFoundUnderThePointer) {
  Screen s;
  RectTransform& rect = s.Rect("Label", {400, 300}, {600, 100});
  Text& text = rect.GetGameObject().AddComponent<Text>();
  text.SetFontSize(20);
  text.SetText("Join <link=\"www.example.org\">our chat</link> now");
  EXPECT_EQ(text.DisplayText(), "Join our chat now");
  ASSERT_EQ(text.Links().size(), 1u);
  // Indices count displayed characters, not markup: "Join " takes 0 to 4, so the link starts at 5,
  // and its eight characters end before 13.
  EXPECT_EQ(text.Links()[0].First, 5u);
  EXPECT_EQ(text.Links()[0].End, 13u);
  const TextLine& line = text.Layout().Lines.at(0);
  auto screenOf = [&](std::size_t character) {
    // Takes the middle between the left edges of this character and the next, so that rounding
    // cannot move the point onto a neighbour. The label's centre is at (400, 300), which turns the
    // local point into a screen point 4 pixels above the baseline.
    const float x = (line.CharacterX[character] + line.CharacterX[character + 1]) / 2;
    return glm::vec2(400 + x, 300 + line.Origin.y + 4);
  };
  ASSERT_NE(text.LinkAt(screenOf(7)), nullptr);
  // Character 7 is inside "our". Characters 1 and 15, tried below, belong to "Join" and "now", one
  // on each side of the link.
  EXPECT_EQ(text.LinkAt(screenOf(7))->Id, "www.example.org");
  EXPECT_EQ(text.LinkAt(screenOf(1)), nullptr);
  EXPECT_EQ(text.LinkAt(screenOf(15)), nullptr);
}

TEST(InterfacePointer, ClickGoesToTheTopMostTarget) {
  Screen s;
  s.MakeButton("Below", {400, 300});
  s.MakeButton("Above", {420, 300});  // later sibling: drawn on top
  // Below covers x from 350 to 450 and Above from 370 to 470, so x = 410 hits both and x = 360
  // lies outside Above.
  s.Click({410, 300});
  s.Click({360, 300});  // only Below is there
  EXPECT_EQ(s.Clicks, (std::vector<std::string>{"Above", "Below"}));

  // A canvas of a higher sorting order is on top whatever the hierarchy says.
  GameObject& overlay = s.World.CreateUIObject("Overlay");
  overlay.AddComponent<Canvas>().SetSortingOrder(5);
  s.MakeButton("Popup", {400, 300}, {100, 50}, &overlay.GetTransform());
  // As first sibling the overlay would lose by hierarchy order, so a hit on Popup shows that the
  // sorting order decides.
  overlay.GetTransform().SetAsFirstSibling();
  s.Clicks.clear();
  s.Click({410, 300});
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Popup"});

  // What lets pointers through: a canvas group that does not block, a graphic that is no target.
  CanvasGroup& group = overlay.AddComponent<CanvasGroup>();
  // The popup stays where it is, but its whole group stops taking pointers, so the same click
  // reaches the canvas behind it.
  group.SetBlocksRaycasts(false);
  s.Clicks.clear();
  s.Click({410, 300});
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Above"});
  s.World.Find("Canvas/Above")->GetComponent<Image>()->SetRaycastTarget(false);
  s.Clicks.clear();
  s.Click({410, 300});
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Below"});
}

TEST(InterfacePointer, ClicksNeedThePrimaryButtonAPressAndARelease) {
  Screen s;
  Button& button = s.MakeButton("Ok", {400, 300});
  s.Click({400, 300}, "rightButton");
  EXPECT_TRUE(s.Clicks.empty());
  // Pressed on the button, released elsewhere: no click.
  s.Input.QueueMousePosition({400, 300});
  s.Input.QueueMouseButton("leftButton", true);
  s.Frame();
  // The press and the release are put in separate frames so that the pressed state can be seen
  // between them.
  EXPECT_EQ(button.CurrentSelectionState(), SelectionState::Pressed);
  s.Input.QueueMousePosition({700, 500});
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_TRUE(s.Clicks.empty());
  // The release ends the press even though the pointer has left the button, so it does not stay
  // stuck in its pressed look.
  EXPECT_EQ(button.CurrentSelectionState(), SelectionState::Normal);
  // A touch is a primary pointer too.
  s.Input.QueueTouch(3, Input::TouchPhase::Began, {400, 300});
  s.Input.QueueTouch(3, Input::TouchPhase::Ended, {400, 300});
  s.Frame();
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Ok"});
  // Not interactable: the button still takes the pointer (nothing below gets it) but raises nothing.
  button.SetInteractable(false);
  s.Click({400, 300});
  // Still the one click from the touch. The disabled button added none.
  EXPECT_EQ(s.Clicks.size(), 1u);
  EXPECT_EQ(button.CurrentSelectionState(), SelectionState::Disabled);
}

TEST(InterfacePointer, HandlerErrorsAreReportedAndTheStreamGoesOn) {
  Screen s;
  Button& bad = s.MakeButton("Bad", {200, 300});
  // This listener is added after the one from MakeButton, so "Bad" is recorded first and the
  // exception comes afterwards.
  bad.OnClick() += Zr::Delegate<void()>(+[] { throw Zr::InvalidOperationException("broken handler"); });
  s.MakeButton("Good", {600, 300});
  s.Input.QueueMousePosition({200, 300});
  s.Input.QueueMouseButton("leftButton", true);
  s.Input.QueueMouseButton("leftButton", false);
  // Both clicks are queued for the same frame, so the second arrives only if the failing handler
  // does not abort the rest of the events.
  s.Input.QueueMousePosition({600, 300});
  s.Input.QueueMouseButton("leftButton", true);
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_EQ(s.Clicks, (std::vector<std::string>{"Bad", "Good"}));
  ASSERT_FALSE(s.Logged.empty());
  // The context names the callback and the object, which is how a reader of the log finds the
  // handler at fault.
  EXPECT_EQ(s.Logged[0].Context, "OnPointerClick of 'Bad'");
}

TEST(InterfaceControls, CanvasGroupsAndTintFollowTheState) {
  Screen s;
  RectTransform& panel = s.Rect("Panel", {400, 300}, {400, 300});
  CanvasGroup& outer = panel.GetGameObject().AddComponent<CanvasGroup>();
  RectTransform& inner = s.Rect("Inner", {400, 300}, {300, 200}, &panel);
  CanvasGroup& shield = inner.GetGameObject().AddComponent<CanvasGroup>();
  Button& button = s.MakeButton("Ok", {400, 300}, {100, 50}, &inner);
  // Switching off the outer group reaches the button through the inner one, although nothing was
  // changed on the button itself.
  outer.SetInteractable(false);
  EXPECT_FALSE(button.IsInteractable());
  s.Frame(0.05);
  EXPECT_NE(button.TargetGraphic()->Tint(), button.Colors().DisabledColor);  // fading in real time
  // Brings the total to 0.11 seconds. The fade is still under way at 0.05 and complete by now.
  s.Frame(0.06);
  EXPECT_EQ(button.TargetGraphic()->Tint(), button.Colors().DisabledColor);
  // The inner group now stands alone: the outer group is still not interactable, but the button no
  // longer looks beyond the inner one.
  shield.SetIgnoreParentGroups(true);
  EXPECT_TRUE(button.IsInteractable());
  s.Click({400, 300});
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Ok"});
  outer.SetAlpha(0.5f);
  shield.SetAlpha(0.5f);
  // If both groups counted, the result would be 0.5 x 0.5 = 0.25. The walk upwards stops at the
  // group that ignores its parents.
  EXPECT_FLOAT_EQ(CanvasGroup::CombinedAlpha(button.GetGameObject()), 0.5f);  // the shield ends the walk
}

TEST(InterfaceControls, TogglesAndSlidersFollowThePointer) {
  Screen s;
  RectTransform& box = s.Rect("Check", {100, 100}, {40, 40});
  box.GetGameObject().AddComponent<Image>();
  RectTransform& mark = s.Rect("Mark", {100, 100}, {20, 20}, &box);
  Image& markImage = mark.GetGameObject().AddComponent<Image>();
  // The mark lies on top of the box at the same centre, so it lets the pointer through and the
  // box's own image takes the click.
  markImage.SetRaycastTarget(false);
  Toggle& toggle = box.GetGameObject().AddComponent<Toggle>();
  std::vector<bool> values;
  toggle.OnValueChanged() += [&](bool on) { values.push_back(on); };
  s.Click({100, 100});
  // The first click turns the toggle off, which shows that a new toggle starts switched on.
  EXPECT_FALSE(toggle.IsOn());
  s.Click({100, 100});
  EXPECT_EQ(values, (std::vector<bool>{false, true}));

  // A slider over 200 px from x = 300; its fill spans the value.
  std::string json = R"({"name": "Volume", "rectTransform": {"sizeDelta": [200, 20]},
    "components": [{"type": "Engine.UI.Image"},
                   {"type": "Engine.UI.Slider", "fields": {"m_fillRect": {"ref": "Area/Fill"}, "m_handleRect": {"ref": "Area/Handle"},
                    "m_minValue": 0, "m_maxValue": 10, "m_wholeNumbers": true, "m_value": 2}}],
    "children": [{"name": "Area", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                  "children": [{"name": "Fill", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"}]},
                               {"name": "Handle", "rectTransform": {"sizeDelta": [10, 10]}}]}]})";
  s.World.Assets().AddText("Slider", json);
  GameObject& sliderObject = s.World.Instantiate(*s.World.Assets().Load<Template>("Slider"), s.CanvasRect);
  auto& slider = *sliderObject.GetComponent<Slider>();
  auto* fill =
      static_cast<RectTransform*>(s.World.Find("Canvas/Volume/Area/Fill")->GetComponent<Transform>());
  // The fill follows the value through its right anchor: 2 on a range from 0 to 10 gives 0.2. It
  // is already right after instantiation, before any pointer event or frame.
  EXPECT_FLOAT_EQ(fill->AnchorMax().x, 0.2f);
  std::vector<float> changes;
  slider.OnValueChanged() += [&](float v) { changes.push_back(v); };
  // (460 - 300) / 200 = 0.8, which is 8 on the range from 0 to 10. The press alone sets the value,
  // with no drag needed.
  s.Input.QueueMousePosition({460, 300});  // 80 % along
  s.Input.QueueMouseButton("leftButton", true);
  s.Frame();
  // (341 - 300) / 200 = 0.205, which gives 2.05 and then 2 because the slider takes whole numbers.
  s.Input.QueueMousePosition({341, 300});  // drag back to 20.5 %: rounds to 2
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_EQ(changes, (std::vector<float>{8, 2}));
  // A value beyond the range is clamped to the maximum, and the fill follows it to the full width.
  slider.SetValue(25);
  EXPECT_FLOAT_EQ(slider.Value(), 10);
  EXPECT_FLOAT_EQ(fill->AnchorMax().x, 1.0f);
}

TEST(InterfaceControls, ScrollViewDragsItsContentWithinBounds) {
  Screen s;
  RectTransform& view = s.Rect("Scroll", {400, 300}, {200, 100});
  view.GetGameObject().AddComponent<Image>();
  view.GetGameObject().AddComponent<RectMask2D>();
  RectTransform& content = s.Rect("Content", {400, 300}, {200, 300}, &view);
  // Hangs the content from the view's top edge: stretched in width, pivot at the top, 300 high.
  // The view covers y from 250 to 350, so the content reaches from 350 down to 50. The position is
  // set again because Rect worked it out for centred anchors.
  content.SetAnchorMin({0, 1});
  content.SetAnchorMax({1, 1});
  content.SetPivot({0.5f, 1});
  content.SetSizeDelta({0, 300});
  content.SetAnchoredPosition({0, 0});
  // Created once the content is in place, since its offset is computed from where the content is
  // at this moment.
  s.MakeButton("Item", {400, 160}, {100, 40}, &content);  // below the view: clipped
  ScrollRect& scroll = view.GetGameObject().AddComponent<ScrollRect>();
  // The content reference is authored in templates; here it is set through the registry.
  Zr::TypeOf<ScrollRect>()->FindMember("m_content").Member->Ref<Ref<RectTransform>>(&scroll) = &content;
  // The vertical value runs from 1 at the top to 0 at the bottom.
  EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 1.0f);  // at the top
  s.Click({400, 160});
  EXPECT_TRUE(s.Clicks.empty());  // masked out

  // Drag up by 120 px: the content moves with the pointer, and pressing no click on the way.
  s.Input.QueueMousePosition({400, 270});
  s.Input.QueueMouseButton("leftButton", true);
  s.Input.QueueMousePosition({400, 390});
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_FLOAT_EQ(content.AnchoredPosition().y, 120.0f);
  // The content is 200 taller than the view, so 120 of 200 have been scrolled: 1 - 0.6 = 0.4.
  EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0.4f);
  // The item has moved up with the content from y = 160 to 280 and is now inside the view. That it
  // is the sole entry also shows that the drag raised no click.
  s.Click({400, 280});
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Item"});
  // Clamped: dragging far beyond the end stops at the bottom.
  s.Input.QueueMousePosition({400, 340});
  s.Input.QueueMouseButton("leftButton", true);
  // A drag of 250 would bring the offset to 370, but it is held at the 200 that can be scrolled.
  s.Input.QueueMousePosition({400, 590});
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_FLOAT_EQ(content.AnchoredPosition().y, 200.0f);
  // Setting the position from code moves the content at once, without a frame.
  scroll.SetVerticalNormalizedPosition(1.0f);
  EXPECT_FLOAT_EQ(content.AnchoredPosition().y, 0.0f);
}

TEST(InterfaceLayout, GroupsPlaceTheirChildren) {
  Screen s;
  RectTransform& row = s.Rect("Row", {400, 300}, {400, 100});
  auto& horizontal = row.GetGameObject().AddComponent<HorizontalLayoutGroup>();
  horizontal.SetPadding({10, 10, 5, 5});
  horizontal.SetSpacing(20);
  // Spare width is not shared out among the children, but each is stretched to the full height, so
  // the preferred height of 30 has no effect on the result.
  horizontal.SetChildForceExpand(false, true);
  for (const char* name : {"A", "B"}) {
    RectTransform& child = s.Rect(name, {0, 0}, {10, 10}, &row);
    child.GetGameObject().AddComponent<LayoutElement>().SetPreferredSize(50, 30);
  }
  s.Frame();
  auto bounds = [](const char* path, Screen& sc) {
    auto* t = static_cast<RectTransform*>(sc.World.Find(path)->GetComponent<Transform>());
    return *ScreenSpace::ScreenBounds(*t);
  };
  // The row spans x 200..600, y 250..350; children from the left padding, filling the height.
  EXPECT_EQ(bounds("Canvas/Row/A", s), (Zr::Engine::Rect{210, 255, 50, 90}));
  EXPECT_EQ(bounds("Canvas/Row/B", s), (Zr::Engine::Rect{280, 255, 50, 90}));
  EXPECT_FLOAT_EQ(horizontal.PreferredWidth(), 10 + 50 + 20 + 50 + 10);

  // A column of texts sized to fit them, in a grid beside it.
  RectTransform& column = s.Rect("Column", {100, 300}, {150, 10});
  auto& vertical = column.GetGameObject().AddComponent<VerticalLayoutGroup>();
  vertical.SetChildForceExpand(true, false);
  // The width of 150 is left alone and the height is fitted to the content, so it has to grow from
  // the initial 10.
  column.GetGameObject().AddComponent<ContentSizeFitter>().SetFit(ContentSizeFitter::FitMode::Unconstrained,
                                                                  ContentSizeFitter::FitMode::PreferredSize);
  for (const char* words : {"one line", "two lines of text here"}) {
    RectTransform& label = s.Rect("Label", {0, 0}, {10, 10}, &column);
    Text& t = label.GetGameObject().AddComponent<Text>();
    t.SetFontSize(20);
    t.SetText(words);
  }
  s.Frame();
  s.Frame();  // the texts' heights follow the widths the group gave them
  const float line = column.GetGameObject().GetComponentInChildren<Text>()->Layout().LineHeight;
  // The first text fits on one line and the second wraps to two within 150 pixels, which makes
  // three lines in total.
  EXPECT_NEAR(column.GetRect().Height, 3 * line, 1e-3f);

  RectTransform& grid = s.Rect("Grid", {600, 300}, {230, 300});
  auto& cells = grid.GetGameObject().AddComponent<GridLayoutGroup>();
  cells.SetCellSize({100, 50});
  cells.SetSpacing({10, 10});
  cells.SetChildAlignment(TextAnchor::UpperCenter);
  // Two cells with the gap take 100 + 10 + 100 = 210 of the 230 available. A third would need 320,
  // so it starts a new row.
  for (int i = 0; i < 3; ++i) s.Rect("Cell", {0, 0}, {1, 1}, &grid);
  s.Frame();
  // The grid's left edge is at 600 - 115 = 485 and its top at 450. The first cell therefore starts
  // at x = 495 and y = 450 - 50 = 400, and the second row lies 50 + 10 lower, at 340.
  const auto& children = grid.GetGameObject().Children();
  // Two cells per row (210 of 230 wide), centred: the first starts 10 px in.
  EXPECT_EQ(*ScreenSpace::ScreenBounds(static_cast<RectTransform&>(children[0]->GetTransform())),
            (Zr::Engine::Rect{495, 400, 100, 50}));
  EXPECT_EQ(*ScreenSpace::ScreenBounds(static_cast<RectTransform&>(children[2]->GetTransform())),
            (Zr::Engine::Rect{495, 340, 100, 50}));
}

// A record with a reference, held in a list by a component.
struct Entry {
  Ref<GameObject> Target;
  // Stays in force when a record leaves out its delay, as the second entry of the test template
  // does.
  float Delay = 0.2f;
  static void Reflect(Zr::ClassBuilder<Entry>& c) {
    c.Name("EngineTests.Entry").Field<&Entry::Target>("target").Field<&Entry::Delay>("delay");
  }
};
class Sequence final : public Behaviour {
 public:
  std::vector<Entry> Entries;
  AnimationCurve Curve = AnimationCurve::Linear(0, 0, 1, 1);
  static void Reflect(Zr::ClassBuilder<Sequence>& c) {
    c.Name("EngineTests.Sequence")
        .Base<Behaviour>()
        .Field<&Sequence::Entries>("entries")
        .Field<&Sequence::Curve>("curve");
  }
};

TEST(InterfaceData, CurvesAndRecordListsReadFromTemplatesAndClone) {
  EngineTests::Fixture f;
  Zr::Registry::Instance().DefineModule("EngineUITests", {&EngineModule()}, [](Zr::ModuleBuilder& m) {
    m.Class<Entry>().Class<Sequence>();
    // The list of records needs a registration of its own, besides that of the record class, for
    // templates to read it and clones to copy it.
    RegisterRecordList<Entry>();
  });
  const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
  // At t = 0.25 this is 3 x 0.0625 - 2 x 0.015625 = 0.15625.
  EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);  // 3t^2 - 2t^3
  // Outside its keys a curve holds the nearest end value and does not continue along the slope.
  EXPECT_FLOAT_EQ(ease.Evaluate(-1), 0);
  EXPECT_FLOAT_EQ(ease.Evaluate(2), 1);
  // The line climbs 1 over a time of 2, so half a unit of time gives a quarter.
  EXPECT_FLOAT_EQ(AnimationCurve::Linear(0, 0, 2, 1).Evaluate(0.5f), 0.25f);
  // A curve without keys evaluates to zero and does not fail.
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3), 0);

  f.World.Assets().AddText("Seq",
                           R"({"name": "Root", "components": [{"type": "EngineTests.Sequence", "fields": {
      "entries": [{"target": {"ref": "A"}, "delay": 0.5}, {"target": {"ref": "B"}}],
      "curve": {"keys": [{"time": 0, "value": 0, "outTangent": 2}, {"time": 1, "value": 1.2}]}}}],
    "children": [{"name": "A"}, {"name": "B"}]})");
  GameObject& first = f.World.Instantiate(*f.World.Assets().Load<Template>("Seq"));
  const Sequence& seq = *first.GetComponent<Sequence>();
  ASSERT_EQ(seq.Entries.size(), 2u);
  EXPECT_EQ(seq.Entries[0].Target.Get(), &first.GetTransform().Find("A")->GetGameObject());
  EXPECT_FLOAT_EQ(seq.Entries[0].Delay, 0.5f);
  EXPECT_FLOAT_EQ(seq.Entries[1].Delay, 0.2f);
  EXPECT_FLOAT_EQ(seq.Curve.Evaluate(1), 1.2f);
  // A clone's records point into the clone.
  GameObject& second = f.World.Instantiate(first);
  // The second entry is checked here, so the remapping is shown to reach past the start of the
  // list.
  EXPECT_EQ(second.GetComponent<Sequence>()->Entries[1].Target.Get(),
            &second.GetTransform().Find("B")->GetGameObject());
  // Bad records name their place.
  f.World.Assets().AddText(
      "Bad", R"({"components": [{"type": "EngineTests.Sequence", "fields": {"entries": [7]}}]})");
  // Written out as a try block because the message is examined too. The failure after the call
  // catches the case where nothing is thrown.
  try {
    f.World.Instantiate(*f.World.Assets().Load<Template>("Bad"));
    ADD_FAILURE();
  } catch (const Zr::FormatException& e) {
    // Records are counted from zero, so the single bad entry is record 0.
    EXPECT_NE(std::string(e.what()).find("record 0"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// A 4 x 2 unit panel standing 10 units in front of a camera at the origin, turned 30 degrees
// about y, with a button over its right half.
TEST(WorldSpaceCanvas, StandsWhereItIsPutAndIsHitAndDrawnThroughItsCamera) {
  Screen s;
  auto& camera = s.World.CreateGameObject("Camera").AddComponent<Camera>();
  GameObject& panel = s.World.CreateUIObject("Panel");
  auto& rect = static_cast<RectTransform&>(panel.GetTransform());
  auto& canvas = panel.AddComponent<Canvas>();
  // Set before the size and pose, so that by the first frame the canvas is already one that the
  // screen does not resize or scale.
  canvas.SetRenderMode(CanvasRenderMode::WorldSpace);
  rect.SetSizeDelta({4, 2});
  rect.SetAnchoredPosition({0, 0});  // a root rect's x and y
  rect.SetPosition({0, 0, 10});
  rect.SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
  rect.SetLocalScale(glm::vec3(1.0f));
  s.Frame();
  // The screen does not drive it.
  EXPECT_EQ(rect.GetRect().Width, 4.0f);
  EXPECT_EQ(canvas.ScaleFactor(), 1.0f);
  EXPECT_EQ(canvas.WorldCamera(), nullptr);

  GameObject& b = s.World.CreateUIObject("Right", &rect);
  auto& br = static_cast<RectTransform&>(b.GetTransform());
  // Anchored from the middle to the right edge over the full height, with no extra size, which
  // makes a 2 x 2 area on the 4 x 2 panel.
  br.SetAnchorMin({0.5f, 0});
  br.SetAnchorMax({1, 1});
  br.SetSizeDelta({0, 0});
  b.AddComponent<Image>();
  b.AddComponent<Button>().OnClick() += [&] { s.Clicks.push_back("Right"); };
  s.Frame();
  // The click points are found by projecting points of the panel through the camera, so they stay
  // right if the view or the panel's angle is changed.
  const glm::vec3 rightMiddle = br.TransformPoint(glm::vec3(br.GetRect().Center(), 0.0f));
  const glm::vec2 onScreen = glm::vec2(camera.WorldToScreenPoint(rightMiddle));
  // One unit left of the panel's centre is the middle of its left half, which the button does not
  // cover.
  const glm::vec2 leftHalf = glm::vec2(camera.WorldToScreenPoint(rect.TransformPoint({-1, 0, 0})));

  // Without a camera nothing is hit.
  s.Click(onScreen);
  EXPECT_TRUE(s.Clicks.empty());

  canvas.SetWorldCamera(&camera);
  const glm::vec3 back = canvas.ScreenToWorldPoint(onScreen);
  // Projecting to the screen and back onto the turned panel has to return to the same point, which
  // is what hit testing relies on.
  EXPECT_NEAR(glm::length(back - rightMiddle), 0.0f, 1e-3f);
  s.Click(leftHalf);
  EXPECT_TRUE(s.Clicks.empty());
  s.Click(onScreen);
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Right"});

  // Drawn where the camera sees it.
  CanvasDrawList list;
  BuildCanvasDrawList(s.World, list);
  ASSERT_FALSE(list.Commands.empty());
  // The button's image is the only graphic in the scene, so the last command must be its quad.
  const auto& quad = list.Commands.back();
  const auto corners = br.GetWorldCorners();  // from the lower left, clockwise
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(glm::length(quad.Corners[k] - glm::vec2(camera.WorldToScreenPoint(corners[k]))), 0.0f, 0.5f)
        << k;

  // Behind the camera it is neither hit nor drawn.
  rect.SetPosition({0, 0, -10});
  s.Frame();
  s.Clicks.clear();
  // Clicks the same screen point as before. The panel's plane now lies behind the viewer, and a
  // test that ignored the sign of the depth could still report a hit.
  s.Click(onScreen);
  EXPECT_TRUE(s.Clicks.empty());
  // The list still holds commands from the earlier build, so finding it empty also shows that a
  // build replaces the old contents.
  BuildCanvasDrawList(s.World, list);
  EXPECT_TRUE(list.Commands.empty());
}

TEST(InterfaceControls, InputFieldsShowTheirTextAndReportOnlyChanges) {
  EngineTests::Fixture f;
  f.World.Assets().AddText("Field", R"({"name": "Name", "components": [{"type": "Engine.UI.InputField",
      "fields": {"m_textComponent": {"ref": "Shown"}, "m_text": "Neo"}}],
    "children": [{"name": "Shown", "components": [{"type": "Engine.UI.Text"}]}]})");
  GameObject& object = f.World.Instantiate(*f.World.Assets().Load<Template>("Field"));
  InputField& field = *object.GetComponent<InputField>();
  const Text& shown = *object.GetTransform().Find("Shown")->GetGameObject().GetComponent<Text>();
  // The text from the template reaches the text element during instantiation, before any frame has
  // run.
  EXPECT_EQ(shown.GetText(), "Neo");
  std::vector<std::string> values;
  field.OnValueChanged() += [&](const std::string& text) { values.push_back(text); };
  // Setting the text it already has raises no event, so the single entry expected below comes from
  // the next call.
  field.SetText("Neo");
  field.SetText("Trin");
  // Changes both the field and what is shown, but stays out of the list of reported values.
  field.SetTextWithoutNotify("Morph");
  EXPECT_EQ(values, std::vector<std::string>{"Trin"});
  EXPECT_EQ(field.GetText(), "Morph");
  EXPECT_EQ(shown.GetText(), "Morph");
}

// A field of 300 x 60 at the screen's centre, its text element inside and a caret below that.
struct FieldScreen : Screen {
  InputField* Field = nullptr;
  Text* Shown = nullptr;
  RectTransform* Caret = nullptr;
  std::vector<std::string> Ends;

  FieldScreen() {
    // The text element is no raycast target, so a press on the letters goes to the field's own
    // image. The caret is a child of the text element, so its position is measured in the text's
    // own rectangle.
    World.Assets().AddText("Field", R"({"name": "Field",
      "rectTransform": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [300, 60]},
      "components": [{"type": "Engine.UI.Image"}, {"type": "Engine.UI.InputField", "fields": {
        "m_textComponent": {"ref": "Shown"}, "m_caretRect": {"ref": "Shown/Caret"}}}],
      "children": [{"name": "Shown", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1]},
        "components": [{"type": "Engine.UI.Text", "fields": {"m_fontSize": 24, "m_alignment": "MiddleCenter",
          "m_raycastTarget": false}}],
        "children": [{"name": "Caret", "rectTransform": {"anchorMin": [0, 0.1], "anchorMax": [0, 0.9],
          "sizeDelta": [2, 0]}, "components": [{"type": "Engine.UI.Image"}]}]}]})");
    GameObject& field = World.Instantiate(*World.Assets().Load<Template>("Field"), CanvasRect);
    Field = field.GetComponent<InputField>();
    Shown = field.GetTransform().Find("Shown")->GetGameObject().GetComponent<Text>();
    Caret = static_cast<RectTransform*>(field.GetTransform().Find("Shown/Caret"));
    Field->OnEndEdit() += [this](const std::string& text) { Ends.push_back(text); };
    // Covers x from 50 to 150 and y from 75 to 125, well clear of the field, so a press there is
    // certain to be outside it.
    MakeButton("Elsewhere", {100, 100});
    Frame();
  }
  // Applies typing steps in one frame: text, or a key's name in braces ("{backspace}").
  void Type(const std::vector<std::string>& steps) {
    for (const std::string& step : steps)
      if (step.size() > 2 && step.front() == '{' && step.back() == '}') {
        // Cuts off the braces and sends a press and a release. A bare "{}" is too short to name a
        // key and is typed as text.
        Input.QueueKey(step.substr(1, step.size() - 2), true);
        Input.QueueKey(step.substr(1, step.size() - 2), false);
      } else {
        Input.QueueText(step);
      }
    Frame();
  }
};

TEST(InterfaceControls, InputFieldsEditAtTheCaretWithTheEditingKeys) {
  struct Case {
    const char* Name;
    std::vector<std::string> Steps;
    const char* Expected;
    // True if the field should still have the keyboard after the last step. This also decides
    // whether an end of editing is expected.
    bool Editing;
  };
  // Most cases start from an empty field. In the two-byte case one backspace must remove a whole
  // character and not a single byte, and its literals are split because a "b" straight after a hex
  // escape would be read as another hex digit. The enter case goes on typing afterwards to show
  // that the keys no longer arrive.
  const Case cases[] = {
      {"typing", {"ab", "c"}, "abc", true},
      {"backspace", {"abc", "{backspace}"}, "ab", true},
      {"backspace in the middle", {"abc", "{leftArrow}", "{leftArrow}", "{backspace}"}, "bc", true},
      {"delete at home", {"abc", "{home}", "{delete}"}, "bc", true},
      {"insert before the last", {"abc", "{leftArrow}", "X"}, "abXc", true},
      {"right arrow and end", {"abc", "{home}", "{rightArrow}", "Y", "{end}", "Z"}, "aYbcZ", true},
      {"nothing to delete", {"ab", "{delete}", "{home}", "{backspace}", "{leftArrow}"}, "ab", true},
      {"two-byte characters",
       {"a\xC3\xA9"
        "b",
        "{leftArrow}", "{backspace}", "\xE2\x82\xAC"},
       "a\xE2\x82\xAC"
       "b",
       true},
      {"no control characters", {"a\tb\nc\x7F"}, "abc", true},
      {"enter ends editing", {"abc", "{enter}", "d", "{backspace}"}, "abc", false},
      {"escape puts the text back", {"abc", "{escape}"}, "old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new screen for each case, so that focus, caret and recorded endings cannot leak from one
    // into the next.
    FieldScreen s;
    // Escape needs an earlier text to return to, so that one case starts from "old".
    s.Field->SetText(std::string(c.Name) == "escape puts the text back" ? "old" : "");
    s.Click({400, 300});
    ASSERT_TRUE(s.Field->IsFocused());
    EXPECT_TRUE(s.Input.TextInputActive());
    // Steps go in one per frame here, so the caret has to keep its place between frames.
    for (const std::string& step : c.Steps) s.Type({step});
    EXPECT_EQ(s.Field->GetText(), c.Expected);
    EXPECT_EQ(s.Shown->GetText(), c.Expected);
    EXPECT_EQ(s.Field->IsFocused(), c.Editing);
    EXPECT_EQ(s.Input.TextInputActive(), c.Editing);
    // Ending is reported once, with the final text. After escape that is the restored text and not
    // what had been typed.
    EXPECT_EQ(s.Ends, c.Editing ? std::vector<std::string>{} : std::vector<std::string>{c.Expected});
  }
}

// A press elsewhere ends editing, and typing in the same frame before it still reaches the field;
// typing with no field focused goes nowhere; a field switched off lets go of the keyboard quietly.
TEST(InterfaceControls, InputFieldsTakeTheKeyboardFromAPressUntilAPressElsewhere) {
  FieldScreen s;
  std::vector<std::string> values;
  s.Field->OnValueChanged() += [&](const std::string& text) { values.push_back(text); };
  s.Type({"lost"});
  // Nothing was focused, so the typed text is dropped and is not kept for the field that gains
  // focus later.
  EXPECT_EQ(s.Field->GetText(), "");
  EXPECT_FALSE(s.Input.TextInputActive());

  s.Click({400, 300});
  EXPECT_TRUE(s.Caret->GetGameObject().ActiveSelf());
  // The text is empty and centred, so this is the caret's place in the middle, and later positions
  // are measured from it.
  const float start = s.Caret->AnchoredPosition().x;
  s.Type({"hi"});
  EXPECT_GT(s.Caret->AnchoredPosition().x, start + 10.0f);
  s.Type({"{home}"});
  // A centred text grows to both sides, so its start lies half its width to the left of the
  // middle.
  EXPECT_NEAR(s.Caret->AnchoredPosition().x, start - s.Shown->Layout().Lines.at(0).Width / 2, 1.0f);
  s.Type({"{end}"});
  // Queued ahead of the press in the same frame. The field has to take the character before it
  // loses the focus, which is why the reported ending is "hi!" and not "hi".
  s.Input.QueueText("!");
  s.Input.QueueMousePosition({100, 100});
  s.Input.QueueMouseButton("leftButton", true);
  s.Input.QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_EQ(s.Clicks, std::vector<std::string>{"Elsewhere"});
  EXPECT_EQ(values, (std::vector<std::string>{"hi", "hi!"}));
  EXPECT_EQ(s.Ends, std::vector<std::string>{"hi!"});
  EXPECT_FALSE(s.Field->IsFocused());
  EXPECT_FALSE(s.Caret->GetGameObject().ActiveSelf());
  EXPECT_FALSE(s.Input.TextInputActive());
  s.Type({"more"});
  EXPECT_EQ(s.Field->GetText(), "hi!");

  // A press on the field's text puts the caret at the nearest character edge.
  s.Click({400, 300});
  EXPECT_EQ(s.Events->SelectedGameObject(), &s.Field->GetGameObject());
  s.Field->GetGameObject().SetActive(false);
  s.Frame();
  EXPECT_FALSE(s.Field->IsFocused());
  // Still the single ending from before: switching the object off releases the focus and the
  // selection without reporting an end of editing.
  EXPECT_EQ(s.Ends, std::vector<std::string>{"hi!"});
  EXPECT_EQ(s.Events->SelectedGameObject(), nullptr);
  EXPECT_FALSE(s.Input.TextInputActive());
}

// The validator sees each typed character and typing stops at the length limit; a listener that
// filters the text again leaves the caret after what it kept.
TEST(InterfaceControls, InputFieldsFilterTypedCharactersAndHoldTheirLimit) {
  FieldScreen s;
  s.Field->SetCharacterLimit(4);
  std::vector<std::size_t> carets;
  s.Field->OnValidateInput() = [&](const std::string&, std::size_t caret, char32_t c) -> char32_t {
    carets.push_back(caret);
    // Lower case letters are turned into upper case, other letters pass unchanged, and zero
    // rejects the character.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return c >= 'A' && c <= 'Z' ? c : 0;
  };
  s.Click({400, 300});
  s.Type({"a1b c", "de"});
  EXPECT_EQ(s.Field->GetText(), "ABCD");
  // The a goes in at 0, 1 is refused at 1, b goes in at 1, the space is refused at 2, c goes in at
  // 2 and d at 3. The field then holds four characters, so e is not even offered to the validator.
  EXPECT_EQ(carets, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3}));
  // Set text is the screen's: neither validated nor cut.
  s.Field->SetText("long one");
  EXPECT_EQ(s.Field->GetText(), "long one");
  s.Type({"{end}", "{backspace}", "x"});
  // Backspace leaves seven characters, still above the limit of 4, so x is not accepted. Deleting
  // works even when the text is over the limit.
  EXPECT_EQ(s.Field->GetText(), "long on");

  // As the name popup does: digits dropped and the rest written back without a new event.
  FieldScreen f;
  f.Field->OnValueChanged() += [&](const std::string& text) {
    std::string kept;
    for (char ch : text)
      if (ch < '0' || ch > '9') kept += ch;
    // Writing back without a notification keeps this listener from being called again by its own
    // change.
    f.Field->SetTextWithoutNotify(kept);
  };
  f.Click({400, 300});
  // After the left arrow the caret is at 1. The 7 makes "a7b", which is filtered back to "ab" with
  // the caret again at 1, so X lands between the letters and the caret ends at 2.
  f.Type({"ab", "{leftArrow}", "7", "X"});
  EXPECT_EQ(f.Field->GetText(), "aXb");
  EXPECT_EQ(f.Field->CaretPosition(), 2u);
}

}  // namespace

// A sprite that is not there, or whose texture is not, is drawn as a plain rectangle of the
// image's colour; each address is reported once, as a warning, whatever the frames.
TEST(Canvas, MissingSpritesAndTexturesDrawAPlainRectangleAndWarnOnce) {
  Screen s;
  // This sprite can be loaded, but the texture it names cannot, so the failure comes one step
  // later than for an address with no sprite at all.
  s.World.Assets().AddText("Sprites/NoTexture", R"({"texture": "Textures/Nowhere.png"})");
  // The first address is used by two images, so a warning given per image and not per address
  // would show up in the count.
  for (const char* address : {"UI/Nowhere", "Sprites/NoTexture", "UI/Nowhere"}) {
    RectTransform& r = s.Rect(address, {400, 300}, {100, 50});
    r.GetGameObject().AddComponent<Image>().SetSprite(address);
  }
  CanvasDrawList list;
  // Three images over three frames mean nine failed draws, against two warnings expected at the
  // end.
  for (int frame = 0; frame < 3; ++frame) {
    s.Frame();
    BuildCanvasDrawList(s.World, list);
    ASSERT_EQ(list.Commands.size(), 3u);
    for (const auto& c : list.Commands) {
      EXPECT_EQ(c.Type, CanvasDrawCommand::Kind::Quad);
      EXPECT_EQ(c.TextureData, nullptr);
    }
  }
  std::vector<std::string> warnings;
  for (const LogMessage& m : s.Logged) {
    // Also fails if anything else was logged at another level while the sprites were drawn.
    EXPECT_EQ(m.Type, LogType::Warning) << m.Message;
    warnings.push_back(m.Message);
  }
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("'UI/Nowhere'"), std::string::npos) << warnings[0];
  // The second warning has to name the texture that could not be found and not the sprite that
  // refers to it.
  EXPECT_NE(warnings[1].find("'Textures/Nowhere.png'"), std::string::npos) << warnings[1];
}
