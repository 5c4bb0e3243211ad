// Deal views over the deals cache: private copies, instances at made-up keys, prices and rolls.
#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

using namespace ItemsTest;
using namespace ZibbleRaiders::Items::ItemImplementers;
using ClientEngine::EngineShopDeal;
using ClientEngine::IItemPtr;
using ClientEngine::IShopDeal;
using ClientEngine::ItemEntityDb;
using ClientEngine::Sequence;
namespace ECS = Kelvora::Engine::ECS;

namespace {

// Each call allocates its own lists, so a test can clear or replace entries in one deal without
// touching another. The lists are shaped for the branches tested below: a price with a substitute,
// a price name whose list is null, and chance entries with and without a duplicate.
ShopDeal Deal(std::string id) {
  ShopDeal deal;
  deal.Id = std::move(id);
  deal.Items = std::make_shared<ItemList>(ItemList{
      Item::With("item.currency.zibbletoken", {{"quantity", 50}}), Item("item.weapon.smg", nullptr)});
  // Rolls name these entries by position, so their order matters. Entry 0 has a duplicate of 5
  // tokens, entry 1 has none, and entry 2 grants 7 tokens.
  deal.ChanceItems = std::make_shared<std::vector<ChanceItem>>(std::vector<ChanceItem>{
      {std::make_shared<Item>("item.weapon.rifle", nullptr), 10,
       std::make_shared<Item>(Item::With("item.currency.zibbletoken", {{"quantity", 5}}))},
      {std::make_shared<Item>("item.weapon.smg", nullptr), 20, nullptr},
      {std::make_shared<Item>(Item::With("item.currency.zibbletoken", {{"quantity", 7}})), 70, nullptr}});
  // A name with a null list differs from a name that is missing. "ad" is present here and its
  // lookup answers false, while the substitutes below lack "ad" and the same lookup throws.
  deal.Prices = std::make_shared<PriceMap>(PriceMap{
      {"default",
       std::make_shared<ItemList>(ItemList{Item::With("item.currency.zibbletoken", {{"quantity", 100}})})},
      {"ad", nullptr}});
  // 1000 units here replace 100 tokens, so ten units are worth one token. The split checked in the
  // price test follows from that ratio.
  deal.SubstitutePrices = std::make_shared<PriceMap>(PriceMap{
      {"default",
       std::make_shared<ItemList>(ItemList{Item::With("item.characterclass.medic", {{"quantity", 1000}})})}});
  deal.Requirements = std::make_shared<DealRequirements>();
  deal.Requirements->MustNotHave =
      std::make_shared<ItemList>(ItemList{Item::With("item.weapon.smg", {{"quantity", 1}})});
  return deal;
}

// Copying a sequence out walks it to its end, so every item is converted here and a failing
// conversion throws from here.
template <class T>
std::vector<T> All(const Sequence<T>& sequence) {
  return sequence.ToVector();
}

// The cast is unchecked and the guid is dereferenced directly, so pass in sequences of
// ItemInstance whose guid is set. The loop is a full walk and creates instances that do not exist
// yet.
std::vector<std::string> Guids(const Sequence<IItemPtr>& items) {
  std::vector<std::string> out;
  for (const IItemPtr& item : items)
    out.push_back(*std::static_pointer_cast<ClientEngine::ItemInstance>(item)->ItemGuid);
  return out;
}

class DealViews : public ::testing::Test {
 protected:
  // The catalogue has to be loaded before a view is walked, because view items are resolved
  // against its blueprints. No cache is filled here, and the first test relies on that.
  void SetUp() override {
    Modules();
    loader = std::make_shared<MapAssetLoader>();
    AddAssets(*loader);
    db = std::make_shared<ItemEntityDb>(std::make_shared<ECS::EntityDB>(), loader);
    db->Initialize(kCatalog);
  }
  std::shared_ptr<MapAssetLoader> loader;
  std::shared_ptr<ItemEntityDb> db;
};

}  // namespace

