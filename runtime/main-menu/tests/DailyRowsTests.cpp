// The main menu's daily rows on the shipped template, over the shipped deals: the daily-login
// tile, the daily-win chain following the inventory, and the unread-support marker.
#include <gtest/gtest.h>

#include <ZibbleRaiders/UI/MainMenu/DailyTiles.h>

#include "MenuItems.h"
#include "MenuTestSupport.h"

namespace {

class DailyRows : public MenuTests::ShellScreens {
 protected:
  std::unique_ptr<MenuTests::MenuItems> menuItems;

  void SetUp() override {
    ShellScreens::SetUp();
    menuItems = std::make_unique<MenuTests::MenuItems>(prefs);
    configure = menuItems->Configure();
  }
  void TearDown() override {
    ShellScreens::TearDown();
    menuItems.reset();
  }
  void Own(int loginKeys, bool ticket, int wins) { menuItems->Own(loginKeys, ticket, wins); }
  // Per step 1..6: "x" complete, "*" open with its reward shown, "." open without one.
  std::string Chain() {
    auto& row = Get<ZibbleRaiders::UI::MatchRewards::QuestChainBlocks>(Menu("DailyWins"));
    std::string steps;
    const auto& blocks = row.Blocks();
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      auto& block = it->Get()->GetGameObject();
      const bool done = block.GetTransform().Find("State/Done")->GetGameObject().ActiveSelf();
      const bool reward = block.GetTransform().Find("Reward")->GetGameObject().ActiveSelf();
      steps += done ? (reward ? "?" : "x") : (reward ? "*" : ".");
    }
    return steps;
  }
};

TEST_F(DailyRows, TheTileShowsTheWelcomeEventAndTheWinRowFollowsTheInventory) {
  Own(2, true, 2);
  menuItems->items.Start();
  OpenMenu();
  ASSERT_TRUE(Active(Menu("DailyLogin"))) << screen->Harness().TraceText();
  EXPECT_EQ(screen->ReadText(Menu("DailyLogin/Name")), "Welcome bonus");
  // The last day gives 70 tokens: the tokens' picture for a few.
  EXPECT_TRUE(Active(Menu("DailyLogin/Reward")));
  EXPECT_EQ(Get<Zr::Engine::UI::Image>(Menu("DailyLogin/Reward")).Sprite(), "UI/Currency/Tokens/Few");
  EXPECT_FALSE(Active(Menu("DailyLogin/Preview")));
  // Rewards at one, three and six wins; two won.
  EXPECT_EQ(Chain(), "xx*..*");
  EXPECT_FALSE(Active(Menu("UnreadMessages")));

  // A won match reaches the menu through the inventory.
  Own(2, true, 3);
  menuItems->items.Refresh();
  screen->Tick();
  EXPECT_EQ(Chain(), "xxx..*");
  Own(2, true, 9);
  menuItems->items.Refresh();
  screen->Tick();
  EXPECT_EQ(Chain(), "xxxxxx");
  // The tile opens the event.
  ASSERT_TRUE(screen->Click(Menu("DailyLogin")));
  EXPECT_NE(screen->Harness().TraceText().find("MainMenu (DailyBonus)"), std::string::npos)
      << screen->Harness().TraceText();
}

TEST_F(DailyRows, TheTileHidesOnceEveryDayIsClaimedAndTheMarkerShowsUnreadReplies) {
  Own(7, false, 0);
  menuItems->items.Start();
  menuItems->support->SetUnreadMessageCount(2);
  OpenMenu();
  EXPECT_FALSE(Active(Menu("DailyLogin")));
  EXPECT_EQ(Chain(), "*.*..*");
  EXPECT_TRUE(Active(Menu("UnreadMessages")));
  // The options show it too; back on the menu the marker follows the service again.
  ASSERT_TRUE(screen->Click(Menu("Entries/Options")));
  EXPECT_TRUE(Active(In("Options", "Panel/UnreadMessages")));
  menuItems->support->SetUnreadMessageCount(0);
  ASSERT_TRUE(screen->Click(In("Options", "Panel/Back")));
  screen->Tick(2);
  EXPECT_FALSE(Active(Menu("UnreadMessages")));
}

}  // namespace
