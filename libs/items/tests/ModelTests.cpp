// Operations of the records: quantities, copies, the substitute-price split, reward combination
// and the validation rules.
#include <gtest/gtest.h>

#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/Models.h"
#include "Zr/Exceptions.h"

using namespace ZibbleRaiders::Items::Shared;
using namespace ZibbleRaiders::Items::Shared::Models;

namespace {
// Goes through With, so each item made here has its own map, even for empty properties. Tests that
// need a null map construct the item directly.
Item Make(std::string id, PropertyMap properties) { return Item::With(std::move(id), std::move(properties)); }

// A deal with one price named "default": tokens as the normal currency and medals as the
// substitute. Tests vary it by replacing or adding single parts.
ShopDeal SubstituteDeal(int medals, int tokens) {
  ShopDeal deal;
  deal.Id = "deal.zibbleroad.weapon.smg";
  deal.Prices = std::make_shared<PriceMap>();
  (*deal.Prices)["default"] =
      std::make_shared<ItemList>(ItemList{Make("item.currency.zibbletoken", {{"quantity", tokens}})});
  deal.SubstitutePrices = std::make_shared<PriceMap>();
  (*deal.SubstitutePrices)["default"] =
      std::make_shared<ItemList>(ItemList{Make("item.currency.battlebond", {{"quantity", medals}})});
  return deal;
}

// (id, quantity) of each price item.
std::vector<std::pair<std::string, int>> Quantities(const std::vector<Item>& items) {
  // Reduces items to plain pairs, so an expected price can be written as a short list and compared
  // as a whole, including its order.
  std::vector<std::pair<std::string, int>> out;
  for (const Item& i : items) out.emplace_back(i.DefId, i.GetQuantity());
  return out;
}
}  // namespace

// Pins the fallback of 1 for both a missing map and a map without quantity, and the need for exp
// to stand alone.
TEST(ItemModel, ExperienceRewardsAndQuantities) {
  EXPECT_TRUE(Make("item.x", {{"exp", 5}}).IsExpReward());
  EXPECT_FALSE(Make("item.x", {{"exp", 5}, {"quantity", 1}}).IsExpReward());
  EXPECT_FALSE(Item("item.x", nullptr).IsExpReward());
  EXPECT_FALSE(Make("item.x", {{"level", 5}}).IsExpReward());

  EXPECT_EQ(Item("item.x", nullptr).GetQuantity(), 1);
  EXPECT_EQ(Make("item.x", {{"exp", 3}}).GetQuantity(), 1);
  EXPECT_EQ(Make("item.x", {{"quantity", 7}}).GetQuantity(), 7);
  // The flag decides whether the stored 7 counts at all; with false the answer is 1.
  EXPECT_EQ(Make("item.x", {{"quantity", 7}}).GetQuantity(false), 1);
  EXPECT_EQ(Make("item.x", {{"quantity", 7}}).GetQuantity(true), 7);
  EXPECT_FALSE(Item("item.x", nullptr).GetPropertyValue("level"));
  EXPECT_EQ(Make("item.x", {{"level", 4}}).GetPropertyValue("level"), 4);
}

// Values at, just inside and just outside the bounds, first on the plain function and then on an
// item's properties.
TEST(ItemModel, ClampKeepsValuesBelowTheMaximumAndCapsTheRest) {
  EXPECT_EQ(Item::Clamp(-1, 0, 10), 0);
  EXPECT_EQ(Item::Clamp(9, 0, 10), 9);
  EXPECT_EQ(Item::Clamp(10, 0, 10), 10);
  EXPECT_EQ(Item::Clamp(11, 0, 10), 10);
  Item item = Make("item.x", {{"quantity", 50}, {"level", -3}});
  // False reports that there is nothing to clamp, once for a missing key and once for a missing
  // map.
  EXPECT_FALSE(item.ClampProperty("exp", 0, 5));
  EXPECT_FALSE(Item("item.x", nullptr).ClampProperty("quantity", 0, 5));
  // Quantity 50 is above its range and drops to 20, while level -3 is below its range and rises to
  // 1.
  item.ClampProperties({{"quantity", {0, 20}}, {"level", {1, 10}}});
  EXPECT_EQ(item.GetQuantity(), 20);
  EXPECT_EQ(item.GetPropertyValue("level"), 1);
}

