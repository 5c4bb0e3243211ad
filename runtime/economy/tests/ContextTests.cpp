// The purchasing context's record and its saved copy, the reward context's rewards from fixed
// items and from the server's rolls, and the road context.
#include <gtest/gtest.h>

#include "EconomyTestSupport.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "Zr/Exceptions.h"

using namespace EconomyTest;
using ZibbleRaiders::HSM::Rewards::RewardContext;
using ZibbleRaiders::HSM::Store::DisplayedChances;
using ZibbleRaiders::HSM::Store::PurchasingContext;
using ZibbleRaiders::Items::Shared::Models::RollInfo;

namespace {
// Builds a deal with three fixed items and six equally weighted prizes, which the tests address by
// position from 0. Position 5 converts a duplicate to tokens, position 4 to a different currency,
// and the rest have no duplicate item, so each outcome of a duplicate roll can be picked by its
// index.
Json Wheel() {
  Json deal = Deal("deal.wheel.rare");
  deal["items"] = {Amount("item.headwear.cap", 1), Amount("item.ticket.noads", 1),
                   Amount("item.currency.battlebond", 40)};
  Json chances = Json::array();
  const char* prizes[] = {"item.headwear.beanie",     "item.ticket.daily.win", "item.headwear.cap",
                          "item.currency.battlebond", "item.outfit.camo",      "item.headwear.crown"};
  for (const char* prize : prizes)
    chances.push_back({{"item", Amount(prize, 1)}, {"chance", 10}, {"duplicate", nullptr}});
  chances[5]["duplicate"] = Amount("item.currency.zibbletoken", 75);
  chances[4]["duplicate"] = Amount("item.currency.battlebond", 75);
  deal["chance_items"] = chances;
  return deal;
}
}  // namespace

TEST(PurchasingContext, OneRecordOverwrittenSavedAsACopyAndRestored) {
  ItemsFixture f;
  f.deals = {Deal("deal.headwear.cap"), Deal("deal.wheel.free")};
  f.Start();
  Zr::Engine::GameObject& object = f.world.CreateGameObject("Store");
  auto& context = object.AddComponent<PurchasingContext>();
  EXPECT_EQ(context.CurrentDeal(), nullptr);
  // There is no record to change before the first SetPurchasingData, so changing the count is
  // refused rather than creating one.
  EXPECT_THROW(context.ChangePurchaseCount(3), Zr::InvalidOperationException);

  context.SetPurchasingData(f.DealOf("deal.headwear.cap"), "default", true, 1, {});
  // Keeping this pointer across the second call shows that the object is updated in place: whoever
  // holds the record sees the new deal, price name and count without asking again.
  const auto record = context.CurrentDeal();
  context.SetPurchasingData(f.DealOf("deal.wheel.free"), "ad", false, 5, DisplayedChances{50, 30, 15, 4, 1});
  EXPECT_EQ(context.CurrentDeal(), record) << "the same record, overwritten";
  EXPECT_EQ(record->Deal->Id(), "deal.wheel.free");
  EXPECT_EQ(record->PriceName, "ad");
  EXPECT_FALSE(record->UseSubstitutePrice);
  EXPECT_EQ(record->PurchaseCount, 5);
  EXPECT_EQ(record->Chances, (DisplayedChances{50, 30, 15, 4, 1}));

  context.SaveCurrentDealForLater();
  const auto saved = context.SavedDeal();
  ASSERT_NE(saved, nullptr);
  EXPECT_NE(saved, record) << "a clone";
  EXPECT_EQ(saved->Deal, record->Deal) << "sharing the deal";
  // The current record is changed after saving, down to a count of 2, to prove that the saved
  // clone keeps its own 5.
  context.SetPurchasingData(f.DealOf("deal.headwear.cap"), "default", false, 1, {});
  context.ChangePurchaseCount(2);
  EXPECT_EQ(saved->PurchaseCount, 5);
  // Restoring makes the saved object itself current, not another copy, and empties the saved slot.
  context.RestoreSavedDeal();
  EXPECT_EQ(context.CurrentDeal(), saved);
  EXPECT_EQ(context.SavedDeal(), nullptr);

  const auto provided = context.ProvidedContext();
  ASSERT_EQ(provided.size(), 1u);
  // The context is offered under its interface type, so a lookup has to use that type and not the
  // concrete class.
  EXPECT_EQ(provided[0].first, Zr::TypeOf<ZibbleRaiders::HSM::Store::IPurchasingContext>());
}

