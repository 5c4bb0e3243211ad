// The road's routing states in a graph of their own: the routing table of the road check, the
// reward check, and the token check with the missing amount.
#include <gtest/gtest.h>

#include <algorithm>

#include "EconomyTestSupport.h"
#include "Engine/Localization.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/UI/Store/Module.h"
#include "ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h"
#include "ZibbleRaiders/UI/ZibbleRoad/RoadStates.h"
#include "ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

using namespace EconomyTest;

namespace {

const std::string W1 = "deal.zibbleroad.weapon.rifle", W2 = "deal.zibbleroad.weapon.wrench";

// Cuts the 16-character prefix "deal.zibbleroad." off the id to name the item sold, so
// "deal.zibbleroad.weapon.rifle" sells one "item.weapon.rifle"; an id shorter than the prefix
// makes substr throw. Tokens are the ordinary price, 1000 medals the substitute.
Json RoadDeal(const std::string& id, int tokens = 100) {
  Json deal = Deal(id);
  deal["items"] = {Amount("item." + id.substr(std::string("deal.zibbleroad.").size()), 1)};
  deal["prices"] = Price({Amount("item.currency.zibbletoken", tokens)});
  deal["substitute_prices"] = Price({Amount("item.currency.battlebond", 1000)});
  return deal;
}

// Every interface sound asked for, in order.
struct HeardSounds final : ZibbleRaiders::UI::IUIAudio {
  std::vector<std::string> Played;
  void PlayUIAudioEvent(const std::string& audioEvent) override { Played.push_back(audioEvent); }
};

// Runs one state of the road in a graph whose screen carries the contexts; the exit it took.
struct RoadGraph {
  // The service factories capture f by reference, so the fixture must outlive the graph; the tests
  // declare it first.
  explicit RoadGraph(ItemsFixture& f)
      : h({&ZibbleRaiders::HSMModule(), &ZibbleRaiders::UI::ZibbleRoad::Module(),
           &ZibbleRaiders::UI::Store::Module()},
          [&](auto& services) {
            services.template AddSingleton<ClientEngine::IEngineItemService>(
                [&](auto&) { return f.service; });
            services.template AddSingleton<ZrUtility>([&](auto&) { return f.utility; });
            services.template AddSingleton<ZibbleRaiders::UI::IUIAudio>([this](auto&) { return heard; });
            // Touches h only inside the factory, because this registration lambda is an argument
            // to h's own constructor and is created before h exists.
            services.template AddSingleton<Zr::Engine::Localization>([this](auto&) {
              return std::make_shared<Zr::Engine::Localization>(h.World().Log(), h.World().Assets());
            });
          }) {
    h.AddText("Screens/Road",
              R"({"name": "Road", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "ZibbleRaiders.HSM.Store.PurchasingContext"}, {"type": "ZibbleRaiders.HSM.Rewards.RewardContext"},
        {"type": "ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadContext"}, {"type": "ZibbleRaiders.HSM.MessagePopupContext"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}]})");
  }
  // Leads Wait into Check and leaves Check's own exits unconnected, so the exit taken is read from
  // the trace. The class name is pasted into the JSON as it stands, without escaping.
  std::string Run(const std::string& stateClass, const std::function<void()>& prepare = {}) {
    // A short wait first, so that a test can fill the contexts before the check runs.
    h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Road",
        "entryConnections": [{"point": "Start", "targets": [{"state": "Wait", "entry": "Wait"}]}],
        "states": [{"name": "Wait", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": "0.5",
                    "exits": [{"point": "Exit", "targets": [{"state": "Check", "entry": "Entry"}]}]},
                   {"name": "Check", "class": ")" +
                          stateClass + R"("}]})");
    h.Start("Root", "Start");
    // Comes after Start because the contexts live on the screen, and before any time is stepped so
    // that the 0.5 s wait is still running.
    if (prepare) prepare();
    // Ten steps of 0.1 s make 1 s: half of it uses up Wait, the rest is left for the check.
    for (int i = 0; i < 10; ++i) h.Wait(0.1);
    // The prefix has 17 characters and the closing bracket is one more, hence the 18: "exit
    // Root/Check (NewUnlock)" is 27 long and yields the 9 characters from position 17,
    // "NewUnlock".
    for (const std::string& line : h.Trace())
      if (line.starts_with("exit Root/Check (")) return line.substr(17, line.size() - 18);
    // With no exit recorded, the whole trace is returned instead; it equals no expected exit name,
    // so the failed comparison prints what the graph did.
    std::string all;
    for (const std::string& line : h.Trace()) all += line + "; ";
    return "none: " + all;
  }
  template <class T>
  T& Context() {
    return *h.World().FindObjectsOfType<T>().at(0);
  }
  // Declared before h, so it is built before the harness constructor runs and destroyed after the
  // harness.
  std::shared_ptr<HeardSounds> heard = std::make_shared<HeardSounds>();
  Kelvora::HSM::Testing::HSMHarness h;
};

