// The price button, the medal bar and the token counter on real screen templates.
#include <gtest/gtest.h>

#include <ZibbleRaiders/UI/Testing/ScreenTester.h>

#include <Engine/UI/Selectable.h>
#include <Engine/UI/Text.h>

#include "EconomyTestSupport.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"

using namespace EconomyTest;
using ZibbleRaiders::UI::Store::MayhemMedalBar;
using ZibbleRaiders::UI::Store::PurchaseButton;
using ZibbleRaiders::UI::Store::ZibbleTokensCounter;
using ZibbleRaiders::UI::Testing::ScreenTester;

namespace {

// Hosts one widget on a test screen whose item service is the fixture's. The factory captures
// `this` and reads f.service when it is resolved, so the fixture must be started first and must
// outlive the screen. `f` is declared before `screen` so that it is bound before the tester is
// built.
struct Screen {
  explicit Screen(ItemsFixture& items)
      : f(items), screen([this](Kelvora::DependencyInjection::EngineServiceCollection& services) {
          services.AddSingleton<ClientEngine::IEngineItemService>([this](auto&) { return f.service; });
        }) {}
  // Registers the JSON as the text asset "Widget" and shows it by that name. The template's root
  // then sits under "Screen", so "Buy" is found at "Screen/Buy".
  Zr::Engine::GameObject& Show(const std::string& json) {
    screen.World().Assets().AddText("Widget", json);
    return screen.Show("Widget");
  }
  // The path must lead to an object that carries T, as the component pointer is dereferenced
  // directly.
  template <class T>
  T& Get(const std::string& path) {
    return *screen.Find(path).GetComponent<T>();
  }
  ItemsFixture& f;
  ScreenTester screen;
};

// The refs are paths relative to the template's root: "Row/Price" here is "Screen/Buy/Row/Price"
// in the test.
const char* kPriceButton = R"({"name": "Buy", "rectTransform": {"sizeDelta": [300, 100]},
  "components": [{"type": "Engine.UI.Image"}, {"type": "ZibbleRaiders.UI.Store.PurchaseButton",
    "fields": {"m_text": {"ref": "Row/Price"}, "m_plusIcon": {"ref": "Plus"}}}],
  "children": [{"name": "Row", "components": [{"type": "Engine.UI.HorizontalLayoutGroup"}],
                "children": [{"name": "Price", "components": [{"type": "Engine.UI.Text"}]}]},
               {"name": "Plus", "components": [{"type": "Engine.UI.Image"}]}]})";

const char* kMedalBar = R"({"name": "Medals", "rectTransform": {"sizeDelta": [400, 40]},
  "components": [{"type": "ZibbleRaiders.UI.Store.MayhemMedalBar", "fields": {"m_slider": {"ref": "Slider"}, "m_counterText": {"ref": "Count"}}}],
  "children": [{"name": "Slider", "components": [{"type": "Engine.UI.Slider"}]},
               {"name": "Count", "components": [{"type": "Engine.UI.Text"}]}]})";

}  // namespace

