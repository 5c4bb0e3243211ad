// The quest chain row of the match rewards on a world of its own: one block per step with the
// last step first, rewards ahead of the progress, the countdown once the chain is done, and the
// chain's tally one step a quarter second.
#include <gtest/gtest.h>

#include <memory>

#include "EconomyTestSupport.h"
#include "Engine/Module.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "ZibbleRaiders/UI/Rewards/MatchRewards.h"
#include "ZibbleRaiders/UI/Rewards/Module.h"

namespace {

using namespace ZibbleRaiders::UI::MatchRewards;

struct ChainFixture : ::testing::Test {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World W{&Clock};
  QuestElement* Row = nullptr;
  QuestChainBlocks* Chain = nullptr;

  ChainFixture() {
    Zr::Engine::EngineModule();
    ZibbleRaiders::UI::Rewards::Module();
    W.Assets().AddText("test/Chain", R"({"name": "Quest", "components": [
        {"type": "ZibbleRaiders.UI.ZibbleDrops.QuestElement", "fields": {"m_chainBlocks": {"ref": "Blocks"},
          "m_amountText": {"ref": "Amount"}, "m_completed": {"ref": "Done"}}}],
      "children": [{"name": "Amount", "components": [{"type": "Engine.UI.Text"}]}, {"name": "Done", "active": false},
        {"name": "Blocks", "components": [{"type": "ZibbleRaiders.UI.MatchRewards.QuestChainBlocks", "fields": {
            "m_blockTemplate": {"ref": "Blocks/Block"}, "m_dailyDropCountdown": {"ref": "Blocks/Countdown"},
            "m_showTimerWhenCompleted": true}}],
          "children": [{"name": "Countdown"},
            {"name": "Block", "components": [{"type": "ZibbleRaiders.UI.MatchRewards.QuestChainBlock", "fields": {
               "m_switcher": {"ref": "Blocks/Block/State"}, "m_rewardElement": {"ref": "Blocks/Block/Reward"},
               "m_flashElement": {"ref": "Blocks/Block/State"}}}],
             "children": [
               {"name": "State", "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"},
                 {"type": "ZibbleRaiders.UI.WidgetSwitcher"}],
                "children": [{"name": "Open"}, {"name": "Complete", "active": false}]},
               {"name": "Reward", "components": [{"type": "ZibbleRaiders.UI.StyleSystem.UIStyleElement"}]}]}]}]})");
    auto& object = W.Instantiate(*W.Assets().Load<Zr::Engine::Template>("test/Chain"));
    Row = object.GetComponent<QuestElement>();
    Chain = object.GetTransform().Find("Blocks")->GetGameObject().GetComponent<QuestChainBlocks>();
  }
  EconomyTest::ItemsFixture Items;
  // Rewards at steps 1, 3 and 6.
  ZibbleRaiders::QuestData Quest() {
    Items.deals = {EconomyTest::Deal("deal.daily.winreward1"), EconomyTest::Deal("deal.daily.winreward3"),
                   EconomyTest::Deal("deal.daily.winreward6")};
    Items.Start();
    ZibbleRaiders::QuestData quest;
    for (int step : {1, 3, 6})
      quest.AddStep(step, Items.DealOf("deal.daily.winreward" + std::to_string(step)));
    return quest;
  }
  // Per step 1 .. 6: "C" complete or "o" open, "R" with its reward shown.
  std::string Steps() const {
    std::string out;
    const auto& blocks = Chain->Blocks();
    for (std::size_t i = blocks.size(); i-- > 0;) {
      auto* block = blocks[i].Get();
      out += block->Complete() ? "C" : "o";
      out += block->RewardShown() ? "R " : "_ ";
    }
    return out;
  }
  bool Shown(const char* path) const { return Row->GetTransform().Find(path)->GetGameObject().ActiveSelf(); }
  void Seconds(float s) {
    for (float t = 0; t < s; t += 0.05f) {
      Clock.Advance(0.05);
      W.Tick();
    }
  }
};

}  // namespace

TEST_F(ChainFixture, OneBlockPerStepWithTheRewardsAheadAndTheCountdownOnceDone) {
  Row->Init(Quest());
  ASSERT_EQ(Chain->Blocks().size(), 6u);
  EXPECT_TRUE(Chain->Blocks().front().Get()->HasReward()) << "block 0 holds the last step";
  const struct {
    int wins;
    const char* steps;
    bool countdown;
  } cases[] = {
      {0, "oR o_ oR o_ o_ oR ", false},
      {3, "C_ C_ C_ o_ o_ oR ", false},
      {6, "C_ C_ C_ C_ C_ C_ ", true},
      {2, "C_ C_ oR o_ o_ oR ", false},  // back again: rewards return ahead of the progress
  };
  for (const auto& c : cases) {
    Row->SetProgress(c.wins);
    EXPECT_EQ(Steps(), c.steps) << c.wins;
    EXPECT_EQ(Shown("Blocks/Countdown"), c.countdown) << c.wins;
  }
}

TEST_F(ChainFixture, TheChainTallyCountsAStepAQuarterSecondAndStopsAtItsLast) {
  Row->Init(Quest());
  // From 2 to 9 on a chain of 6: a second's delay, four steps, half a second, then done.
  Row->StartRoutine(Row->TallyProcess(2, 9, 1.0f, 3.0f));
  Seconds(0.9f);
  EXPECT_EQ(Row->CurrentAmount(), 2);
  Seconds(0.5f);  // 1.4 s: the first step is counted
  EXPECT_EQ(Row->CurrentAmount(), 3);
  Seconds(0.8f);  // 2.2 s: all four steps
  EXPECT_EQ(Row->CurrentAmount(), 6);
  EXPECT_FALSE(Shown("Done"));
  Seconds(0.4f);  // 2.6 s: half a second later it is complete
  EXPECT_TRUE(Shown("Done"));
  EXPECT_EQ(Steps(), "C_ C_ C_ C_ C_ C_ ");
}
