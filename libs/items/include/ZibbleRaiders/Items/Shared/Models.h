#pragma once
// The items service's records: items, inventories, deals and their parts, rolls, receipts,
// level-up rewards, and the service-side records of the shared model. Every currency, ticket,
// class, weapon and cosmetic is an item: a catalogue id plus named integer properties.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Guid.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Shared::Models {

// Date-times travel as ISO 8601 text in UTC.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
// Named integer properties of an item ("quantity", "exp", "level", "stat.*").
using PropertyMap = std::map<std::string, std::int32_t>;

struct Item {
  std::string DefId;
  std::shared_ptr<PropertyMap> Properties;  // may be absent

  Item() = default;
  Item(std::string defId, std::shared_ptr<PropertyMap> properties)
      : DefId(std::move(defId)), Properties(std::move(properties)) {}
  // An item with a fresh property map.
  static Item With(std::string defId, PropertyMap properties);

  // Exactly one property, and its key is "exp".
  bool IsExpReward() const;
  // The "quantity" property; 1 when there is none.
  std::int32_t GetQuantity() const;
  // 1 unless `singleInstance`, then GetQuantity().
  std::int32_t GetQuantity(bool singleInstance) const;
  std::optional<std::int32_t> GetPropertyValue(std::string_view property) const;
  // A copy with a new property map (an absent map stays absent).
  Item DeepClone() const;
  // False when the property is missing; otherwise clamps it into [min, max] (see Clamp).
  bool ClampProperty(const std::string& property, std::int32_t min, std::int32_t max);
  // min below min, value below max, else max.
  static std::int32_t Clamp(std::int32_t value, std::int32_t min, std::int32_t max);
  void ClampProperties(const std::map<std::string, std::pair<std::int32_t, std::int32_t>>& ranges);
  // Adds each of `otherProperties` to the value of its key (inserting new keys); "quantity" is
  // skipped unless `combineQuantities`. Without properties of its own the item takes
  // `otherProperties` itself: both then share one map.
  void CombineProperties(const std::shared_ptr<PropertyMap>& otherProperties, bool combineQuantities);

  static void Reflect(Zr::ClassBuilder<Item>& c);
};

// An item held in an inventory.
struct ClientItem : Item {
  Guid ItemInstanceId;

  ClientItem() = default;
  ClientItem(Item item, Guid itemInstanceId) : Item(std::move(item)), ItemInstanceId(itemInstanceId) {}
  ClientItem DeepClone() const;

  static void Reflect(Zr::ClassBuilder<ClientItem>& c);
};

using ItemList = std::vector<Item>;
using ItemListPtr = std::shared_ptr<ItemList>;
// Price lists by price name ("default", "ad"); a list may be absent.
using PriceMap = std::map<std::string, ItemListPtr>;

// The inventory as the client last received it (in memory only).
struct Inventory {
  std::vector<ClientItem> Items;
  std::map<std::string, DateTime> NextDropTimes;

  Inventory DeepClone() const;
  static void Reflect(Zr::ClassBuilder<Inventory>& c);
};

struct ChanceItem {
  std::shared_ptr<Models::Item> Item;
  std::int32_t Chance = 0;
  std::shared_ptr<Models::Item> Duplicate;  // may be absent: granted instead when the roll is owned

  ChanceItem DeepClone() const;
  static void Reflect(Zr::ClassBuilder<ChanceItem>& c);
};

struct DealRequirements {
  ItemListPtr MustHave;     // may be absent
  ItemListPtr MustNotHave;  // may be absent

  DealRequirements DeepClone() const;
  static void Reflect(Zr::ClassBuilder<DealRequirements>& c);
};

// A server-defined offer: items (and rolls among chance items) for a price in items or for a
// store product.
class ShopDeal {
 public:
  std::string Id;
  std::string Name;
  std::string Description;
  std::optional<DateTime> StartTime;
  std::optional<DateTime> EndTime;
  ItemListPtr Items;                                     // may be absent
  std::shared_ptr<std::vector<ChanceItem>> ChanceItems;  // may be absent
  std::shared_ptr<PriceMap> Prices;                      // may be absent
  std::shared_ptr<PriceMap> SubstitutePrices;            // may be absent
  std::string PriceIapProductId;                         // empty when absent
  std::shared_ptr<DealRequirements> Requirements;        // may be absent