TEST(ItemModel, CombinePropertiesAddsOrSharesTheMap) {
  Item owned = Make("item.characterclass.medic", {{"exp", 10}, {"quantity", 1}});
  owned.CombineProperties(
      std::make_shared<PropertyMap>(PropertyMap{{"exp", 5}, {"quantity", 3}, {"stat.kill", 2}}), false);
  // Covers the three outcomes at once: exp is added to 15, quantity stays 1 because the flag is
  // false, and stat.kill is new and gets inserted.
  EXPECT_EQ(*owned.Properties, (PropertyMap{{"exp", 15}, {"quantity", 1}, {"stat.kill", 2}}));
  owned.CombineProperties(std::make_shared<PropertyMap>(PropertyMap{{"quantity", 3}}), true);
  EXPECT_EQ(owned.GetQuantity(), 4);
  // Null on the other side changes nothing. The item keeps its map and its quantity of 4.
  owned.CombineProperties(nullptr, true);
  EXPECT_EQ(owned.GetQuantity(), 4);

  // Without a map of its own the item takes the other map itself.
  Item bare("item.x", nullptr);
  auto shared = std::make_shared<PropertyMap>(PropertyMap{{"quantity", 2}});
  bare.CombineProperties(shared, true);
  (*shared)["quantity"] = 9;
  // The write went through the other holder, so reading 9 proves that the map is shared and not
  // copied.
  EXPECT_EQ(bare.GetQuantity(), 9);
}

// Writes to a copy and reads the original, or compares the pointers at each level of a deal, since
// equal contents alone would not reveal a shared list.
TEST(ItemModel, DeepClonesShareNothing) {
  ClientItem item(Make("item.weapon.smg", {{"quantity", 1}}), Guid::NewGuid());
  ClientItem copy = item.DeepClone();
  (*copy.Properties)["quantity"] = 5;
  EXPECT_EQ(item.GetQuantity(), 1);
  EXPECT_EQ(copy.ItemInstanceId, item.ItemInstanceId);
  EXPECT_FALSE(Item("item.x", nullptr).DeepClone().Properties);

  ShopDeal deal = SubstituteDeal(10, 5);
  // The map is empty but not null. Two null pointers would be equal, and the comparison of
  // Properties below could not show a separate copy.
  deal.Items = std::make_shared<ItemList>(ItemList{Make("item.weapon.smg", {})});
  deal.ChanceItems = std::make_shared<std::vector<ChanceItem>>(
      std::vector<ChanceItem>{{std::make_shared<Item>(Make("item.headwear.cap", {})), 10, nullptr}});
  deal.Requirements = std::make_shared<DealRequirements>();
  deal.Requirements->MustHave =
      std::make_shared<ItemList>(ItemList{Make("item.ticket.daily.score", {{"quantity", 3}})});
  auto clone = deal.DeepClone();
  // Asserted because the next line reads through both lists.
  ASSERT_NE(clone->Items, deal.Items);
  EXPECT_NE(clone->Items->at(0).Properties, deal.Items->at(0).Properties);
  EXPECT_NE(clone->ChanceItems->at(0).Item, deal.ChanceItems->at(0).Item);
  // Parts that are absent must stay absent and not turn into empty objects; the same goes for
  // MustNotHave below.
  EXPECT_FALSE(clone->ChanceItems->at(0).Duplicate);
  EXPECT_NE(clone->Prices->at("default"), deal.Prices->at("default"));
  EXPECT_NE(clone->Requirements->MustHave, deal.Requirements->MustHave);
  EXPECT_FALSE(clone->Requirements->MustNotHave);
  EXPECT_EQ(clone->Requirements->MustHave->at(0).GetQuantity(), 3);

  Inventory inventory;
  // This plain copy still shares its property map with the item above. The clone made next is what
  // has to break the link.
  inventory.Items.push_back(item);
  Inventory inventoryCopy = inventory.DeepClone();
  (*inventoryCopy.Items[0].Properties)["quantity"] = 3;
  EXPECT_EQ(inventory.Items[0].GetQuantity(), 1);
}