// A road of the two weapons (or a completed one without blocks), the medals held, and whether its
// tutorial was seen.
void StartRoad(ItemsFixture& f, bool withBlocks, int medals, bool tutorialSeen) {
  f.deals = {RoadDeal(W1), RoadDeal(W2)};
  if (withBlocks) f.gameData["zibble_road"] = {{{"category", "weapon"}, {"additions", {W1, W2}}}};
  f.inventory = {Owned("item.currency.battlebond", {{"quantity", medals}})};
  f.Start();
  f.UseUtility();
  f.Utility().SetHasSeenZibbleRoadTutorial(tutorialSeen);
}

}  // namespace

// Each case gets a fixture and a graph of its own, so a choice or tutorial flag stored by one case
// cannot reach the next.
TEST(ZibbleRoadRouting, TheRoadOpensWhereThePlayerStands) {
  struct Case {
    const char* what;
    bool roadWithBlocks;
    bool tutorialSeen;
    std::optional<std::string> selected;
    int medals;
    std::string exit;
  };
  // The flamer case holds 5000 medals, well above the price of 1000, to show that a choice missing
  // from the road is turned away whatever the player can pay. The last two cases sit one medal
  // apart at that price.
  const Case cases[] = {
      {"a completed road", false, true, std::nullopt, 0, "Passthrough"},
      {"the tutorial not seen", true, false, std::nullopt, 0, "Tutorial"},
      {"nothing chosen", true, true, std::nullopt, 0, "ChoiceScreen"},
      {"a choice not on the road", true, true, std::string("deal.zibbleroad.utility.flamer"), 5000,
       "ChoiceScreen"},
      {"a choice the medals pay", true, true, W1, 1000, "NewUnlock"},
      {"a choice the medals do not pay yet", true, true, W1, 999, "Passthrough"},
  };
  for (const Case& c : cases) {
    ItemsFixture f;
    StartRoad(f, c.roadWithBlocks, c.medals, c.tutorialSeen);
    f.Utility().SetSelectedZibbleRoadChoice(c.selected, c.selected ? 0 : -1);
    RoadGraph g(f);
    EXPECT_EQ(g.Run("ZibbleRaiders.HSM.ZibbleRoad.CheckZibbleRoad"), c.exit) << c.what;
    if (c.exit == "NewUnlock") {
      EXPECT_EQ(g.Context<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadContext>().SelectedChoice().Deal->Id(),
                W1);
    }
    // For the flamer this shows that the stored choice was dropped; with nothing chosen it was
    // empty from the start.
    if (c.exit == "ChoiceScreen") {
      EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), std::nullopt) << c.what;
    }
  }
}