  ShopDeal() = default;
  ShopDeal(const ShopDeal&) = default;
  ShopDeal& operator=(const ShopDeal&) = default;
  ShopDeal(ShopDeal&&) = default;
  ShopDeal& operator=(ShopDeal&&) = default;
  virtual ~ShopDeal() = default;

  // A copy of the same kind whose lists, maps and items are new objects.
  virtual std::shared_ptr<ShopDeal> DeepClone() const;
  // The price of `priceName` when `substituteAmount` of its substitute is paid first: the
  // substitute item (at most its own quantity, left out at 0) and the uncovered share of the
  // default price, rounded up.
  std::vector<Item> GetPriceItemsWithSubstitutePrice(const std::string& priceName,
                                                     std::int32_t substituteAmount) const;

  static void Reflect(Zr::ClassBuilder<ShopDeal>& c);

 protected:
  // Copies this deal's fields deeply into `target`.
  void DeepCopyInto(ShopDeal& target) const;
};

struct RollInfo {
  std::int32_t RolledIndex = 0;  // index into the deal's ChanceItems
  bool Duplicate = false;        // the entry's Duplicate was granted instead of its Item

  static void Reflect(Zr::ClassBuilder<RollInfo>& c);
};

// The store's purchase receipt of a real-money deal.
struct IapReceipt {
  std::string Store;
  std::string TransactionId;
  std::string Payload;

  static void Reflect(Zr::ClassBuilder<IapReceipt>& c);
};

// The level and experience an item reached, and the items granted per level reached.
struct Reward {
  std::int32_t Level = 0;
  std::int32_t Experience = 0;
  std::shared_ptr<std::map<std::int32_t, ItemListPtr>> RewardsByLevel;  // map and lists may be absent

  // Level and experience of the highest level (then experience, then the first); the levels'
  // rewards of all. A level given twice is an ArgumentException, no rewards an
  // InvalidOperationException.
  static Reward Combine(std::span<const Reward> rewards);
  static void Reflect(Zr::ClassBuilder<Reward>& c);
};

struct BonusMatchRewardObject {
  std::vector<Item> Rewards;

  BonusMatchRewardObject() = default;  // for reading
  explicit BonusMatchRewardObject(std::vector<Item> rewards) : Rewards(std::move(rewards)) {}
  static void Reflect(Zr::ClassBuilder<BonusMatchRewardObject>& c);
};

// Service-side records.
struct ItemLimit {
  std::string DefId;
  std::int32_t Limit = 0;
  static void Reflect(Zr::ClassBuilder<ItemLimit>& c);
};

enum class ItemActionType : std::int32_t { AddItem = 0, RemoveItem = 1, SetProperty = 2 };

struct InventoryAction {
  ItemActionType ActionType = ItemActionType::AddItem;
  std::vector<Item> Items;
  static void Reflect(Zr::ClassBuilder<InventoryAction>& c);
};

struct StatReward {
  std::optional<std::int32_t> Exp;
  static void Reflect(Zr::ClassBuilder<StatReward>& c);
};

// Validation rules of the model. IsValid answers nothing when the value passes, else the message.
struct MaxKeyLengthAttribute {
  std::int32_t Limit = 0;
  explicit MaxKeyLengthAttribute(std::int32_t limit) : Limit(limit) {}
  // The first key longer than the limit fails; an absent map passes.
  std::optional<std::string> IsValid(const PropertyMap* value) const;
};

struct MustStartWithAttribute {
  std::string Prefix;
  explicit MustStartWithAttribute(std::string prefix) : Prefix(std::move(prefix)) {}
  // An absent value passes.
  std::optional<std::string> IsValid(const std::string* value) const;
};

// Item.Properties keys are at most 32 characters.
inline const MaxKeyLengthAttribute& PropertiesKeyRule() {
  static const MaxKeyLengthAttribute rule(32);
  return rule;
}

}  // namespace ZibbleRaiders::Items::Shared::Models