// Each case gives the price in medals, the same price in tokens, and the medals owned.
TEST(ItemModel, SubstitutePriceSplitsAndRoundsInSinglePrecision) {
  struct Case {
    int medals, tokens, amount;
    std::vector<std::pair<std::string, int>> expected;
  };
  const std::string medal = "item.currency.battlebond", token = "item.currency.zibbletoken";
  // In order: a split, exactly covered, more than enough, nothing owned, a negative amount (1.005
  // * 50 = 50.25, so 51), a case where single precision lands just above 60 and rounds up to 61,
  // two thirds of 30, and a price of 0 that yields no items.
  const Case cases[] = {
      {1000, 50, 600, {{medal, 600}, {token, 20}}},
      {1000, 50, 1000, {{medal, 1000}}},
      {1000, 50, 1200, {{medal, 1000}}},
      {1000, 50, 0, {{token, 50}}},
      {1000, 50, -5, {{token, 51}}},
      {500, 100, 200, {{medal, 200}, {token, 61}}},
      {3, 30, 1, {{medal, 1}, {token, 20}}},
      {0, 30, 0, {}},
  };
  for (const Case& c : cases) {
    const ShopDeal deal = SubstituteDeal(c.medals, c.tokens);
    EXPECT_EQ(Quantities(deal.GetPriceItemsWithSubstitutePrice("default", c.amount)), c.expected)
        << c.medals << " medals, " << c.tokens << " tokens, " << c.amount << " owned";
  }
}

// Two kinds of failure: lookups that throw their own exception type, and missing parts reported
// with the deal, price name and amount.
TEST(ItemModel, SubstitutePriceFailures) {
  ShopDeal deal = SubstituteDeal(100, 10);
  // The substitute prices are searched first, so this name fails there and the default prices are
  // not reached.
  EXPECT_THROW(deal.GetPriceItemsWithSubstitutePrice("ad", 5), Zr::KeyNotFoundException);
  (*deal.SubstitutePrices)["empty"] = std::make_shared<ItemList>();
  EXPECT_THROW(deal.GetPriceItemsWithSubstitutePrice("empty", 5), Zr::InvalidOperationException);

  // Uses amount 40 against a price of 100, which leaves a share uncovered; otherwise the case
  // without default prices would return before its error. If nothing is thrown the text is empty
  // and the comparison fails.
  auto message = [](const ShopDeal& d) {
    try {
      d.GetPriceItemsWithSubstitutePrice("default", 40);
    } catch (const Zr::Exception& e) {
      return e.Message();
    }
    return std::string();
  };
  // Copies of a deal share their price maps. The variants therefore set a new pointer and do not
  // edit the map, which would change the other variants too.
  ShopDeal noSubstitute = deal;
  noSubstitute.SubstitutePrices = nullptr;
  EXPECT_EQ(message(noSubstitute),
            "SubstituteItem is null. Unable to get convertible price from deal deal.zibbleroad.weapon.smg "
            "price default amount 40");
  ShopDeal bareSubstitute = deal;
  bareSubstitute.SubstitutePrices = std::make_shared<PriceMap>(
      PriceMap{{"default", std::make_shared<ItemList>(ItemList{Item("item.currency.battlebond", nullptr)})}});
  EXPECT_EQ(message(bareSubstitute),
            "Substitute Properties is null. Unable to get convertible price from deal "
            "deal.zibbleroad.weapon.smg price default amount 40");
  ShopDeal noDefault = deal;
  noDefault.Prices = nullptr;
  EXPECT_EQ(message(noDefault),
            "defaultPriceItem is null. Unable to get convertible price from deal deal.zibbleroad.weapon.smg "
            "price default amount 40");
}

