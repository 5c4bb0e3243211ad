// Levels and experience on the class items, the matchmaking skill level, quests and the
// daily-win chain, available drops and the completion flags.
#include <gtest/gtest.h>

#include <limits>

#include "EconomyTestSupport.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

using namespace EconomyTest;

namespace {
const std::string kMedic = "item.characterclass.medic";
const std::string kScout = "item.characterclass.scout";

// Collects the log lines of a scope.
struct Logs {
  // The handler captures this, so the object must stay where it was built. There is one handler
  // for the process: a second Logs would take over from the first, and the destructor sets an
  // empty handler without restoring an earlier one.
  Logs() {
    Zr::SetLogHandler([this](Zr::LogLevel level, std::string_view text) {
      // The level is put in front of the text, so the expected lines check the severity and the
      // message together.
      Lines.push_back(std::string(Zr::ToString(level)) + ": " + std::string(text));
    });
  }
  ~Logs() { Zr::SetLogHandler({}); }
  std::vector<std::string> Lines;
};

// Makes one step of the daily-win chain. The count in must_have is the number of wins at which the
// step is reached.
Json WinReward(const std::string& id, int wins) {
  Json deal = Deal(id);
  deal["items"] = {Amount("item.currency.battlebond", 50)};
  deal["requirements"] = {{"must_have", {Amount("item.ticket.daily.win", wins)}}};
  return deal;
}
}  // namespace

TEST(Progression, TotalExperienceAlongTheAuthoredCurve) {
  // The content's curve: 500 to reach level 2, 1500 to reach 3, 3000 to reach 4, 6000 to reach 5.
  ItemsFixture f;
  f.gameData = Json::parse(R"({"leveling": )" +
                           Leveling({{kMedic, {{1, 0}, {2, 500}, {3, 1500}, {4, 3000}, {5, 6000}}}}).dump() +
                           R"(, "zibble_road": []})");
  f.Start();
  struct Case {
    int level, exp, total;
    bool max;
    int toNext;
  };
  // The exp of an item counts from the start of its level, so the total adds the requirements
  // passed so far: level 4 with 2999 gives 0 + 500 + 1500 + 3000 + 2999 = 7999. The last column is
  // the requirement of the next level, or -1 at the top.
  const Case cases[] = {
      {0, 0, 0, false, 0},  // not owned: level 0 (level 1 needs nothing)
      {1, 0, 0, false, 500},        {1, 499, 499, false, 500},  {2, 0, 500, false, 1500},
      {2, 1499, 1999, false, 1500}, {3, 40, 2040, false, 3000}, {4, 2999, 7999, false, 6000},
      {5, 0, 11000, true, -1},      {5, 123, 11123, true, -1},
  };
  for (const Case& c : cases) {
    f.inventory = Json::array();
    // Level 0 is tested by leaving the item out of the inventory, not by an item whose level is 0.
    if (c.level > 0) f.inventory.push_back(Owned(kMedic, {{"level", c.level}, {"exp", c.exp}}));
    f.Refresh();
    EXPECT_EQ(Extensions::GetCurrentLevel(f.Items(), kMedic), c.level);
    EXPECT_EQ(Extensions::GetTotalExperience(f.Items(), kMedic), c.total)
        << "level " << c.level << " exp " << c.exp;
    EXPECT_EQ(Extensions::IsMaxLevel(f.Items(), kMedic), c.max) << c.level;
    EXPECT_EQ(Extensions::GetExpRequiredToLevelUp(f.Items(), kMedic, c.level), c.toNext) << c.level;
  }
}