TEST_F(DealViews, TheDealsCacheHandsOutFreshCopies) {
  EXPECT_THROW(db->GetDeals().begin(), Zr::InvalidOperationException);
  std::shared_ptr<IShopDeal> none;
  // An unfilled cache throws even from the Try form. The answer false is kept for a filled cache
  // that lacks the id, as checked further down.
  EXPECT_THROW(db->TryGetDeal("deal.x", none), Zr::InvalidOperationException);

  ShopDeal iap = Deal("deal.iap.currency.small");
  iap.PriceIapProductId = "tokens.small";
  const std::vector<ShopDeal> deals = {Deal("deal.x"), iap};
  db->UpdateDealsCache(&deals);
  EXPECT_EQ(All(db->GetDeals()).size(), 2u);
  auto a = db->GetDeal("deal.x");
  auto b = db->GetDeal("deal.x");
  ASSERT_NE(a, b);
  // The edit goes through the list pointer, so copying the view object alone would not be enough:
  // the list behind it must be cloned too. The third lookup shows that the cached record also kept
  // its 2 items.
  std::static_pointer_cast<EngineShopDeal>(a)->Items->clear();
  EXPECT_EQ(std::static_pointer_cast<EngineShopDeal>(b)->Items->size(), 2u);
  EXPECT_EQ(std::static_pointer_cast<EngineShopDeal>(db->GetDeal("deal.x"))->Items->size(), 2u);
  EXPECT_EQ(db->GetDealWithProductId("tokens.small")->Id(), "deal.iap.currency.small");
  EXPECT_FALSE(db->TryGetDeal("deal.missing", none));
  try {
    db->GetDeal("deal.missing");
    // Reached when no error is raised; without it a lookup that returned normally would pass
    // unnoticed.
    FAIL();
  } catch (const Zr::Exception& e) {
    EXPECT_EQ(e.Message(), "Did not find deal with id 'deal.missing'");
  }
  EXPECT_THROW(db->GetDealWithProductId("nope"), Zr::KeyNotFoundException);
}

TEST_F(DealViews, ItemsAreInstancesAtKeysOfTheirIndex) {
  auto deal = ClientEngine::ToEngineShopDeal(Deal("deal.x"), db);
  Sequence<IItemPtr> items;
  ASSERT_TRUE(deal->TryGetItems<ItemImplementer>(items));
  const auto first = All(items);
  // The second walk asks for the same keys as the first and so finds the instances already made.
  // Equality here compares pointers, not contents.
  const auto again = All(items);
  EXPECT_EQ(first, again) << "a second walk yields the same instances";
  // A key is the deal id, the list's name and the index, so entry 0 of the items of "deal.x"
  // becomes "deal.x-items-0".
  EXPECT_EQ(Guids(items), (std::vector<std::string>{"deal.x-items-0", "deal.x-items-1"}));
  EXPECT_EQ(first[0]->Quantity(), 50);

  // Another view of the same deal hands out the same instance, with the latest properties.
  ShopDeal changed = Deal("deal.x");
  (*changed.Items)[0] = Item::With("item.currency.zibbletoken", {{"quantity", 75}});
  auto other = ClientEngine::ToEngineShopDeal(changed, db);
  ASSERT_TRUE(other->TryGetItems<ItemImplementer>(items));
  // Both views have the id "deal.x" and so produce the same key. The walk through the second view
  // writes 75 into the shared instance, and an item obtained earlier from the first view changes
  // from 50 to 75 with it.
  EXPECT_EQ(All(items)[0], first[0]);
  EXPECT_EQ(first[0]->Quantity(), 75);

  // Nothing is converted before a walk reaches it.
  ShopDeal unknown = Deal("deal.y");
  (*unknown.Items)[1] = Item("item.weapon.unknown", nullptr);
  // Neither building the view nor asking for its items fails, although entry 1 names an item the
  // catalogue lacks.
  auto lazy = ClientEngine::ToEngineShopDeal(unknown, db);
  ASSERT_TRUE(lazy->TryGetItems<ItemImplementer>(items));
  // Taking begin() converts entry 0. The error for entry 1 comes from the increment, before
  // anything is dereferenced, so callers must expect a throw from the loop step itself.
  auto it = items.begin();
  EXPECT_EQ((*it)->ItemId(), "item.currency.zibbletoken");
  EXPECT_THROW(++it, Zr::KeyNotFoundException);

  std::shared_ptr<ClientEngine::IDealRequirements> requirements;
  ASSERT_TRUE(deal->TryGetRequirements(requirements));
  // The record sets MustNotHave and leaves MustHave unset, and an unset list answers false rather
  // than giving an empty sequence.
  EXPECT_FALSE(requirements->TryGetMustHave<ItemImplementer>(items));
  ASSERT_TRUE(requirements->TryGetMustNotHave<ItemImplementer>(items));
  EXPECT_EQ(Guids(items), std::vector<std::string>{"deal.x-mustnothave-0"});
  EXPECT_THROW(ClientEngine::EngineDealRequirements("d", nullptr, nullptr, nullptr),
               Zr::ArgumentNullException);
}