TEST(RewardContext, FixedItemsThatCanBeShown) {
  ItemsFixture f;
  f.deals = {Wheel()};
  f.Start();
  auto& context = f.world.CreateGameObject("Rewards").AddComponent<RewardContext>();
  EXPECT_EQ(context.SpinIndex(), -1);
  // The deal lists three fixed items, but the ticket is skipped without failing the call. The cap
  // and the 40 units of currency remain in their listed order, so positions in Rewards() need not
  // match positions in the deal.
  EXPECT_TRUE(context.TryAddItemsFrom(f.DealOf("deal.wheel.rare")));
  ASSERT_EQ(context.Rewards().size(), 2u) << "the ticket has neither a model nor a currency picture";
  EXPECT_EQ(context.Rewards()[0].Item->ItemId(), "item.headwear.cap");
  EXPECT_EQ(context.Rewards()[1].Quantity, 40);
  EXPECT_EQ(context.RewardsDeal()->Id(), "deal.wheel.rare");
}

TEST(RewardContext, RollsInOrderWithDuplicatesConvertedToTokens) {
  ItemsFixture f;
  f.deals = {Wheel()};
  f.Start();
  auto& context = f.world.CreateGameObject("Rewards").AddComponent<RewardContext>();
  context.SetRewardCount(3);
  // Five rolls give three rewards: 2 is the cap, 5 is the crown as a duplicate, 2 is the cap
  // again, 1 is a ticket without a picture, and 9 lies past the last prize at position 5. The
  // repeated cap stays a separate entry, and only the roll flagged as a duplicate carries a token
  // amount.
  ASSERT_TRUE(context.TryAddRolledItemsFrom(f.DealOf("deal.wheel.rare"),
                                            {{2, false}, {5, true}, {2, false}, {1, false}, {9, false}}));
  const auto& rewards = context.Rewards();
  ASSERT_EQ(rewards.size(), 3u) << "a prize without a picture and a roll outside the list are left out";
  EXPECT_EQ(rewards[0].Item->ItemId(), "item.headwear.cap");
  EXPECT_FALSE(rewards[0].DuplicateZibbleTokensAmount.has_value());
  EXPECT_EQ(rewards[1].Item->ItemId(), "item.headwear.crown");
  EXPECT_EQ(rewards[1].DuplicateZibbleTokensAmount, 75);
  EXPECT_EQ(rewards[2].Item->ItemId(), "item.headwear.cap");

  context.SetSpinIndex(2);
  context.Clear();
  EXPECT_TRUE(context.Rewards().empty());
  EXPECT_EQ(context.RewardsDeal(), nullptr);
  // Clear sets the spin index to 0, which differs from the -1 of a context that has not been used
  // yet.
  EXPECT_EQ(context.SpinIndex(), 0);
  EXPECT_EQ(context.RewardCount(), 3) << "Clear leaves the spin count";

  // A duplicate without a duplicate item, or one that is not tokens, is a broken deal.
  auto roll = [&](RollInfo info) {
    // ErrorOf returns only a message, so an assertion is rethrown with a prefix. The expected
    // texts then prove the kind of error as well as its wording.
    return ErrorOf([&] {
      try {
        context.TryAddRolledItemsFrom(f.DealOf("deal.wheel.rare"), {info});
      } catch (const Zr::AssertionFailedException& e) {
        throw Zr::Exception("assertion: " + e.Message());
      }
    });
  };
  // Prize 0 has a null duplicate, and prize 4 has one that is the wrong currency. Both fail only
  // because the roll is flagged as a duplicate.
  EXPECT_EQ(roll({0, true}),
            "assertion: Failed to get duplicate item instance for item (1x)'item.headwear.beanie' in deal "
            "'deal.wheel.rare'");
  EXPECT_EQ(roll({4, true}),
            "assertion: Duplicate ItemId ('item.currency.battlebond') != 'item.currency.zibbletoken'");
}

// Needs only a bare world and no item service, since the context just holds the block it is given.
// The choice is built with null pointers because only the category is read back. Unlike the
// purchasing context, this one is offered under its own class.
TEST(ZibbleRoadContext, HoldsTheSelectionAndOffersItself) {
  Zr::Engine::World world;
  auto& context =
      world.CreateGameObject("Road").AddComponent<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadContext>();
  EXPECT_TRUE(context.SelectedBlock().Choices.empty());
  context.SetSelectedBlock(ZibbleRaiders::UserZibbleRoadBlock(
      "weapon", {ZibbleRaiders::ZibbleRoadChoice{true, nullptr, nullptr}}));
  EXPECT_EQ(context.SelectedBlock().Category, "weapon");
  const auto provided = context.ProvidedContext();
  ASSERT_EQ(provided.size(), 1u);
  EXPECT_EQ(provided[0].first, Zr::TypeOf<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadContext>());
}
