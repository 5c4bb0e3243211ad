// The shared widgets.
#include <Engine/Application.h>
#include <Engine/Localization.h>
#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>
#include <ZibbleRaiders/UI/Widgets.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using namespace ZibbleRaiders::UI;
using ZibbleRaiders::UI::Testing::ScreenTester;

TEST(Widgets, OptionSelectorStepsWithinItsOptions) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Selector", R"({"name": "Quality", "rectTransform": {"sizeDelta": [600, 100]},
    "components": [{"type": "ZibbleRaiders.UI.OptionSelector", "fields": {"m_options": ["Low", "Medium", "High"],
      "m_leftButton": {"ref": "Left"}, "m_rightButton": {"ref": "Right"}, "m_optionText": {"ref": "Value"}}}],
    "children": [
      {"name": "Left", "rectTransform": {"anchoredPosition": [-250, 0]}, "components": [{"type": "Engine.UI.Image"}, {"type": "ZibbleRaiders.UI.UIStyleButton"}]},
      {"name": "Value", "rectTransform": {"sizeDelta": [300, 100]}, "components": [{"type": "Engine.UI.Text"}]},
      {"name": "Right", "rectTransform": {"anchoredPosition": [250, 0]}, "components": [{"type": "Engine.UI.Image"}, {"type": "ZibbleRaiders.UI.UIStyleButton"}]}]})");
  auto& selector = UITests::Get<OptionSelector>(screen, "Screen/Quality");
  auto& left = UITests::Get<UIStyleButton>(screen, "Screen/Quality/Left");
  auto& right = UITests::Get<UIStyleButton>(screen, "Screen/Quality/Right");
  // Records index and text of each reported selection in order, so missing, doubled and swapped
  // reports all fail the comparison below.
  std::vector<std::pair<int, std::string>> changes;
  selector.OnSelectionChanged +=
      [&](int index, const std::string& option) { changes.emplace_back(index, option); };
  // Init reports its selection like a click does, which is why the expected list further down
  // begins with index 0.
  selector.Init(0);
  EXPECT_EQ(screen.ReadText("Screen/Quality/Value"), "Low");
  // Index 0 is the first option, so there is nothing to the left and that button is switched off.
  EXPECT_FALSE(left.Interactable());
  EXPECT_TRUE(right.Interactable());
  // The first two clicks go from 0 to 1 and from 1 to 2. The third also returns true, because the
  // pointer still reaches the disabled button.
  EXPECT_TRUE(screen.Click("Screen/Quality/Right"));
  EXPECT_TRUE(screen.Click("Screen/Quality/Right"));
  EXPECT_TRUE(screen.Click("Screen/Quality/Right"));  // at the end: not interactable, nothing moves
  EXPECT_EQ(selector.SelectionIndex(), 2);
  EXPECT_EQ(screen.ReadText("Screen/Quality/Value"), "High");
  EXPECT_TRUE(left.Interactable());
  EXPECT_FALSE(right.Interactable());
  // Three entries, one from Init and two from the clicks that moved. The third click reported
  // nothing. The check comes before the later Init calls, which could add entries.
  EXPECT_EQ(changes, (std::vector<std::pair<int, std::string>>{{0, "Low"}, {1, "Medium"}, {2, "High"}}));
  selector.Init(7, {});  // keeps the authored options, clamps the selection
  EXPECT_EQ(selector.SelectionIndex(), 2);
  // Here a new list replaces the authored options, and the index -3 is clamped up to 0, the first
  // of them.
  selector.Init(-3, {"On", "Off"});
  EXPECT_EQ(screen.ReadText("Screen/Quality/Value"), "On");
}