TEST(Progression, ExperienceGainBetweenTwoStates) {
  ItemsFixture f;
  // The medic's table begins at level 3 and the scout's at 2, so steps to levels without an entry
  // can be tried as well.
  f.gameData = Json::parse(
      R"({"leveling": )" +
      Leveling({{kMedic, {{3, 100}, {4, 200}, {5, 300}}}, {kScout, {{2, 100}, {3, 200}}}}).dump() +
      R"(, "zibble_road": []})");
  f.inventory = {Owned(kScout, {{"level", 3}, {"exp", 40}})};
  f.Start();
  auto& items = f.Items();
  EXPECT_EQ(Extensions::CalculateTotalExperienceGain(items, kMedic, 2, 4, 30, 10), 280)
      << "(100 - 30) + 200 + 10";
  // Within one level the gain is just the difference in exp, 70 - 30, and no level requirement
  // enters.
  EXPECT_EQ(Extensions::CalculateTotalExperienceGain(items, kMedic, 4, 4, 30, 70), 40);
  // The scout at level 3 has passed 100 and 200 and holds 40 more, which makes 340. The missing
  // entry for level 1 takes nothing off here.
  EXPECT_EQ(Extensions::GetTotalExperience(items, kScout), 340);
  // Levels 3, 4 and 5 give 600, levels 6 and 7 are not in the table and take off 1 each, and the 5
  // exp at the end are added, which makes 603.
  EXPECT_EQ(Extensions::CalculateTotalExperienceGain(items, kMedic, 2, 7, 0, 5), 100 + 200 + 300 - 1 - 1 + 5)
      << "each missing level counts -1";
  {
    Logs logs;
    // A level that goes down is recorded as an error, but the call still returns a number and
    // raises nothing.
    EXPECT_EQ(Extensions::CalculateTotalExperienceGain(items, kMedic, 4, 2, 0, 0), 300);
    EXPECT_EQ(
        logs.Lines,
        (std::vector<std::string>{"Error: levelAfter should be greater than or equal to levelBefore."}));
  }
  // A malformed level far beyond the table neither stalls nor wraps.
  // 100 + 200 + 300, then -1 for each of the levels 5 .. max - 1 that the table lacks.
  EXPECT_EQ(Extensions::CalculateTotalExperienceGain(items, kMedic, 2,
                                                     std::numeric_limits<std::int32_t>::max(), 0, 0),
            605 - std::numeric_limits<std::int32_t>::max());
}

TEST(Progression, SumsSaturateInsteadOfWrapping) {
  ItemsFixture f;
  // One such value fits into 32 bits, whose limit is 2,147,483,647, but the sum of two does not.
  // The medic alone comes to 6,000,000,000.
  const int big = 2'000'000'000;
  f.gameData = Json::parse(R"({"leveling": )" +
                           Leveling({{kMedic, {{2, big}, {3, big}}}, {kScout, {{2, big}, {3, big}}}}).dump() +
                           R"(, "zibble_road": []})");
  f.inventory = {Owned(kMedic, {{"level", 3}, {"exp", big}}), Owned(kScout, {{"level", 3}, {"exp", big}})};
  f.Start();
  f.UseUtility();
  EXPECT_EQ(Extensions::GetTotalExperience(f.Items(), kMedic), std::numeric_limits<std::int32_t>::max());
  // Each class total is already at the limit, so adding the two tests the sum over the classes
  // separately from the sum within one class.
  EXPECT_EQ(f.Utility().GetTotalXp(), std::numeric_limits<std::int32_t>::max());
  // A total that wrapped around to a negative number would fall below the line and give level 0.
  EXPECT_EQ(f.Utility().GetSkillLevel(), 2);
}

TEST(Progression, MissingLevelingIsNamed) {
  ItemsFixture f;
  // The medic has an entry whose levels are null and the scout has no entry at all. The two gaps
  // have different messages, and both name the item.
  f.gameData = Json::parse(
      R"({"leveling": {"item_leveling": {"item.characterclass.medic": {"levels": null}}}, "zibble_road": []})");
  f.inventory = {Owned(kScout, {{"level", 2}})};
  f.Start();
  EXPECT_EQ(ErrorOf([&] { Extensions::GetExpRequiredToLevelUp(f.Items(), kScout, 1); }),
            "Item leveling not found for item: item.characterclass.scout");
  EXPECT_EQ(ErrorOf([&] { Extensions::IsMaxLevel(f.Items(), kMedic); }),
            "Item leveling levels not found for item: item.characterclass.medic");
}