// Highest level wins, experience decides between equal levels, and lists of levels are collected
// from all rewards.
TEST(ItemModel, RewardCombineTakesTheHighestLevelAndAllLevels) {
  auto rewards = [](std::initializer_list<int> levels) {
    auto map = std::make_shared<std::map<std::int32_t, ItemListPtr>>();
    for (int l : levels) (*map)[l] = std::make_shared<ItemList>();
    return map;
  };
  const Reward a{3, 50, rewards({2, 3})};
  const Reward b{4, 10, rewards({4})};
  // Has the best level and experience but no map, so it must count for the first part and be
  // skipped in the second.
  const Reward c{4, 30, nullptr};
  const Reward d{4, 30, rewards({5})};
  const Reward list[] = {a, b, c, d};
  Reward combined = Reward::Combine(list);
  EXPECT_EQ(combined.Level, 4);
  EXPECT_EQ(combined.Experience, 30);
  ASSERT_TRUE(combined.RewardsByLevel);
  // Levels 2 and 3 from the first reward, 4 from the second and 5 from the last.
  EXPECT_EQ(combined.RewardsByLevel->size(), 4u);

  // Both rewards carry level 3, which the combination refuses.
  const Reward clash[] = {a, Reward{1, 0, rewards({3})}};
  EXPECT_THROW(Reward::Combine(clash), Zr::ArgumentException);
  EXPECT_THROW(Reward::Combine({}), Zr::InvalidOperationException);
}

TEST(ItemModel, ValidationRules) {
  const MaxKeyLengthAttribute rule(32);
  // Exactly at the limit, which is still allowed; the next map goes one character beyond it.
  const PropertyMap ok{{std::string(32, 'k'), 1}};
  const PropertyMap tooLong{{"a", 1}, {std::string(33, 'k'), 1}};
  EXPECT_FALSE(rule.IsValid(&ok));
  EXPECT_FALSE(rule.IsValid(nullptr));
  EXPECT_EQ(rule.IsValid(&tooLong),
            "The key '" + std::string(33, 'k') + "' exceeds the maximum length of 32 characters.");

  const MustStartWithAttribute prefix("stat.");
  const std::string good = "stat.kill", bad = "kill";
  EXPECT_FALSE(prefix.IsValid(&good));
  // A missing value passes both rules, as with the null map above.
  EXPECT_FALSE(prefix.IsValid(nullptr));
  EXPECT_EQ(prefix.IsValid(&bad), "The property name 'kill' must start with 'stat.'");
}

TEST(ItemModel, GuidText) {
  // Parsing accepts upper case, and the text form is lower case.
  const Guid g = Guid::Parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(g.ToString(), "0f8fad5b-d9cb-469f-a165-70867728950e");
  // One digit short, then a letter in place of a hyphen, then a digit outside 0 to f.
  EXPECT_FALSE(Guid::TryParse("0f8fad5b-d9cb-469f-a165-70867728950"));
  EXPECT_FALSE(Guid::TryParse("0f8fad5bxd9cb-469f-a165-70867728950e"));
  EXPECT_FALSE(Guid::TryParse("0f8fad5b-d9cb-469f-a165-70867728950g"));
  EXPECT_NE(Guid::NewGuid(), Guid::NewGuid());
  EXPECT_TRUE(Guid().IsEmpty());
  // Index 14 is the first digit of the third group, after 8 + 1 + 4 + 1 characters. It holds the
  // version, which is 4 for random ids.
  EXPECT_EQ(Guid::NewGuid().ToString()[14], '4');
}