// Whether a reward leads on to the road: the first medals before the tutorial, later only once
// the medals cover the current block's first choice.
TEST(ZibbleRoadRouting, ARewardOffersTheRoadForTheFirstMedalsOrAnAffordableUnlock) {
  struct Case {
    const char* what;
    bool roadWithBlocks;
    bool tutorialSeen;
    bool medalReward;
    int medals;
    std::string exit;
  };
  // The second row differs from the third only in the reward and from the fourth only in the
  // tutorial flag, so each condition is tested alone. The last two rows sit either side of the
  // 1000 medal price.
  const Case cases[] = {
      {"a completed road", false, false, true, 50, "False"},
      {"the first medals, short of the price", true, false, true, 50, "True"},
      {"no medals among the rewards", true, false, false, 50, "False"},
      {"medals won after the tutorial, short of the price", true, true, true, 50, "False"},
      {"enough medals for the first choice", true, true, false, 1000, "True"},
      {"one medal short", true, true, false, 999, "False"},
  };
  for (const Case& c : cases) {
    ItemsFixture f;
    StartRoad(f, c.roadWithBlocks, c.medals, c.tutorialSeen);
    RoadGraph g(f);
    const std::string exit = g.Run("ZibbleRaiders.HSM.ZibbleRoad.CheckEnterZibbleRoad", [&] {
      // The medals are still in the inventory when this returns early, so the row expecting False
      // with 50 held shows that owning them is not enough before the tutorial: they must be among
      // the rewards.
      if (!c.medalReward) return;
      ClientEngine::IItemPtr medals;
      // A failed ASSERT leaves only this lambda; Run carries on and the exit is still compared.
      ASSERT_TRUE(
          f.service->TryGetInventoryItem<ZibbleRaiders::Items::ItemImplementers::RewardWheelImplementer>(
              "item.currency.battlebond", medals));
      g.Context<ZibbleRaiders::HSM::Rewards::RewardContext>().AddReward({medals, c.medals, std::nullopt});
    });
    EXPECT_EQ(exit, c.exit) << c.what;
  }
}

TEST(ZibbleRoadRouting, TheTokenCheckNamesWhatIsMissing) {
  ItemsFixture f;
  // A price of 40 against the 25 tokens owned leaves 15 missing, the figure expected as the
  // message argument.
  f.deals = {RoadDeal(W1, 40)};
  f.gameData["zibble_road"] = {{{"category", "weapon"}, {"additions", {W1}}}};
  f.inventory = {Owned("item.currency.zibbletoken", {{"quantity", 25}})};
  f.Start();
  f.UseUtility();
  RoadGraph g(f);
  const std::string exit = g.Run("ZibbleRaiders.HSM.ZibbleRoad.CheckCanAffordSelectedDeal", [&] {
    g.Context<ZibbleRaiders::HSM::Store::PurchasingContext>().SetPurchasingData(f.DealOf(W1), "default",
                                                                                false, 1, {});
  });
  EXPECT_EQ(exit, "NotEnoughTokens");
  auto& message = g.Context<ZibbleRaiders::HSM::MessagePopupContext>();
  EXPECT_EQ(message.Header(), "GetMoreZibbleTokens");
  EXPECT_EQ(message.MessageArguments(), std::vector<std::string>{"15"});
}