TEST(PurchaseButton, ShowsThePriceAsPayableOrNot) {
  ZibbleRaiders::Economy::Module();
  ItemsFixture f;
  f.Start();
  Screen s(f);
  s.Show(kPriceButton);
  auto& button = s.Get<PurchaseButton>("Screen/Buy");
  auto& price = s.Get<Zr::Engine::UI::Text>("Screen/Buy/Row/Price");
  // Reads the class list anew on each call, so it sees what the latest SetPrice left.
  auto has = [&](const std::string& name) {
    const auto& list = button.ClassList();
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // A price that cannot be paid shows in three ways at once: red text, the plus icon and the
  // invalid class.
  button.SetPrice(250, false);
  EXPECT_EQ(price.GetText(), "250");
  EXPECT_EQ(price.Color(), glm::vec4(1, 0, 0, 1));
  EXPECT_TRUE(s.screen.Find("Screen/Buy/Plus").ActiveSelf());
  EXPECT_TRUE(has("button-purchase-invalid"));
  EXPECT_FALSE(has("button-purchase"));
  // The same button is reused to show that the states replace each other: the icon and the invalid
  // class must go, not just the colour. The price has no digit grouping, unlike the token counter.
  button.SetPrice(1200, true);
  EXPECT_EQ(price.GetText(), "1200");
  EXPECT_EQ(price.Color(), glm::vec4(1, 1, 1, 1));
  EXPECT_FALSE(s.screen.Find("Screen/Buy/Plus").ActiveSelf());
  EXPECT_TRUE(has("button-purchase"));
  EXPECT_FALSE(has("button-purchase-invalid"));
}

TEST(MayhemMedalBar, FillsTowardsTheSubstituteMedalPriceAndFollowsTheInventory) {
  ZibbleRaiders::Economy::Module();
  ItemsFixture f;
  Json road = Deal("deal.zibbleroad.weapon.rifle");
  road["prices"] = Price({Amount("item.currency.zibbletoken", 100)});
  road["substitute_prices"] = Price({Amount("item.currency.battlebond", 1000)});
  f.deals = {road};
  f.inventory = {Owned("item.currency.battlebond", {{"quantity", 250}})};
  f.Start();
  Screen s(f);
  s.Show(kMedalBar);
  auto& bar = s.Get<MayhemMedalBar>("Screen/Medals");
  auto& slider = s.Get<Zr::Engine::UI::Slider>("Screen/Medals/Slider");
  auto count = [&] { return s.screen.ReadText("Screen/Medals/Count"); };

  // A maximum of zero must give an empty slider instead of a division by zero, while the text
  // still shows the owned amount.
  bar.Initialize(0);
  EXPECT_EQ(slider.Value(), 0.0f);
  EXPECT_EQ(count(), "250/0");
  // The maximum comes from the substitute price of 1000 battlebonds, not from the 100 tokens, so
  // 250 owned fills 250 / 1000 = 0.25.
  bar.Initialize(*f.DealOf("deal.zibbleroad.weapon.rifle"));
  EXPECT_EQ(bar.MaxAmount(), 1000);
  EXPECT_FLOAT_EQ(slider.Value(), 0.25f);
  EXPECT_EQ(count(), "250/1000");

  f.inventory = {Owned("item.currency.battlebond", {{"quantity", 600}})};
  // Replacing the fixture's inventory is not enough; the bar follows once the refresh has run.
  f.Refresh();
  EXPECT_EQ(count(), "600/1000") << "follows the inventory while enabled";
  s.screen.Find("Screen/Medals").SetActive(false);
  f.inventory = {Owned("item.currency.battlebond", {{"quantity", 900}})};
  f.Refresh();
  EXPECT_EQ(count(), "600/1000") << "not while disabled";
  // No refresh follows the 900 set above, so the bar must read the inventory again by itself on
  // being enabled.
  s.screen.Find("Screen/Medals").SetActive(true);
  EXPECT_EQ(count(), "900/1000") << "refreshed when enabled again";
  // Hides the text's object; the slider is a separate child.
  bar.ShowText(false);
  EXPECT_FALSE(s.screen.Find("Screen/Medals/Count").ActiveSelf());
}

TEST(ZibbleTokensCounter, ShowsTheTokensGroupedByThree) {
  ZibbleRaiders::Economy::Module();
  ItemsFixture f;
  f.inventory = {Owned("item.currency.zibbletoken", {{"quantity", 1234567}})};
  f.Start();
  Screen s(f);
  s.Show(
      R"({"name": "Tokens", "components": [{"type": "ZibbleRaiders.UI.Store.ZibbleTokensCounter", "fields": {"m_counterText": {"ref": "Count"}}}],
      "children": [{"name": "Count", "components": [{"type": "Engine.UI.Text"}]}]})");
  // Seven digits take two separators, counted from the right. The 80 checked below is too short
  // for one and must stay plain.
  EXPECT_EQ(s.screen.ReadText("Screen/Tokens/Count"), "1 234 567");
  f.inventory = {Owned("item.currency.zibbletoken", {{"quantity", 80}})};
  f.Refresh();
  EXPECT_EQ(s.screen.ReadText("Screen/Tokens/Count"), "80");
}