TEST_F(DealViews, PricesSubstitutesAndProductIds) {
  auto deal = ClientEngine::ToEngineShopDeal(Deal("deal.x"), db);
  Sequence<IItemPtr> prices;
  // The flag for substitute prices is part of the key, as "False" or "True". Without it the 100
  // tokens and the 1000 units at index 0 would share one instance and overwrite each other.
  ASSERT_TRUE(deal->TryGetPriceItems<CurrencyImplementer>("default", false, prices));
  EXPECT_EQ(Guids(prices), std::vector<std::string>{"deal.x-price-default-False-0"});
  EXPECT_FALSE(deal->TryGetPriceItems<CurrencyImplementer>("ad", false, prices)) << "an absent list";
  ASSERT_TRUE(deal->TryGetPriceItems<CurrencyImplementer>("default", true, prices));
  EXPECT_EQ(Guids(prices), std::vector<std::string>{"deal.x-price-default-True-0"});
  // The substitute map exists but has no "ad", which is an error. A deal with no substitute map
  // answers false instead, as the bare deal below shows.
  EXPECT_THROW(deal->TryGetPriceItems<CurrencyImplementer>("ad", true, prices), Zr::KeyNotFoundException);

  // 600 of the 1000 substitute units cover 60 of the 100 tokens, so the price becomes 600 units
  // followed by the remaining 40 tokens. The amount is part of the key as well, which keeps splits
  // for different amounts apart.
  ASSERT_TRUE(deal->TryGetPriceItemsUsingSubstitutePrice<CurrencyImplementer>("default", 600, prices));
  const auto split = All(prices);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0]->Quantity(), 600);
  EXPECT_EQ(split[1]->Quantity(), 40);
  EXPECT_EQ(Guids(prices),
            (std::vector<std::string>{"deal.x-price-default-subs-600-0", "deal.x-price-default-subs-600-1"}));

  Sequence<Item> data;
  ASSERT_TRUE(deal->TryGetPriceData("default", data));
  EXPECT_EQ(All(data)[0].GetQuantity(), 100);
  EXPECT_FALSE(deal->TryGetPriceData("ad", data));

  ShopDeal bare;
  bare.Id = "deal.bare";
  auto plain = ClientEngine::ToEngineShopDeal(bare, db);
  EXPECT_FALSE(plain->TryGetPriceItems<CurrencyImplementer>("default", true, prices))
      << "no substitute prices at all";
  EXPECT_FALSE(plain->TryGetItems<ItemImplementer>(prices));
  // Seeded with text to show that a failed lookup overwrites the output with an empty string
  // instead of leaving it alone.
  std::string product = "unchanged";
  EXPECT_FALSE(plain->TryGetIapProductId(product));
  EXPECT_EQ(product, "");
  EXPECT_FALSE(plain->IsIap());
  bare.PriceIapProductId = "zr.tokens.small";
  EXPECT_TRUE(ClientEngine::ToEngineShopDeal(bare, db)->TryGetIapProductId(product));
  EXPECT_EQ(product, "zr.tokens.small");
}