// The unlock screen before buying the chosen deal: the purchase it prepares (with the medals
// counted in, the choice then cleared), the tally to the medal price, then the completion and the
// tap to go on.
TEST(ZibbleRoadUnlock, TalliesTheMedalsThenOffersTheTapAndPreparesTheMedalPurchase) {
  ItemsFixture f;
  f.deals = {RoadDeal(W1), RoadDeal(W2)};
  f.gameData["zibble_road"] = {{{"category", "weapon"}, {"additions", {W1, W2}}}};
  // 1200 held is more than the 1000 asked, so the final text 1 000/1 000 also shows that the tally
  // stops at the price and not at the holding.
  f.inventory = {Owned("item.currency.battlebond", {{"quantity", 1200}})};
  f.Start();
  f.UseUtility();
  f.Utility().SetHasSeenZibbleRoadTutorial(true);
  f.Utility().SetSelectedZibbleRoadChoice(W1, 0);
  RoadGraph g(f);
  g.h.AddText("Screens/Unlock", R"({"name": "Unlock", "components": [
      {"type": "ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadUnlock", "fields": {"m_barText": {"ref": "Bar"},
        "m_tickSound": "tick", "m_barFullSound": "full",
        "m_completeEnabledObjects": [{"ref": "Unlocked"}], "m_tapToContinue": {"ref": "Tap"}}}],
      "children": [{"name": "Bar", "components": [{"type": "Engine.UI.Text"}]}, {"name": "Unlocked"}, {"name": "Tap"}]})");
  // Only the NewUnlock exit is connected, so the unlock screen opens just when the routing check
  // picks the chosen deal; on another exit the lookup of ZibbleRoadUnlock below would find
  // nothing.
  g.h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Road",
      "entryConnections": [{"point": "Start", "targets": [{"state": "Route", "entry": "Entry"}]}],
      "states": [{"name": "Route", "class": "ZibbleRaiders.HSM.ZibbleRoad.CheckZibbleRoad",
                  "exits": [{"point": "NewUnlock", "targets": [{"state": "Unlock", "entry": "Open"}]}]},
                 {"name": "Unlock", "inline": {"entryPoints": ["Open"], "exitPoints": ["Continue"],
                                               "screen": "Screens/Unlock"}}]})");
  g.h.Start("Root", "Start");
  g.h.Wait(0.1);
  auto& unlock = *g.h.World().FindObjectsOfType<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadUnlock>().at(0);
  auto current = g.Context<ZibbleRaiders::HSM::Store::PurchasingContext>().CurrentDeal();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Deal->Id(), W1);
  EXPECT_TRUE(current->UseSubstitutePrice) << "paid with medals";
  EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), std::nullopt);
  // Answers false for a name no object has as well as for an inactive object; the later
  // EXPECT_TRUE checks on both names show that the objects exist.
  auto shown = [&](const char* name) {
    for (auto* o : g.h.World().FindObjectsOfType<Zr::Engine::Transform>())
      if (o->GetGameObject().Name() == name) return o->GetGameObject().ActiveSelf();
    return false;
  };
  auto bar = [&] { return unlock.m_barText.Get()->GetText(); };
  EXPECT_FALSE(shown("Unlocked"));
  EXPECT_FALSE(shown("Tap"));
  for (int i = 0; i < 18; ++i) g.h.Wait(0.1);  // half-way through the 3.5 s tally
  EXPECT_NE(bar(), "1 000/1 000");
  EXPECT_NE(bar().substr(0, 2), "0/");
  EXPECT_FALSE(g.heard->Played.empty());
  EXPECT_EQ(std::count(g.heard->Played.begin(), g.heard->Played.end(), "full"), 0);
  // Brings the time stepped since Start to about 3.9 s, just past the 3.5 s tally.
  for (int i = 0; i < 20; ++i) g.h.Wait(0.1);  // the tally is over; the flash runs
  EXPECT_EQ(bar(), "1 000/1 000");
  // A tick per step of 66 medals (fewer when a frame passes several), then the bar's sound.
  const auto ticks = std::count(g.heard->Played.begin(), g.heard->Played.end(), "tick");
  // 1000 / 66 gives 15 whole steps, so the upper bound of 16 leaves room for one more tick.
  EXPECT_GE(ticks, 8);
  EXPECT_LE(ticks, 16);
  EXPECT_EQ(std::count(g.heard->Played.begin(), g.heard->Played.end(), "full"), 1);
  EXPECT_FALSE(shown("Unlocked"));
  // At about 4.4 s the completion must be showing without the tap; the 21 steps after that reach
  // about 6.5 s, by which the tap must have followed.
  for (int i = 0; i < 5; ++i) g.h.Wait(0.1);
  EXPECT_TRUE(shown("Unlocked"));
  EXPECT_FALSE(shown("Tap"));
  for (int i = 0; i < 21; ++i) g.h.Wait(0.1);
  EXPECT_TRUE(shown("Tap"));
  EXPECT_TRUE(unlock.Done());
  // The tick step of the tally: a fifteenth, at least one.
  EXPECT_EQ(ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadUnlock::TickStep(30), 2);
  // A fifteenth of 10 is less than one, so the lower limit applies here, while 30 gives exactly 2.
  EXPECT_EQ(ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadUnlock::TickStep(10), 1);
}
