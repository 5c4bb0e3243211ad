// The match-end preparation in the state-machine harness: quest progress and class gains from the
// inventory before and after the refresh, reward purchases one at a time, three refresh tries,
// the practice entry; and the class experience line.
#include <gtest/gtest.h>

// The state-machine headers first: they name the engine as "Engine::" from inside Kelvora.
#include "Kelvora/HSM/Testing/HSMHarness.h"

#include <cmath>

#include "EconomyTestSupport.h"
#include "ZibbleRaiders/Economy/MatchRewards/ClassXP.h"
#include "ZibbleRaiders/Economy/MatchRewards/PrepareMatchRewards.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

using namespace EconomyTest;
using ZibbleRaiders::HSM::MatchEndRewards::PrepareMatchRewards;
using ZibbleRaiders::Managers::DealPurchaseEventData;
using ZibbleRaiders::Managers::IDealPurchases;
using ZibbleRaiders::UI::MatchRewards::MatchRewardsContext;

namespace {

// Buys through the item service, as the store manager does, and counts what is outstanding.
class FakeStore final : public IDealPurchases {
 public:
  // The store keeps a reference to the fixture, so the fixture must outlive it. The tests meet
  // this by declaring the fixture first.
  explicit FakeStore(ItemsFixture& f) : m_f(f) {}
  DealPurchaseSuccess& OnDealPurchaseSuccess() override { return m_success; }
  DealPurchaseFailed& OnDealPurchaseFailed() override { return m_failed; }
  void PurchaseDeal(const std::shared_ptr<ClientEngine::IShopDeal>& deal, std::uint16_t, const std::string&,
                    bool) override {
    // Counted before the service is called, so that an answer arriving during the call would still
    // find its own purchase in the count.
    MaxOutstanding = std::max(MaxOutstanding, ++Outstanding);
    // The count and the price name handed in are not used: the service is asked for one piece at
    // the "default" price. The callbacks capture this, so the store has to live until the last
    // answer is delivered.
    m_f.service->PurchaseDeal(
        deal, 1, "default", false, nullptr,
        [this, deal](const auto& response) {
          // Lowered before the event goes out. A listener that buys the next deal from inside the
          // event then moves the count from 0 to 1. The other order would make it 2 and report an
          // overlap that did not happen.
          --Outstanding;
          m_success.Invoke(DealPurchaseEventData{deal, "[]", response->RollInfo});
        },
        [this](std::int32_t code, const std::string& error) {
          --Outstanding;
          m_failed.Invoke(code, error);
        });
  }
  int Outstanding = 0;
  int MaxOutstanding = 0;

 private:
  ItemsFixture& m_f;
  DealPurchaseSuccess m_success;
  DealPurchaseFailed m_failed;
};

// Builds a quest deal that pays 10 medals once the player holds target of the progress item. The
// must-have entry serves as both the goal and the purchase condition. Without the last argument,
// must_not_have is JSON null.
Json Quest(const std::string& id, const std::string& progressItem, int target, Json mustNotHave = nullptr) {
  Json deal = Deal(id);
  deal["items"] = {Amount("item.currency.battlebond", 10)};
  deal["requirements"] = {{"must_have", {Amount(progressItem, target)}}, {"must_not_have", mustNotHave}};
  return deal;
}

// Runs the state in a small machine on top of the fixture's item service. The usual order is to
// start the fixture, which loads the inventory from before the match, then change the fixture's
// answers, then call Start and Run. Done, Context and InventoryRequests read the outcome.
struct Harness {
  explicit Harness(ItemsFixture& items)
      : f(items),
        store(std::make_shared<FakeStore>(items)),
        h({&ZibbleRaiders::Economy::Module()}, [this](auto& services) {
          // The state gets the very service the test loaded, so the inventory cached by the
          // fixture's Start is what it sees as the state before the match.
          services.template AddSingleton<ClientEngine::IEngineItemService>(
              [this](auto&) { return f.service; });
          services.template AddSingleton<IDealPurchases>(
              [this](auto&) { return std::static_pointer_cast<IDealPurchases>(store); });
        }) {
    h.AddText(
        "Screens/MatchRewards",
        R"({"name": "MatchRewards", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
            {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}, {"type": "ZibbleRaiders.UI.MatchRewards.MatchRewardsContext"}]})");
    // Both entry points lead to the same state but through different entries, Entry and
    // PracticeEntry. Done compares the names Root, Prepare and Done as text, so renaming one of
    // them here means changing the string there too.
    h.AddText("Root", R"({"entryPoints": ["Match", "Practice"], "screen": "Screens/MatchRewards",
            "entryConnections": [{"point": "Match", "targets": [{"state": "Prepare", "entry": "Entry"}]},
                                 {"point": "Practice", "targets": [{"state": "Prepare", "entry": "PracticeEntry"}]}],
            "states": [
              {"name": "Prepare", "class": "ZibbleRaiders.HSM.MatchEndRewards.PrepareMatchRewards",
               "exits": [{"point": "Done", "targets": [{"state": "Shown", "entry": "Wait"}]}]},
              {"name": "Shown", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": "1000"}]})");
  }
  void Start(const std::string& entry) { h.Start("Root", entry); }
  // Runs frames of 0.1 s, handing the item service's answers over between them.
  void Run(double seconds) {
    // The step sum is a double, so the frame count is approximate: ten additions of 0.1 stay just
    // under 1.0 and Run(1.0) steps eleven frames, while Run(0.5) steps five. Keep checks on timing
    // well away from a whole second.
    for (double t = 0; t < seconds; t += 0.1) {
      f.dispatcher->Drain();
      h.Wait(0.1);
    }
    // The last frame may have sent a request, and its answer would otherwise wait for the next Run
    // and be missing from the checks.
    f.dispatcher->Drain();
  }
  // Searches the whole trace for the exit line, so the result stays true after the machine has
  // moved on to Shown.
  bool Done() const {
    for (const std::string& line : h.Trace())
      if (line == "exit Root/Prepare (Done)") return true;
    return false;
  }
  // The lookup uses at(0), so a screen without the component ends in an exception and not in a
  // read past the end.
  MatchRewardsContext& Context() { return *h.World().FindObjectsOfType<MatchRewardsContext>().at(0); }
  std::size_t InventoryRequests() const {
    std::size_t n = 0;
    // The comparison adds 0 or 1. Just the path is compared, so purchases and other calls are left
    // out, but the load made by the fixture's Start is included. That load is the 1u in the
    // expected counts.
    for (const auto& request : f.fake->Requests())
      n += Zr::Services::FakeHttpTransport::PathOf(request.Url) == "/api/inventory/";
    return n;
  }

  // The order of these members matters. The registrations passed to h capture this and read f and
  // store, so both must be initialised before h; on destruction h goes first, while they still
  // exist.
  ItemsFixture& f;
  std::shared_ptr<FakeStore> store;
  Kelvora::HSM::Testing::HSMHarness h;
};

}  // namespace