TEST(Progression, SkillLevelAtTheNewbieLine) {
  // The level jumps from 0 to 2 at a total of exactly 10000, with no 1 in between in these rows.
  const std::pair<int, int> cases[] = {
      {0, 0}, {9999, 0}, {10000, 2}, {10001, 2}, {std::numeric_limits<std::int32_t>::max(), 2}};
  for (const auto& [total, level] : cases) EXPECT_EQ(ZrUtility::SkillLevelFor(total), level) << total;

  ItemsFixture f;
  f.gameData =
      Json::parse(R"({"leveling": )" + Leveling({{kMedic, {{2, 5000}}}, {kScout, {{2, 4000}}}}).dump() +
                  R"(, "zibble_road": []})");
  // The medic has 5000 + 999 and the scout 4000 at level 1, where no requirement has been passed.
  // Together that is 9999, one below the line, and the next inventory adds the missing point.
  f.inventory = {Owned(kMedic, {{"level", 2}, {"exp", 999}}), Owned(kScout, {{"level", 1}, {"exp", 4000}})};
  f.Start();
  f.UseUtility();
  EXPECT_EQ(f.Utility().GetTotalXp(), 9999);
  EXPECT_EQ(f.Utility().GetSkillLevel(), 0);
  f.inventory = {Owned(kMedic, {{"level", 2}, {"exp", 1000}}), Owned(kScout, {{"level", 1}, {"exp", 4000}})};
  f.Refresh();
  EXPECT_EQ(f.Utility().GetSkillLevel(), 2);
}

TEST(Quests, QuestDealsThenTheDailyWinChain) {
  ItemsFixture f;
  Json score = Deal("deal.daily.quest.score");
  score["description"] = "DailyScoreQuest";
  score["requirements"] = {{"must_have", {Amount("item.ticket.daily.score", 1500)}}};
  Json weekly = Deal("deal.weekly.quest.wins");
  weekly["description"] = "WeeklyWinsQuest";
  weekly["requirements"] = {{"must_have", {Amount("item.ticket.daily.win", 10)}}};
  Json noProgress = Deal("deal.quest.empty");
  // An empty must-have list leaves the quest without an item to measure progress by.
  noProgress["requirements"] = {{"must_have", Json::array()}};
  // The win rewards are mixed in between the quests on purpose. The result has the quests in this
  // order and the chain after them, wherever its deals stand in the list.
  f.deals = {score,
             WinReward("deal.daily.winreward1", 1),
             weekly,
             noProgress,
             WinReward("deal.daily.winreward3", 3),
             WinReward("deal.daily.winreward3b", 3),
             WinReward("deal.daily.winreward6", 6)};
  f.Start();
  const auto quests = Extensions::GetQuests(f.Items());
  // An assertion and not an expectation, because the lines below index the list up to 2.
  ASSERT_EQ(quests.size(), 3u) << "a quest deal without a progress item is skipped";
  EXPECT_EQ(quests[0].TextLocalizationEntry, "DailyScoreQuest");
  // The score quest passes its target of 1500 on to the text. The weekly quest has a target of 10
  // and passes no arguments at all.
  EXPECT_EQ(quests[0].LocalizationStringArgs, std::vector<std::int32_t>{1500});
  EXPECT_EQ(quests[0].ProgressItem->ItemId(), "item.ticket.daily.score");
  EXPECT_FALSE(quests[0].IsChainQuest());
  EXPECT_EQ(quests[1].TextLocalizationEntry, "WeeklyWinsQuest");
  EXPECT_FALSE(quests[1].LocalizationStringArgs.has_value());
  const auto& chain = quests[2];
  EXPECT_TRUE(chain.IsChainQuest());
  // The chain's maximum is the count of its last step, not the number of its steps.
  EXPECT_EQ(chain.MaxProgress(), 6);
  std::vector<std::pair<int, std::string>> steps;
  for (const auto& [threshold, deal] : chain.RewardPerProgress) steps.emplace_back(threshold, deal->Id());
  EXPECT_EQ(steps,
            (std::vector<std::pair<int, std::string>>{
                {1, "deal.daily.winreward1"}, {3, "deal.daily.winreward3"}, {6, "deal.daily.winreward6"}}))
      << "a second deal at the same count is skipped";
  EXPECT_EQ(chain.ProgressItem->ItemId(), "item.ticket.daily.win");
}

