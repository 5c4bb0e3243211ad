// The road's routing states in a graph of their own: the routing table of the road check, the
// reward check, and the token check with the missing amount.
#include <gtest/gtest.h>

#include "EconomyTestSupport.h"
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/UI/Store/Module.h"
#include "ZibbleRaiders/UI/ZibbleRoad/RoadStates.h"
#include "ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"

using namespace EconomyTest;

namespace {

const std::string W1 = "deal.zibbleroad.weapon.rifle", W2 = "deal.zibbleroad.weapon.wrench";

Json RoadDeal(const std::string& id, int tokens = 100) {
  Json deal = Deal(id);
  deal["items"] = {Amount("item." + id.substr(std::string("deal.zibbleroad.").size()), 1)};
  deal["prices"] = Price({Amount("item.currency.zibbletoken", tokens)});
  deal["substitute_prices"] = Price({Amount("item.currency.battlebond", 1000)});
  return deal;
}

// Runs one state of the road in a graph whose screen carries the contexts; the exit it took.
struct RoadGraph {
  explicit RoadGraph(ItemsFixture& f)
      : h({&ZibbleRaiders::HSMModule(), &ZibbleRaiders::UI::ZibbleRoad::Module(),
           &ZibbleRaiders::UI::Store::Module()},
          [&](auto& services) {
            services.template AddSingleton<ClientEngine::IEngineItemService>(
                [&](auto&) { return f.service; });
            services.template AddSingleton<ZrUtility>([&](auto&) { return f.utility; });
          }) {
    h.AddText("Screens/Road",
              R"({"name": "Road", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "ZibbleRaiders.HSM.Store.PurchasingContext"}, {"type": "ZibbleRaiders.HSM.Rewards.RewardContext"},
        {"type": "ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadContext"}, {"type": "ZibbleRaiders.HSM.MessagePopupContext"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}]})");
  }
  std::string Run(const std::string& stateClass, const std::function<void()>& prepare = {}) {
    // A short wait first, so that a test can fill the contexts before the check runs.
    h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Road",
        "entryConnections": [{"point": "Start", "targets": [{"state": "Wait", "entry": "Wait"}]}],
        "states": [{"name": "Wait", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": "0.5",
                    "exits": [{"point": "Exit", "targets": [{"state": "Check", "entry": "Entry"}]}]},
                   {"name": "Check", "class": ")" +
                          stateClass + R"("}]})");
    h.Start("Root", "Start");
    if (prepare) prepare();
    for (int i = 0; i < 10; ++i) h.Wait(0.1);
    for (const std::string& line : h.Trace())
      if (line.starts_with("exit Root/Check (")) return line.substr(17, line.size() - 18);
    std::string all;
    for (const std::string& line : h.Trace()) all += line + "; ";
    return "none: " + all;
  }
  template <class T>
  T& Context() {
    return *h.World().FindObjectsOfType<T>().at(0);
  }
  Kelvora::HSM::Testing::HSMHarness h;
};

}  // namespace

TEST(ZibbleRoadRouting, TheRoadOpensWhereThePlayerStands) {
  struct Case {
    const char* what;
    bool roadWithBlocks;
    bool tutorialSeen;
    std::optional<std::string> selected;
    int medals;
    std::string exit;
  };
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
    f.deals = {RoadDeal(W1), RoadDeal(W2)};
    if (c.roadWithBlocks) f.gameData["zibble_road"] = {{{"category", "weapon"}, {"additions", {W1, W2}}}};
    f.inventory = {Owned("item.currency.battlebond", {{"quantity", c.medals}})};
    f.Start();
    f.UseUtility();
    f.Utility().SetHasSeenZibbleRoadTutorial(c.tutorialSeen);
    f.Utility().SetSelectedZibbleRoadChoice(c.selected, c.selected ? 0 : -1);
    RoadGraph g(f);
    EXPECT_EQ(g.Run("ZibbleRaiders.HSM.ZibbleRoad.CheckZibbleRoad"), c.exit) << c.what;
    if (c.exit == "NewUnlock") {
      EXPECT_EQ(g.Context<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadContext>().SelectedChoice().Deal->Id(),
                W1);
    }
    if (c.exit == "ChoiceScreen") {
      EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), std::nullopt) << c.what;
    }
  }
}

TEST(ZibbleRoadRouting, TheTokenCheckNamesWhatIsMissing) {
  ItemsFixture f;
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