TEST(PrepareMatchRewards, ProgressAndClassGainsFromTheInventoryBeforeAndAfterTheMatch) {
  ItemsFixture f;
  // The three win rewards share one progress item and so form a single chain with steps at 1, 3
  // and 6. The first also forbids owning the welcome key, which makes it a step that can be
  // reached and still not be bought.
  f.deals = {
      Quest("deal.daily.quest.score", "item.ticket.daily.score", 10),    // reset during the match: 5 -> 2
      Quest("deal.quest.drops", "item.ticket.zibbledrop", 10),           // 8 -> 15, capped at 10
      Quest("deal.weekly.quest.spins", "item.ticket.freewheelspin", 3),  // complete before: 3 -> 5
      Quest("deal.daily.winreward1", "item.ticket.daily.win", 1, {Amount("item.key.daily.login.welcome", 1)}),
      Quest("deal.daily.winreward3", "item.ticket.daily.win", 3),
      Quest("deal.daily.winreward6", "item.ticket.daily.win", 6)};
  // Despite its name, this builds the four ticket counts for both sides of the match.
  auto before = [](int score, int drops, int spins, int wins) {
    return Json{Owned("item.ticket.daily.score", {{"quantity", score}}),
                Owned("item.ticket.zibbledrop", {{"quantity", drops}}),
                Owned("item.ticket.freewheelspin", {{"quantity", spins}}),
                Owned("item.ticket.daily.win", {{"quantity", wins}})};
  };
  f.inventory = before(5, 8, 3, 2);
  f.inventory.push_back(Owned("item.characterclass.medic", {{"level", 1}, {"stat.kill", 2}}));
  f.inventory.push_back(Owned("item.characterclass.assault", {{"level", 1}, {"stat.kill", 5}}));
  f.inventory.push_back(Owned("item.characterclass.scout", {{"level", 1}, {"stat.revive", 1}}));
  // Loads the first inventory into the service. Whatever is assigned to f.inventory after this
  // line stays unseen until the state asks for a refresh, and that gap is what separates before
  // from after.
  f.Start();

  Harness r(f);
  // What the server granted for the match, read by the refresh.
  f.inventory = before(2, 15, 5, 6);
  // Owning this key breaks the must-not-have of winreward1, so that deal is missing from the
  // purchases even though 6 wins are past its count of 1.
  f.inventory.push_back(Owned("item.key.daily.login.welcome"));
  f.inventory.push_back(Owned("item.characterclass.medic", {{"level", 1}, {"stat.kill", 5}}));
  f.inventory.push_back(Owned("item.characterclass.assault", {{"level", 1}, {"stat.kill", 4}}));
  // The revive counter stays at 1, and stat.unknown rises from nothing to 9. The scout is still
  // absent from the expected scores, so a rise in that counter earns no points.
  f.inventory.push_back(
      Owned("item.characterclass.scout", {{"level", 1}, {"stat.revive", 1}, {"stat.unknown", 9}}));
  f.inventory.push_back(
      Owned("item.characterclass.engineer", {{"level", 1}, {"stat.kill", 1}, {"stat.capturing_point", 2}}));
  r.Start("Match");
  r.Run(1.0);
  ASSERT_TRUE(r.Done()) << r.h.TraceText();

  std::vector<std::tuple<std::string, int, int>> progress;
  for (const auto& p : r.Context().QuestProgressDatas())
    progress.emplace_back(p.Quest.ProgressItem->ItemId(), p.OldProgressValue, p.NewProgressValue);
  // Three rows come out of six deals. The win rewards merge into one row from 2 to 6, and the spin
  // quest has none because 3 of 3 was reached before the match. The score fell from 5 to 2, so its
  // old value is taken as 0.
  EXPECT_EQ(progress, (std::vector<std::tuple<std::string, int, int>>{{"item.ticket.daily.score", 0, 2},
                                                                      {"item.ticket.zibbledrop", 8, 10},
                                                                      {"item.ticket.daily.win", 2, 6}}));
  // Every reached step whose requirements hold, in order, one request at a time.
  EXPECT_EQ(f.purchases,
            (std::vector<std::string>{"deal.quest.drops", "deal.daily.winreward3", "deal.daily.winreward6"}));
  // A peak of 1 shows that each purchase waited for the answer to the one before, and 0 at the end
  // shows that no answer is still due.
  EXPECT_EQ(r.store->MaxOutstanding, 1);
  EXPECT_EQ(r.store->Outstanding, 0);
  // Medic 3 more kills at 100; engineer new with a kill and two capture ticks at 50; the
  // assault fell and the scout's counters did not grow.
  EXPECT_EQ(r.Context().CharacterScores(),
            (ZibbleRaiders::UI::MatchRewards::CharacterScoreList{{"item.characterclass.medic", 300},
                                                                 {"item.characterclass.engineer", 200}}));
}