TEST(Widgets, TranslatedOptionsFollowTheLocale) {
  Zr::Engine::Logger log;
  // A world of its own that just supplies the localisation assets. The service has to exist before
  // the tester is built, so the tester's own world cannot provide them.
  auto assets = std::make_shared<Zr::Engine::World>();
  // The locale list names the default locale and the tables; the General table is then added under
  // the same Localization prefix.
  assets->Assets().AddText("Localization/Locales",
                           R"({"default": "en", "locales": [{"code": "en", "name": "English"},
    {"code": "de", "name": "Deutsch"}], "tables": ["General"]})");
  assets->Assets().AddText(
      "Localization/General",
      R"({"name": "General", "entries": {"Low": {"en": "Low", "de": "Niedrig"}, "Processing": {"en": "Working"}}})");
  auto localization = std::make_shared<Zr::Engine::Localization>(log, assets->Assets());
  localization->SetSelectedLocale("en");
  // Registers the very object the test holds, so that a locale selected in the test reaches the
  // widgets on the screen.
  ScreenTester screen([&](Kelvora::DependencyInjection::EngineServiceCollection& services) {
    services.AddSingleton<Zr::Engine::Localization>([localization](auto&) { return localization; });
  });
  UITests::ShowJson(screen, "Selector", R"({"name": "Quality", "rectTransform": {},
    "components": [{"type": "ZibbleRaiders.UI.OptionSelector", "fields": {"m_options": ["Low"], "m_translated": true,
      "m_optionText": {"ref": "Value"}}}],
    "children": [{"name": "Value", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]},
                 {"name": "Busy", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"},
                   {"type": "ZibbleRaiders.UI.ProcessingElement", "fields": {"m_processingText": {"ref": "Busy"}}}]}]})");
  // With m_translated set, the option Low is a key into the General table and not the text itself.
  // In English both happen to read the same.
  UITests::Get<OptionSelector>(screen, "Screen/Quality").Init(0);
  EXPECT_EQ(screen.ReadText("Screen/Quality/Value"), "Low");
  localization->SetSelectedLocale("de");
  // The text follows the change of locale without another Init, so the selector must react to the
  // locale itself.
  EXPECT_EQ(screen.ReadText("Screen/Quality/Value"), "Niedrig");

  // "Processing" with 0..3 dots, one more on every 30th frame.
  const std::string base = "Working";
  // The dots depend on the world's own frame number, which need not be zero here, so the loop
  // starts from the current count.
  const std::uint64_t first = screen.World().Time().FrameCount;
  std::vector<std::string> seen;
  // The variable f mirrors the frame number of the tick inside the loop. Five readings are taken,
  // one at each multiple of 30, which takes at most 150 frames.
  for (std::uint64_t f = first + 1; seen.size() < 5; ++f) {
    screen.Tick();
    if (f % 30 == 0) seen.push_back(screen.ReadText("Screen/Quality/Busy"));
  }
  // Five readings cover the whole cycle: one, two and three dots, then none, then one again.
  EXPECT_EQ(seen, (std::vector<std::string>{base + ".", base + "..", base + "...", base, base + "."}));
}

TEST(Widgets, DpiScalingScalesByTheScreensDensity) {
  ScreenTester screen;
  // The panel starts inactive so that the scale is first worked out when the loop activates it,
  // after the density has been set.
  UITests::ShowJson(screen, "Scaled", R"({"name": "Panel", "rectTransform": {}, "active": false,
    "components": [{"type": "ZibbleRaiders.UI.DpiScaling"}]})");
  auto& panel = screen.Find("Screen/Panel");
  struct Case {
    float dpi, scale;
  };
  // The scale is the density divided by 590 and kept between 0.4 and 1. So 420 gives about 0.71,
  // 200 would give 0.34 and is raised to 0.4, and 2000 would give 3.39 and is cut to 1. Zero means
  // no known density and leaves the scale at 1. That case must stay last, because the check after
  // the loop reads the last log line.
  for (const Case& c : {Case{420, 420.0f / 590}, Case{200, 0.4f}, Case{2000, 1.0f}, Case{0, 1.0f}}) {
    screen.World().SetScreenDpi(c.dpi);
    panel.SetActive(true);
    EXPECT_NEAR(panel.GetTransform().LocalScale().x, c.scale, 1e-5f) << c.dpi;
    EXPECT_FLOAT_EQ(panel.GetTransform().LocalScale().z, 1.0f);
    // Switching off again lets the next case go through activation, which is when the new density
    // is picked up.
    panel.SetActive(false);
  }
  EXPECT_EQ(screen.Harness().Logs().back(), "warning: Could not get screen DPI!");
}

