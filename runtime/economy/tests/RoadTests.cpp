// The road rebuilt from the game data, the inventory and the stored choice; the deal and item
// lookups; the loadout card lists.
#include <gtest/gtest.h>

#include "EconomyTestSupport.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "Zr/Exceptions.h"

using namespace EconomyTest;
using ZibbleRaiders::Items::ItemImplementers::LoadoutImplementer;
using ZibbleRaiders::UI::Loadout::ItemCardState;

namespace {

// W1..W4 and U1, U2 of the road: single-item road deals.
const std::string W1 = "deal.zibbleroad.weapon.rifle", W2 = "deal.zibbleroad.weapon.wrench",
                  W3 = "deal.zibbleroad.weapon.healblaster", W4 = "deal.zibbleroad.weapon.scattergun",
                  U1 = "deal.zibbleroad.utility.grenade", U2 = "deal.zibbleroad.utility.turret";

// The item id is the deal id with its "deal.zibbleroad." prefix swapped for "item.", so
// "deal.zibbleroad.weapon.rifle" grants one "item.weapon.rifle". The prefix is cut by length
// alone, so ids passed here must start with it.
Json RoadDeal(const std::string& id) {
  Json deal = Deal(id);
  deal["items"] = {Amount("item." + id.substr(std::string("deal.zibbleroad.").size()), 1)};
  deal["prices"] = Price({Amount("item.currency.zibbletoken", 100)});
  deal["substitute_prices"] = Price({Amount("item.currency.battlebond", 1000)});
  return deal;
}

// A block with nothing new carries null additions, not an empty list, so the last block of the
// road below also exercises that form.
Json Block(const std::string& category, std::vector<std::string> additions) {
  Json block = {{"category", category}, {"additions", nullptr}};
  if (!additions.empty()) block["additions"] = additions;
  return block;
}

// The road of four blocks: weapon W1 W2 W3; utility U1 U2; weapon W4; weapon with nothing new.
void FourBlockRoad(ItemsFixture& f) {
  // Fills the deals and the road only; the tests call Start() afterwards and add any inventory
  // before it.
  f.deals = {RoadDeal(W1), RoadDeal(W2), RoadDeal(W3), RoadDeal(W4), RoadDeal(U1), RoadDeal(U2)};
  f.gameData["zibble_road"] = {Block("weapon", {W1, W2, W3}), Block("utility", {U1, U2}),
                               Block("weapon", {W4}), Block("weapon", {})};
}

using Choices = std::vector<std::vector<std::string>>;

Choices TextsOf(const std::vector<Extensions::ZibbleRoadBlockData>& blocks) {
  Choices out;
  for (const auto& block : blocks) out.push_back(block.Choices);
  return out;
}

// Builds fresh blocks on each call because the preprocessing rewrites them in place. It reads the
// utility, so UseUtility() and any stored choice must come first.
Choices Processed(ItemsFixture& f) {
  auto blocks = Extensions::GenerateZibbleRoadBlocks(f.Items().GetGameData()->ZibbleRoad);
  Extensions::PreProcessZibbleRoad(f.Items(), f.Utility(), blocks);
  return TextsOf(blocks);
}

// The text a generated block holds in place of a deal id for a choice that cannot be named yet.
const std::string U = "unknown";

}  // namespace

TEST(ZibbleRoad, GeneratedBlocksOfferNewDealsFirstThenPlaceholders) {
  ItemsFixture f;
  FourBlockRoad(f);
  f.Start();
  // Each expected size is the category's deals introduced so far, less its earlier blocks, which
  // take one deal each. The third block has 4 weapons less 1 pick, so W4 and two placeholders; the
  // fourth has 4 less 2, so two placeholders.
  EXPECT_EQ(TextsOf(Extensions::GenerateZibbleRoadBlocks(f.Items().GetGameData()->ZibbleRoad)),
            (Choices{{W1, W2, W3}, {U1, U2}, {W4, U, U}, {U, U}}));
  EXPECT_TRUE(Extensions::GenerateZibbleRoadBlocks({}).empty());
}