TEST(PrepareMatchRewards, ARefusedRewardIsNotRetriedAndTheRestGoOn) {
  ItemsFixture f;
  f.deals = {Quest("deal.daily.winreward1", "item.ticket.daily.win", 1),
             Quest("deal.daily.winreward3", "item.ticket.daily.win", 3)};
  f.inventory = {Owned("item.ticket.daily.win")};
  f.Start();
  Harness r(f);
  // The wins go from 1 to 3. The step at 1 was already reached before the match and is still
  // requested, since the chain as a whole was not complete.
  f.inventory = {Owned("item.ticket.daily.win", {{"quantity", 3}})};
  // Refuses both purchases. The fixture records a request even when it is refused, so a retry
  // would show up as a repeated id in f.purchases.
  f.purchaseStatus = 400;
  r.Start("Match");
  r.Run(1.0);
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(f.purchases, (std::vector<std::string>{"deal.daily.winreward1", "deal.daily.winreward3"}));
}

TEST(PrepareMatchRewards, ThreeFailedRefreshesEndWithEmptyResults) {
  ItemsFixture f;
  f.deals = {Quest("deal.daily.winreward1", "item.ticket.daily.win", 1)};
  f.Start();
  Harness r(f);
  // Set after the fixture's Start, so the first load succeeds and just the refreshes made by the
  // state fail.
  f.inventoryStatus = 503;
  std::vector<std::string> errors;
  // The handler writes to a local vector by reference, so it has to be removed before the test
  // returns. The text is a view and is copied into a string to outlive the call.
  Zr::SetLogHandler([&](Zr::LogLevel level, std::string_view text) {
    if (level == Zr::LogLevel::Error) errors.emplace_back(text);
  });
  r.Start("Match");
  // Leftover scores from an earlier match. Without them the check for an empty list at the end
  // would pass even if giving up cleared nothing.
  r.Context().SetCharacterScores({{"item.characterclass.medic", 5}});
  // The tries come at about 0, 1 and 2 seconds. After 1.5 seconds two have failed and the third is
  // still due; one more second brings the run to 2.5 and past it.
  r.Run(1.5);
  EXPECT_FALSE(r.Done()) << "still trying after the second failure";
  EXPECT_EQ(r.InventoryRequests(), 1u + 2u);
  r.Run(1.0);
  Zr::SetLogHandler({});
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(r.InventoryRequests(), 1u + 3u) << "three requests, one second apart";
  EXPECT_TRUE(r.Context().QuestProgressDatas().empty());
  EXPECT_TRUE(r.Context().CharacterScores().empty());
  EXPECT_TRUE(f.purchases.empty());
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "Failed to update inventory 3 times. Aborting match rewards preparation."),
            errors.end());
}