TEST(Widgets, SwitcherShowsOneChildAndEmptyPanelsHide) {
  ScreenTester screen;
  // The authored list is C, A, so its index 1 would be A. The test expects B, the child at index
  // 1, which shows that the order of the children counts.
  UITests::ShowJson(screen, "Tabs", R"({"name": "Tabs", "rectTransform": {},
    "components": [{"type": "ZibbleRaiders.UI.WidgetSwitcher",
                    "fields": {"m_selectedIndex": 1, "m_widgets": [{"ref": "C"}, {"ref": "A"}]}}],
    "children": [{"name": "A", "rectTransform": {}}, {"name": "B", "rectTransform": {}}, {"name": "C", "rectTransform": {}}]})");
  auto& tabs = UITests::Get<WidgetSwitcher>(screen, "Screen/Tabs");
  // The authored list is read, and replaced by the children in their order.
  for (const std::string& line : screen.Harness().Logs())
    EXPECT_EQ(line.find("no serialised field"), std::string::npos) << line;
  // Builds a picture of the three tabs, with the letter for an active child and a dash for an
  // inactive one. One comparison thus also proves that the other two are hidden.
  auto active = [&] {
    std::string out;
    for (const char* n : {"A", "B", "C"})
      out += screen.Find(std::string("Screen/Tabs/") + n).ActiveSelf() ? n : "-";
    return out;
  };
  EXPECT_EQ(active(), "-B-");
  // An index beyond the end is clamped to the last child, C.
  tabs.SetSelectedIndex(5);
  EXPECT_EQ(active(), "--C");
  // A negative index is not clamped to the first child but hides them all.
  tabs.SetSelectedIndex(-1);
  EXPECT_EQ(active(), "---");

  UITests::ShowJson(
      screen, "Empty",
      R"({"name": "List", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.DisableIfEmpty"}],
    "children": [{"name": "Row", "rectTransform": {}}]})");
  auto& list = screen.Find("Screen/List");
  EXPECT_TRUE(list.ActiveSelf());
  // Row still exists but is inactive, so a panel counts as empty when it has no active child. The
  // panel notices this in a tick, not at the moment of the change.
  screen.Find("Screen/List/Row").SetActive(false);
  screen.Tick();
  EXPECT_FALSE(list.ActiveSelf());
  screen.Find("Screen/List/Row").SetActive(true);
  screen.Tick();
  EXPECT_FALSE(list.ActiveSelf());  // something else must show it again
}

TEST(Widgets, ScaleToFitScalesForItsAspect) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Fit",
                    R"({"name": "Frame", "rectTransform": {"sizeDelta": [200, 100]}, "children": [
    {"name": "Tall", "rectTransform": {"sizeDelta": [50, 50]},
     "components": [{"type": "ZibbleRaiders.UI.ScaleToFit", "fields": {"m_aspectMode": "WidthControlsHeight", "m_aspectRatio": 0.5}}]},
    {"name": "Fit", "rectTransform": {"sizeDelta": [50, 50], "anchoredPosition": [30, 30]},
     "components": [{"type": "ZibbleRaiders.UI.ScaleToFit", "fields": {"m_aspectMode": "FitInParent", "m_aspectRatio": 1}}]},
    {"name": "Cover", "rectTransform": {"sizeDelta": [50, 50]},
     "components": [{"type": "ZibbleRaiders.UI.ScaleToFit", "fields": {"m_aspectMode": "EnvelopeParent", "m_aspectRatio": 1}}]}]})");
  // The scales are worked out during a frame, so one must run before they are read.
  screen.Tick();
  EXPECT_FLOAT_EQ(screen.Find("Screen/Frame/Tall").GetTransform().LocalScale().y, 2.0f);  // 50 / 0.5 / 50
  // The anchored position belongs to RectTransform, so the plain transform is cast. The cast is
  // valid because the element is declared with a rectTransform.
  const auto& fit =
      static_cast<const Zr::Engine::RectTransform&>(screen.Find("Screen/Frame/Fit").GetTransform());
  // With a ratio of 1 the largest fit in the 200 by 100 parent is 100 by 100. The element keeps
  // its size of 50, so its scale becomes 100 / 50 = 2.
  EXPECT_FLOAT_EQ(fit.LocalScale().x, 2.0f);  // 100 high fits the parent's height
  // The element was authored at (30, 30); fitting it into the parent also moves it back to the
  // centre.
  EXPECT_EQ(fit.AnchoredPosition(), glm::vec2(0.0f));
  // Covering the same parent takes 200 by 200, and 200 / 50 gives 4.
  EXPECT_FLOAT_EQ(screen.Find("Screen/Frame/Cover").GetTransform().LocalScale().x,
                  4.0f);  // 200 wide covers it
}