TEST(ZibbleRoad, OwnedDealsCompleteBlocksAndRevealWhatWasPassedOver) {
  struct Case {
    const char* what;
    std::vector<std::string> owned;  // items
    std::optional<std::string> selected;
    // Goes with `selected`: -1 when no choice is pending, otherwise the index of the block the
    // choice was made in.
    int selectedIndex;
    Choices blocks;
    int current;
  };
  // Owning W2 empties block 0, and its leftovers W3 and W1 replace the placeholders of the next
  // weapon block. While W1 is pending at block 0, that block stays open: W2 merely drops out of
  // it, and each later weapon block loses one placeholder (two to one, then two to one). In the
  // last case W3 completes the third block although the utility block is still open, so the
  // current index is 1, the first block not completed.
  const Case cases[] = {
      {"nothing owned", {}, std::nullopt, -1, {{W1, W2, W3}, {U1, U2}, {W4, U, U}, {U, U}}, 0},
      {"W2 owned", {"item.weapon.wrench"}, std::nullopt, -1, {{}, {U1, U2}, {W4, W3, W1}, {U, U}}, 1},
      {"W2 owned while W1 is pending at block 0",
       {"item.weapon.wrench"},
       W1,
       0,
       {{W1, W3}, {U1, U2}, {W4, U}, {U}},
       0},
      {"W2 and U2 owned",
       {"item.weapon.wrench", "item.utility.turret"},
       std::nullopt,
       -1,
       {{}, {}, {W4, W3, W1}, {U, U}},
       2},
      {"W2 then W3 owned",
       {"item.weapon.wrench", "item.weapon.healblaster"},
       std::nullopt,
       -1,
       {{}, {U1, U2}, {}, {W1, W4}},
       1},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the inventory and the stored choice of one case out of the
    // next.
    ItemsFixture f;
    FourBlockRoad(f);
    for (const std::string& item : c.owned) f.inventory.push_back(Owned(item));
    f.Start();
    f.UseUtility();
    f.Utility().SetSelectedZibbleRoadChoice(c.selected, c.selectedIndex);
    EXPECT_EQ(Processed(f), c.blocks) << c.what;
    const auto road = Extensions::GetZibbleRoad(f.Items(), f.Utility());
    EXPECT_EQ(road.CurrentlyUnlockingIndex, c.current) << c.what;
    // Every case leaves at least one block open, so there must be a current block.
    ASSERT_NE(road.CurrentBlock(), nullptr);
  }
}

TEST(ZibbleRoad, PlaceholdersCarryTheLatestKnownDealOfTheirCategory) {
  ItemsFixture f;
  FourBlockRoad(f);
  f.Start();
  f.UseUtility();
  const auto road = Extensions::GetZibbleRoad(f.Items(), f.Utility());
  // Stops the test here if the count is wrong, since blocks 2 and 3 are indexed below.
  ASSERT_EQ(road.ZibbleBlocks.size(), 4u);
  const auto& third = road.ZibbleBlocks[2];
  EXPECT_EQ(third.Category, "weapon");
  ASSERT_EQ(third.Choices.size(), 3u);
  EXPECT_FALSE(third.Choices[0].IsUnknown);
  EXPECT_TRUE(third.Choices[1].IsUnknown);
  // With nothing owned the third block is W4 and two placeholders. Each placeholder still points
  // at a real deal and item, here W4 and its scattergun, so IsUnknown is what tells it from a true
  // offer.
  EXPECT_EQ(third.Choices[1].Deal->Id(), W4);
  EXPECT_EQ(third.Choices[2].Item->ItemId(), "item.weapon.scattergun");
  ZibbleRaiders::ZibbleRoadChoice known;
  EXPECT_TRUE(third.TryGetKnownChoice(known));
  EXPECT_EQ(known.Deal->Id(), W4);
  // `known` still holds W4 from the call above, so the null deal checked next shows that a failed
  // lookup clears its output.
  EXPECT_FALSE(road.ZibbleBlocks[3].TryGetKnownChoice(known)) << "only placeholders";
  EXPECT_FALSE(known.Deal);
}

TEST(ZibbleRoad, AnEmptyRoadIsCompleted) {
  ItemsFixture f;
  f.Start();
  f.UseUtility();
  const auto road = Extensions::GetZibbleRoad(f.Items(), f.Utility());
  EXPECT_TRUE(road.IsCompleted());
  // A completed road has no block to unlock, which shows as index -1 together with a null current
  // block.
  EXPECT_EQ(road.CurrentlyUnlockingIndex, -1);
  EXPECT_EQ(road.CurrentBlock(), nullptr);
}