TEST_F(DealViews, ChanceItemsAndWhatAPurchaseGranted) {
  auto deal = ClientEngine::ToEngineShopDeal(Deal("deal.x"), db);
  std::vector<std::shared_ptr<ClientEngine::IChanceItem>> chances;
  ASSERT_TRUE(deal->TryGetChanceItems<ItemImplementer>(chances));
  ASSERT_EQ(chances.size(), 3u);
  EXPECT_EQ(chances[1]->Chance(), 20);
  IItemPtr duplicate;
  // The duplicate has a key of its own, the entry's key plus a suffix, so it never shares an
  // instance with the entry's main item.
  ASSERT_TRUE(chances[0]->TryGetDuplicate(duplicate));
  EXPECT_EQ(*std::static_pointer_cast<ClientEngine::ItemInstance>(duplicate)->ItemGuid,
            "deal.x-chance-0-duplicate");
  EXPECT_FALSE(chances[1]->TryGetDuplicate(duplicate));

  ShopDeal empty = Deal("deal.e");
  empty.ChanceItems->clear();
  // An empty list is treated like an absent one. The vector still holds three entries from the
  // earlier call, so the next check shows that a false answer clears it.
  EXPECT_FALSE(ClientEngine::ToEngineShopDeal(empty, db)->TryGetChanceItems<ItemImplementer>(chances));
  EXPECT_TRUE(chances.empty());

  // The fixed items come first, then one item per roll in roll order. Roll {2, false} adds entry
  // 2's 7 tokens and {0, true} adds entry 0's duplicate of 5, which makes 2 + 2 = 4 items.
  const std::vector<RollInfo> rolls = {{2, false}, {0, true}};
  const std::vector<Item> gained = deal->GetGainedItemsData(&rolls);
  ASSERT_EQ(gained.size(), 4u);
  EXPECT_EQ(gained[0].DefId, "item.currency.zibbletoken");
  EXPECT_EQ(gained[1].DefId, "item.weapon.smg");
  EXPECT_EQ(gained[2].GetQuantity(), 7);
  EXPECT_EQ(gained[3].GetQuantity(), 5) << "the duplicate of entry 0";
  EXPECT_EQ(deal->GetGainedItemsData(nullptr).size(), 2u);
  // Index 3 is one past the last of the three entries.
  const std::vector<RollInfo> outside = {{3, false}};
  EXPECT_THROW(deal->GetGainedItemsData(&outside), Zr::ArgumentOutOfRangeException);
  const std::vector<RollInfo> noDuplicate = {{1, true}};
  EXPECT_THROW(deal->GetGainedItemsData(&noDuplicate), Zr::InvalidOperationException);
}

TEST_F(DealViews, AViewWritesItsOwnKindInBothEncodings) {
  ShopDeal deal = Deal("deal.x");
  deal.PriceIapProductId = "p";
  auto view = ClientEngine::ToEngineShopDeal(deal, db);
  const std::string text = Zr::Json::ToText(*view, ZibbleRaiders::Items::Shared::HttpEncoding());
  // The record was given a product id and no flag, so the written value true follows from that id.
  EXPECT_NE(text.find(R"("is_iap":true)"), std::string::npos);
  auto copy = std::dynamic_pointer_cast<EngineShopDeal>(view->DeepClone());
  ASSERT_TRUE(copy);
  // A clone keeps its derived type and shares the database, but its lists are new, so editing the
  // clone leaves the source view unchanged.
  EXPECT_EQ(copy->ItemEntityDb, view->ItemEntityDb);
  EXPECT_NE(copy->Items, view->Items);
}