TEST(Quests, AvailableDropsCountOneClaimableDailyReward) {
  ItemsFixture f;
  f.deals = {WinReward("deal.daily.winreward1", 1), WinReward("deal.daily.winreward3", 3)};
  // Each row holds drop keys, wins and the expected drops. With 3 wins the rewards at 1 and at 3
  // are both within reach, yet they add a single drop: 2 keys give 3, and no keys give 1.
  const std::tuple<int, int, int> cases[] = {{2, 0, 2}, {2, 1, 3}, {2, 3, 3}, {0, 3, 1}};
  f.Start();
  for (const auto& [keys, wins, drops] : cases) {
    f.inventory = Json::array();
    if (keys > 0) f.inventory.push_back(Owned("item.ticket.zibbledrop", {{"quantity", keys}}));
    if (wins > 0) f.inventory.push_back(Owned("item.ticket.daily.win", {{"quantity", wins}}));
    f.Refresh();
    EXPECT_EQ(Extensions::GetAvailableZibbleDrops(f.Items()), drops) << keys << " keys, " << wins << " wins";
  }
}

TEST(Completion, FlagsReadTheInventoryAndAFailedSaveIsRecordedAndLeft) {
  ItemsFixture f;
  f.deals = {Deal("deal.tutorial.gameplay"), Deal("deal.tutorial.botmatch")};
  f.Start();
  EXPECT_FALSE(Extensions::IsTutorialCompleted(f.Items()));
  EXPECT_FALSE(Extensions::IsPracticeMatchCompleted(f.Items()));

  // Refused by the service: logged once, nothing retried, and the flag stays false.
  f.purchaseStatus = 500;
  {
    Logs logs;
    Extensions::SaveTutorialCompletion(f.Items());
    // The service's answer is delivered here, so this has to run while logs is still in scope or
    // the warning would not be collected.
    f.dispatcher->Drain();
    EXPECT_EQ(logs.Lines,
              (std::vector<std::string>{"Warning: Failed to save tutorial completion: 500 refused"}));
  }
  // One entry shows that the purchase was sent once and not repeated after the refusal.
  EXPECT_EQ(f.purchases, (std::vector<std::string>{"deal.tutorial.gameplay"}));
  EXPECT_FALSE(Extensions::IsTutorialCompleted(f.Items()))
      << "nothing the service did not confirm is shown as owned";

  // Granted: the service's inventory says so.
  f.purchaseStatus = 200;
  // The flag depends on this ticket in the inventory, not on the purchase call. It is set before
  // saving, so that the service has it to report once the purchase goes through.
  f.inventory = {Owned("item.ticket.tutorial.botmatch")};
  Extensions::SavePracticeMatchCompletion(f.Items());
  f.dispatcher->Drain();
  EXPECT_TRUE(Extensions::IsPracticeMatchCompleted(f.Items()));

  // A deal the cache does not hold cannot be bought: recorded, never raised (it runs at every start).
  ItemsFixture empty;
  empty.Start();
  Logs logs;
  // No Drain follows, so the error has to be recorded during the call itself. Its code is 0, where
  // the refused purchase above reported 500.
  EXPECT_NO_THROW(Extensions::SavePracticeMatchCompletion(empty.Items()));
  EXPECT_EQ(logs.Lines, (std::vector<std::string>{"Error: Failed to save tutorial completion: 0 Did not find "
                                                  "deal with id 'deal.tutorial.botmatch'"}));
}

TEST(ClassAssets, ClassConfigsAndCosmeticTemplates) {
  ItemsFixture f;
  f.Start();
  // "Scout" with a capital and "medic" without both find their class, so the case of the name does
  // not matter.
  EXPECT_EQ(Extensions::GetClassConfigAsset(f.Items(), "Scout").Id, 1203u);
  EXPECT_EQ(Extensions::GetClassConfigAsset(f.Items(), "medic").Id, 1201u);
  // An empty name is refused as a missing argument, while an unknown one such as "pilot" gets a
  // message that quotes it.
  EXPECT_THROW(Extensions::GetClassConfigAsset(f.Items(), ""), Zr::ArgumentNullException);
  try {
    Extensions::GetClassConfigAsset(f.Items(), "pilot");
    ADD_FAILURE();
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find item.characterclass for class named: \"pilot\"");
  }
  EXPECT_EQ(Extensions::GetCosmeticItemTemplate(f.Items(), std::string("item.headwear.cap")),
            "Characters/Hats/cap");
  // No item and an empty id both stand for no cosmetic and give an empty template, where the class
  // lookup above throws on an empty name.
  EXPECT_EQ(Extensions::GetCosmeticItemTemplate(f.Items(), std::nullopt), "");
  EXPECT_EQ(Extensions::GetCosmeticItemTemplate(f.Items(), std::string()), "");
}