TEST(ZibbleRoad, DealAndItemLookups) {
  ItemsFixture f;
  // The wrench comes first and the rifle second, and only the rifle is owned. The bundle therefore
  // counts as not owned, its item is the wrench, and a search for the rifle finds W1 instead.
  Json twoItems = Deal("deal.zibbleroad.weapon.bundle");
  twoItems["items"] = {Amount("item.weapon.wrench", 1), Amount("item.weapon.rifle", 1)};
  Json noItems = Deal("deal.zibbleroad.weapon.empty");
  f.deals = {RoadDeal(W1), twoItems};
  f.inventory = {Owned("item.weapon.rifle")};
  f.Start();
  auto& items = f.Items();
  EXPECT_TRUE(Extensions::PlayerHasItemsOfDeal(items, W1));
  EXPECT_FALSE(Extensions::PlayerHasItemsOfDeal(items, "deal.zibbleroad.weapon.bundle"));
  EXPECT_EQ(Extensions::GetItemOfZibbleRoadDeal(items, "deal.zibbleroad.weapon.bundle")->ItemId(),
            "item.weapon.wrench");
  EXPECT_EQ(Extensions::GetZibbleRoadDealOfItem(items, "item.weapon.rifle")->Id(), W1)
      << "only a deal's first item counts";
  EXPECT_EQ(Extensions::GetRarityOfZibbleRoadDeal(items, W1), ItemRarity::Uncommon);
  EXPECT_EQ(ErrorOf([&] { Extensions::PlayerHasItemsOfDeal(items, "deal.none"); }),
            "deal does not exist deal.none");
  // No deal of this fixture holds the healblaster, so the search runs out and throws.
  EXPECT_EQ(ErrorOf([&] { Extensions::GetZibbleRoadDealOfItem(items, "item.weapon.healblaster"); }),
            "Unable to get zibble road deal from item item.weapon.healblaster");

  // The deal without items gets its own fixture because the search by item throws when it meets
  // one, which would disturb the lookups above.
  ItemsFixture g;
  g.deals = {noItems};
  g.Start();
  EXPECT_EQ(ErrorOf([&] { Extensions::GetItemOfZibbleRoadDeal(g.Items(), "deal.zibbleroad.weapon.empty"); }),
            "deal does not have items deal.zibbleroad.weapon.empty");
  EXPECT_EQ(ErrorOf([&] { Extensions::GetZibbleRoadDealOfItem(g.Items(), "item.weapon.rifle"); }),
            "Deal (deal.zibbleroad.weapon.empty) does not have any items");
  EXPECT_TRUE(Extensions::PlayerHasItemsOfDeal(g.Items(), "deal.zibbleroad.weapon.empty"))
      << "no items: nothing to miss";
}

TEST(LoadoutCards, OwnedItemsFirstThenOneCardPerAvailableUnownedDeal) {
  ItemsFixture f;
  FourBlockRoad(f);
  Json bundle = Deal("deal.zibbleroad.weapon.bundle");
  bundle["items"] = {Amount("item.weapon.rifle", 1), Amount("item.weapon.wrench", 1)};
  Json expired = RoadDeal("deal.zibbleroad.weapon.smg");
  expired["end_time"] = "2026-02-01T00:00:00Z";
  f.deals.push_back(bundle);
  f.deals.push_back(expired);
  f.inventory = {Owned("item.weapon.smg"), Owned("item.weapon.wrench"),
                 Owned("item.headwear.medicdefaulthat"), Owned("item.utility.grenade")};
  f.Start();
  f.UseUtility();
  // The wrench is owned, yet the pending W1 keeps block 0 current, as in the pending case of the
  // road test. That is what turns the rifle's card to LoadoutUnlocking.
  f.Utility().SetSelectedZibbleRoadChoice(W1, 0);

  // Deal cards come in the deals' order (the service keys them by id).
  std::vector<std::tuple<std::string, bool, ItemCardState>> cards;
  // The deal prefix picks the deal cards and the item prefix the owned ones, so the owned hat and
  // grenade stay out of this list.
  for (const auto& card : Extensions::GetLoadoutCards<LoadoutImplementer>(
           f.Items(), f.Utility(), f.now, ItemIdUtility::WeaponDealIdPrefix, {"item.weapon."}))
    cards.emplace_back(card.Item->ItemId(), card.Deal != nullptr, card.State);
  EXPECT_EQ(cards, (std::vector<std::tuple<std::string, bool, ItemCardState>>{
                       {"item.weapon.smg", false, ItemCardState::Owned},
                       {"item.weapon.wrench", false, ItemCardState::Owned},
                       {"item.weapon.healblaster", true, ItemCardState::LoadoutLocked},
                       {"item.weapon.rifle", true,
                        ItemCardState::LoadoutUnlocking},  // the pending choice of the current block
                       {"item.weapon.scattergun", true, ItemCardState::LoadoutLocked},
                   }))
      << "the bundle (two items), the expired deal and the owned wrench make no deal card";

  // Hidden items are owned but never listed.
  std::vector<std::string> hats;
  for (const auto& card :
       Extensions::GetCardDataForOwnedItems<LoadoutImplementer>(f.Items(), {"item.headwear."}))
    hats.push_back(card.Item->ItemId());
  // The hat is in the inventory, so the empty list comes from hiding it and not from lacking it.
  EXPECT_TRUE(hats.empty());
}