TEST(Widgets, LinksOpenWebAddressesOnly) {
  std::vector<std::string> opened;
  // The handler is shared by the whole application and captures a local vector by reference, so it
  // has to be cleared before the test returns.
  Zr::Engine::Application::SetOpenUrlHandler([&](const std::string& url) { opened.push_back(url); });
  ScreenTester screen;
  UITests::ShowJson(screen, "Terms", R"({"name": "Terms", "rectTransform": {"sizeDelta": [1600, 100]},
    "components": [{"type": "Engine.UI.Text", "fields": {"m_fontSize": 40,
                     "m_text": "<link=\"www.example.org/terms\">Terms</link> and <link=\"mailto:x\">mail</link>"}},
                   {"type": "ZibbleRaiders.LinkHandler"}]})");
  const auto& text = UITests::Get<Zr::Engine::UI::Text>(screen, "Screen/Terms");
  const Zr::Engine::UI::TextLine& line = text.Layout().Lines.at(0);
  // Turns a character index into a screen point. It takes the middle between the character's left
  // edge and the next one's, and adds the screen centre (960, 540), as the layout is measured from
  // there for this centred text. The 10 moves the point off the line's origin into the letters.
  auto at = [&](std::size_t character) {
    return glm::vec2(960 + (line.CharacterX[character] + line.CharacterX[character + 1]) / 2,
                     540 + line.Origin.y + 10);
  };
  // Indices count the shown text, Terms and mail, without the tags: 0 to 4 are Terms, 6 to 8 are
  // and, 10 to 13 are mail.
  screen.ClickAt(at(1));   // "Terms"
  screen.ClickAt(at(12));  // "mail": not a web address
  screen.ClickAt(at(7));   // " and ": no link
  EXPECT_EQ(opened, std::vector<std::string>{"www.example.org/terms"});
  // The warning comes from the mail link. It is still the last line after the click between the
  // links, so that click logged nothing.
  EXPECT_EQ(screen.Harness().Logs().back(), "warning: Link is not valid");
  // Removes the handler before the vector it writes to goes out of scope.
  Zr::Engine::Application::SetOpenUrlHandler({});
}

TEST(Widgets, SliderValueTextAndIndicators) {
  ScreenTester screen;
  UITests::ShowJson(screen, "Volume", R"({"name": "Volume", "rectTransform": {},
    "components": [{"type": "Engine.UI.Slider", "fields": {"m_maxValue": 4}},
                   {"type": "ZibbleRaiders.SliderValueText", "fields": {"m_slider": {"ref": ""}, "m_text": {"ref": "Label"}, "m_format": "{0:.2f}"}}],
    "children": [{"name": "Label", "rectTransform": {}, "components": [{"type": "Engine.UI.Text"}]},
                 {"name": "Type", "rectTransform": {}, "components": [{"type": "ZibbleRaiders.UI.ItemTypeIndicator",
                   "fields": {"m_icon": {"ref": "Type/Icon"}, "m_backgroundImage": {"ref": "Type/Back"}}}],
                  "children": [{"name": "Icon", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"}]},
                               {"name": "Back", "rectTransform": {}, "components": [{"type": "Engine.UI.Image"}]}]}]})");
  // The slider runs up to 4, and the label shows the share of the range: 1 / 4 = 0.25, with the
  // two decimals of the authored format.
  UITests::Get<Zr::Engine::UI::Slider>(screen, "Screen/Volume").SetValue(1);
  EXPECT_EQ(screen.ReadText("Screen/Volume/Label"), "0.25");
  auto& indicator = UITests::Get<ItemTypeIndicator>(screen, "Screen/Volume/Type");
  // The colour is passed with an alpha of 0.3 on purpose, to see what the background makes of it.
  indicator.Initialize("ui/icons/hat", "", {0.5f, 0.2f, 0.1f, 0.3f});
  const auto& icon = UITests::Get<Zr::Engine::UI::Image>(screen, "Screen/Volume/Type/Icon");
  const auto& back = UITests::Get<Zr::Engine::UI::Image>(screen, "Screen/Volume/Type/Back");
  EXPECT_TRUE(icon.Enabled());
  EXPECT_EQ(icon.Sprite(), "ui/icons/hat");
  EXPECT_FALSE(back.Enabled());
  // Red, green and blue are taken over, but the alpha becomes 1 and not 0.3. The colour is set
  // even though the background image is disabled.
  EXPECT_EQ(back.Color(), glm::vec4(0.5f, 0.2f, 0.1f, 1.0f));
}

}  // namespace