TEST(PrepareMatchRewards, ASuccessAtTheSecondTryGoesOn) {
  ItemsFixture f;
  f.deals = {Quest("deal.daily.winreward1", "item.ticket.daily.win", 1)};
  f.Start();
  Harness r(f);
  f.inventoryStatus = 503;
  r.Start("Match");
  // Half a second puts the change between the first try at 0 and the second at 1 second, so one
  // try fails and the next one finds the ticket.
  r.Run(0.5);
  f.inventoryStatus = 200;
  f.inventory = {Owned("item.ticket.daily.win")};
  r.Run(1.0);
  EXPECT_TRUE(r.Done());
  ASSERT_EQ(r.Context().QuestProgressDatas().size(), 1u);
  EXPECT_EQ(f.purchases, (std::vector<std::string>{"deal.daily.winreward1"}));
}

TEST(PrepareMatchRewards, ThePracticeMatchShowsOnePlaceholderQuestAtOnce) {
  ItemsFixture f;
  Json pack = Deal("deal.iap.currency.small");
  // The product id makes this a real-money token pack. The practice entry shows such a pack as the
  // reward of its placeholder quest, so the deal has to be in the cache.
  pack["price_iap_product_id"] = "tokens.small";
  pack["items"] = {Amount("item.currency.zibbletoken", 100)};
  f.deals = {pack};
  f.Start();
  Harness r(f);
  r.Start("Practice");
  // Checked with no Run in between: the practice entry has to leave the state within Start,
  // without waiting for a frame or for an answer.
  EXPECT_TRUE(r.Done());
  EXPECT_EQ(r.InventoryRequests(), 1u) << "no refresh";
  ASSERT_EQ(r.Context().QuestProgressDatas().size(), 1u);
  const auto& quest = r.Context().QuestProgressDatas()[0];
  EXPECT_EQ(quest.Quest.TextLocalizationEntry, "CompleteTutorialQuest");
  EXPECT_EQ(quest.Quest.RewardPerProgress.at(0).first, 1);
  EXPECT_EQ(quest.Quest.RewardPerProgress.at(0).second->Id(), "deal.iap.currency.small");
  EXPECT_EQ(quest.OldProgressValue, 0);
  EXPECT_EQ(quest.NewProgressValue, 1);
}

TEST(PrepareMatchRewards, NeedsTheMatchRewardsContext) {
  ItemsFixture f;
  f.Start();
  auto store = std::make_shared<FakeStore>(f);
  // The harness is built by hand here because the Harness struct puts the MatchRewardsContext on
  // its screen, and this test needs a screen without it.
  Kelvora::HSM::Testing::HSMHarness h({&ZibbleRaiders::Economy::Module()}, [&](auto& services) {
    services.template AddSingleton<ClientEngine::IEngineItemService>([&](auto&) { return f.service; });
    services.template AddSingleton<IDealPurchases>(
        [&](auto&) { return std::static_pointer_cast<IDealPurchases>(store); });
  });
  h.AddText("Screens/Bare",
            R"({"name": "Bare", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}]})");
  h.AddText("Root", R"({"entryPoints": ["Match"], "screen": "Screens/Bare",
        "entryConnections": [{"point": "Match", "targets": [{"state": "Prepare", "entry": "Entry"}]}],
        "states": [{"name": "Prepare", "class": "ZibbleRaiders.HSM.MatchEndRewards.PrepareMatchRewards"}]})");
  // The failure may leave Start as an exception or end up as a log line inside the machine. Either
  // one counts, so the test depends on the message and not on the way it is reported.
  bool reported = false;
  try {
    h.Start("Root", "Match");
  } catch (const Zr::AssertionFailedException& e) {
    reported = e.Message() == "Unable to retrieve IMatchRewardsContext";
  }
  for (const std::string& line : h.Logs())
    reported = reported || line.find("Unable to retrieve IMatchRewardsContext") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(ClassXP, TallyDurationApproachesFiveSeconds) {
  using ZibbleRaiders::UI::MatchRewards::ClassXP;
  // The expected values fit 5 * (1 - exp(-xp / 10000)): 10000 gives 5 * (1 - 0.3679) = 3.1606, and
  // a million gives 5 to within the tolerance. That curve would turn negative for -50, so the zero
  // expected there is a lower limit.
  EXPECT_NEAR(ClassXP::CalculateTallyDuration(10000), 3.16, 0.005);
  EXPECT_EQ(ClassXP::CalculateTallyDuration(0), 0.0f);
  EXPECT_EQ(ClassXP::CalculateTallyDuration(-50), 0.0f);
  EXPECT_NEAR(ClassXP::CalculateTallyDuration(1'000'000), 5.0, 0.001);
}
