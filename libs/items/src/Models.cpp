/*
 * Copies, clamps, merges and prices the item, deal, inventory and reward records, checks property
 * keys and names against two rules, and describes the records to the registry. Optional parts are
 * held by shared pointers where null means absent, so a plain copy of a record shares its maps and
 * lists with the source. The deep copies undo that sharing: deal to price map to item list to
 * item, down to a fresh property map for each item. Price splitting relies on those copies to
 * change quantities without touching the deal itself, and reads both price maps through one lookup
 * that decides between a null result and an exception.
 */
#include "ZibbleRaiders/Items/Shared/Models.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Items::Shared::Models {

namespace {
// Key of the amount inside a property map. An item without it counts as one, see GetQuantity.
constexpr const char* kQuantity = "quantity";

// A null map stays null, so a clone still tells "no properties" apart from "empty properties".
std::shared_ptr<PropertyMap> CloneProperties(const std::shared_ptr<PropertyMap>& properties) {
  return properties ? std::make_shared<PropertyMap>(*properties) : nullptr;
}
ItemListPtr CloneList(const ItemListPtr& list) {
  if (!list) return nullptr;
  auto copy = std::make_shared<ItemList>();
  copy->reserve(list->size());
  // Copying the list as a whole would copy each item's Properties pointer and leave both lists
  // editing the same maps, hence the clone per item.
  for (const Item& item : *list) copy->push_back(item.DeepClone());
  return copy;
}
std::shared_ptr<PriceMap> ClonePrices(const std::shared_ptr<PriceMap>& prices) {
  if (!prices) return nullptr;
  auto copy = std::make_shared<PriceMap>();
  // A price name whose list is null keeps its entry with a null list, because FirstOf treats that
  // differently from a missing name.
  for (const auto& [name, list] : *prices) (*copy)[name] = CloneList(list);
  return copy;
}
std::shared_ptr<Item> CloneItem(const std::shared_ptr<Item>& item) {
  return item ? std::make_shared<Item>(item->DeepClone()) : nullptr;
}

// The first item of a price list, with the errors the price split names.
const Item* FirstOf(const std::shared_ptr<PriceMap>& prices, const std::string& priceName) {
  // A missing map gives null rather than an exception, which lets the caller report it with the
  // deal and price in the message.
  if (!prices) return nullptr;
  auto found = prices->find(priceName);
  // With a map present, an unknown price name is an error of its own and throws here.
  if (found == prices->end())
    throw Zr::KeyNotFoundException(
        fmt::format("The given key '{0}' was not present in the dictionary.", priceName));
  if (!found->second) return nullptr;
  if (found->second->empty()) throw Zr::InvalidOperationException("Sequence contains no elements");
  // The pointer refers into the deal's own list, so it holds only as long as that list is neither
  // changed nor released. Callers clone the item before they write to it.
  return &found->second->front();
}

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. A
// two-byte letter such as C3 A9 counts once: C3 is counted and A9 is not.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xc0) != 0x80) ++count;
  return count;
}
}  // namespace

// The item gets a map of its own even when the given properties are empty, so Properties is not
// null afterwards.
Item Item::With(std::string defId, PropertyMap properties) {
  return Item(std::move(defId), std::make_shared<PropertyMap>(std::move(properties)));
}

bool Item::IsExpReward() const {
  // The key "exp" has to be the only one. An item with both exp and quantity is not an experience
  // reward, and the value of exp plays no part.
  return Properties && Properties->size() == 1 && Properties->begin()->first == "exp";
}

// Only a missing quantity falls back to 1. A stored 0 or negative number is returned as it is.
std::int32_t Item::GetQuantity() const { return GetPropertyValue(kQuantity).value_or(1); }

// True gives the stored quantity and false gives 1 whatever is stored: with quantity 7 the results
// are 7 and 1.
std::int32_t Item::GetQuantity(bool singleInstance) const { return singleInstance ? GetQuantity() : 1; }

std::optional<std::int32_t> Item::GetPropertyValue(std::string_view property) const {
  // No map and no such key look the same to the caller, which is what lets GetQuantity use a
  // single fallback.
  if (!Properties) return std::nullopt;
  auto found = Properties->find(std::string(property));
  if (found == Properties->end()) return std::nullopt;
  return found->second;
}

Item Item::DeepClone() const { return Item(DefId, CloneProperties(Properties)); }

// The result says whether the property exists, not whether its value changed. A missing property
// is not created. Both bounds are allowed values, and the lower one is tested first: -3 within 1
// to 10 becomes 1, and 50 within 0 to 20 becomes 20.
bool Item::ClampProperty(const std::string& property, std::int32_t min, std::int32_t max) {
  if (!Properties) return false;
  auto found = Properties->find(property);
  if (found == Properties->end()) return false;
  if (found->second < min)
    found->second = min;
  else if (found->second >= max)
    found->second = max;
  return true;
}

// Gives the same numbers as ClampProperty. A value equal to max falls through to the last return,
// which yields max as well.
std::int32_t Item::Clamp(std::int32_t value, std::int32_t min, std::int32_t max) {
  if (value < min) return min;
  if (value < max) return value;
  return max;
}

void Item::ClampProperties(const std::map<std::string, std::pair<std::int32_t, std::int32_t>>& ranges) {
  if (!Properties) return;
  // Ranges for properties the item lacks have no effect, so one table of ranges can serve
  // different items.
  for (const auto& [property, range] : ranges) ClampProperty(property, range.first, range.second);
}

// Merges another map into this item by adding values key by key. With combineQuantities false the
// item's own quantity stays as it was while the other properties are still added.
void Item::CombineProperties(const std::shared_ptr<PropertyMap>& otherProperties, bool combineQuantities) {
  if (!Properties) {
    // The item takes the other map itself, not a copy, so later writes through either holder are
    // seen by both. This path ends before the quantity filter below and keeps a quantity found in
    // that map.
    Properties = otherProperties;
    return;
  }
  if (!otherProperties) return;
  for (const auto& [key, value] : *otherProperties) {
    if (!combineQuantities && key == kQuantity) continue;
    // A new key is inserted with the other value. For a known key try_emplace changes nothing and
    // returns the existing slot, so exp 10 plus exp 5 becomes 15 below.
    auto [slot, inserted] = Properties->try_emplace(key, value);
    // Sums wrap like the service's 32-bit arithmetic instead of overflowing.
    if (!inserted)
      slot->second = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot->second) +
                                               static_cast<std::uint32_t>(value));
  }
}

// The instance id is kept, so the copy still stands for the same owned item.
ClientItem ClientItem::DeepClone() const { return ClientItem(Item::DeepClone(), ItemInstanceId); }

Inventory Inventory::DeepClone() const {
  Inventory copy;
  copy.Items.reserve(Items.size());
  for (const ClientItem& item : Items) copy.Items.push_back(item.DeepClone());
  copy.NextDropTimes = NextDropTimes;
  return copy;
}

// Both items may be null and stay null in the copy.
ChanceItem ChanceItem::DeepClone() const { return ChanceItem{CloneItem(Item), Chance, CloneItem(Duplicate)}; }

DealRequirements DealRequirements::DeepClone() const {
  return DealRequirements{CloneList(MustHave), CloneList(MustNotHave)};
}

std::shared_ptr<ShopDeal> ShopDeal::DeepClone() const {
  auto copy = std::make_shared<ShopDeal>();
  // DeepCopyInto does all the copying, so a new field of the deal is added there and not here.
  DeepCopyInto(*copy);
  return copy;
}

// Lists and maps of the target are replaced by new objects, not edited in place, so others who
// hold the target's old lists see no change.
void ShopDeal::DeepCopyInto(ShopDeal& target) const {
  target.Id = Id;
  target.Name = Name;
  target.Description = Description;
  target.StartTime = StartTime;
  target.EndTime = EndTime;
  target.Items = CloneList(Items);
  // Dropped first so that a deal without chance items leaves the target without them too. The
  // target has to be another deal, since the reset comes before the source list is read.
  target.ChanceItems.reset();
  if (ChanceItems) {
    target.ChanceItems = std::make_shared<std::vector<ChanceItem>>();
    for (const ChanceItem& entry : *ChanceItems) target.ChanceItems->push_back(entry.DeepClone());
  }
  target.Prices = ClonePrices(Prices);
  target.SubstitutePrices = ClonePrices(SubstitutePrices);
  target.PriceIapProductId = PriceIapProductId;
  target.Requirements =
      Requirements ? std::make_shared<DealRequirements>(Requirements->DeepClone()) : nullptr;
}

// Splits a price into at most two items: what the substitute currency covers, then the rest in the
// default currency. For a price of 1000 medals or 50 tokens with 600 medals given, the uncovered
// share is 400 / 1000 = 0.4, so the result is 600 medals and 0.4 * 50 = 20 tokens.
std::vector<Item> ShopDeal::GetPriceItemsWithSubstitutePrice(const std::string& priceName,
                                                             std::int32_t substituteAmount) const {
  // Builds the exception without throwing it. Each caller throws the result itself, which also
  // lets the compiler see that the path ends there.
  auto fail = [&](std::string_view what) -> Zr::Exception {
    return Zr::Exception(fmt::format("{0} Unable to get convertible price from deal {1} price {2} amount {3}",
                                     what, Id, priceName, substituteAmount));
  };
  // The substitute price is needed even when the amount is 0, because its quantity is what the
  // share is measured against.
  const Item* substituteItem = FirstOf(SubstitutePrices, priceName);
  if (!substituteItem) throw fail("SubstituteItem is null.");
  const std::int32_t substituteQuantity = substituteItem->GetQuantity();
  // The quantity is overwritten below, so this has to be a copy or the deal's own price would
  // change.
  Item substitute = substituteItem->DeepClone();
  if (!substitute.Properties) throw fail("Substitute Properties is null.");
  // No more than the full price is taken: 1200 given for a price of 1000 pays 1000. A negative
  // amount stays negative here and is left out of the result by the test on paid.
  const std::int32_t paid = std::min(substituteAmount, substituteQuantity);
  (*substitute.Properties)[kQuantity] = paid;
  std::vector<Item> result;
  if (paid > 0) result.push_back(std::move(substitute));

  // The uncovered share, in single precision as the service computes it (the rounding is part
  // of the price: 500 medals less 200 owned at 100 tokens costs 61).
  const float uncovered =
      static_cast<float>(static_cast<std::int64_t>(substituteQuantity) - substituteAmount) /
      static_cast<float>(substituteQuantity);
  // Written as a negation so that NaN ends here too: a substitute price of 0 with amount 0 gives 0
  // / 0 and an empty result. A covered price also returns here, before the default price is looked
  // up, so a deal without one fails only when something is left to pay.
  if (!(uncovered > 0.0f)) return result;

  const Item* defaultItem = FirstOf(Prices, priceName);
  if (!defaultItem) throw fail("defaultPriceItem is null.");
  const std::int32_t defaultQuantity = defaultItem->GetQuantity();
  Item rest = defaultItem->DeepClone();
  if (!rest.Properties) throw fail("Substitute Properties is null.");
  // Any fraction is rounded up by the ceil below. An amount of -5 against 1000 medals or 50 tokens
  // gives 1.005 * 50 = 50.25 and so 51 tokens.
  const float share = uncovered * static_cast<float>(defaultQuantity);
  (*rest.Properties)[kQuantity] = static_cast<std::int32_t>(std::ceil(share));
  result.push_back(std::move(rest));
  return result;
}

// Takes level and experience together from the single best reward and gathers the level lists of
// all of them. Nothing is summed: levels 3, 4 and 4 with experience 50, 10 and 30 give level 4
// with experience 30.
Reward Reward::Combine(std::span<const Reward> rewards) {
  if (rewards.empty()) throw Zr::InvalidOperationException("Sequence contains no elements");
  const Reward* best = &rewards.front();
  for (const Reward& r : rewards)
    if (r.Level > best->Level || (r.Level == best->Level && r.Experience > best->Experience)) best = &r;
  Reward combined;
  combined.Level = best->Level;
  combined.Experience = best->Experience;
  // Created up front, so the result has a map even when no reward brought one.
  combined.RewardsByLevel = std::make_shared<std::map<std::int32_t, ItemListPtr>>();
  for (const Reward& r : rewards) {
    if (!r.RewardsByLevel) continue;
    // A level may come from one reward only; a second one throws, even if both lists are equal.
    // The lists are shared with the source rewards, not cloned.
    for (const auto& [level, items] : *r.RewardsByLevel)
      if (!combined.RewardsByLevel->emplace(level, items).second)
        throw Zr::ArgumentException(
            fmt::format("An item with the same key has already been added. Key: {0}", level));
  }
  return combined;
}

// Returns the error text, or nothing when the map passes. A null map passes.
std::optional<std::string> MaxKeyLengthAttribute::IsValid(const PropertyMap* value) const {
  if (!value) return std::nullopt;
  // The limit is raised to at least 0 before the cast, since a negative number would turn into a
  // huge unsigned one and let every key through. The message still prints the limit as it was set.
  for (const auto& [key, _] : *value)
    if (CharacterCount(key) > static_cast<std::size_t>(std::max(Limit, 0)))
      return fmt::format("The key '{0}' exceeds the maximum length of {1} characters.", key, Limit);
  return std::nullopt;
}

std::optional<std::string> MustStartWithAttribute::IsValid(const std::string* value) const {
  // A null name passes, so this rule does not make the name mandatory.
  if (!value || value->starts_with(Prefix)) return std::nullopt;
  return "The property name '" + *value + "' must start with '" + Prefix + "'";
}

// ---- registry descriptions ----

void Item::Reflect(Zr::ClassBuilder<Item>& c) {
  // IsExpReward is worked out by a method and has no stored value, hence Computed instead of
  // Field.
  c.Name("ZibbleRaiders.Items.Shared.Models.Item")
      .Field<&Item::DefId>("DefId")
      .Field<&Item::Properties>("Properties")
      .Computed<&Item::IsExpReward>("IsExpReward");
}
void ClientItem::Reflect(Zr::ClassBuilder<ClientItem>& c) {
  // Lists only what ClientItem adds; DefId and Properties are described with Item, its base.
  c.Name("ZibbleRaiders.Items.Shared.Models.ClientItem")
      .Base<Item>()
      .Field<&ClientItem::ItemInstanceId>("ItemInstanceId");
}
void Inventory::Reflect(Zr::ClassBuilder<Inventory>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.Inventory")
      .Field<&Inventory::Items>("Items")
      .Field<&Inventory::NextDropTimes>("NextDropTimes");
}
void ChanceItem::Reflect(Zr::ClassBuilder<ChanceItem>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.ChanceItem")
      .Field<&ChanceItem::Item>("Item")
      .Field<&ChanceItem::Chance>("Chance")
      .Field<&ChanceItem::Duplicate>("Duplicate");
}
void DealRequirements::Reflect(Zr::ClassBuilder<DealRequirements>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.DealRequirements")
      .Field<&DealRequirements::MustHave>("MustHave")
      .Field<&DealRequirements::MustNotHave>("MustNotHave");
}
void ShopDeal::Reflect(Zr::ClassBuilder<ShopDeal>& c) {
  // The same eleven fields are copied in DeepCopyInto. A field added to the deal has to be entered
  // in both places, or it is missing from the description or from the clones.
  c.Name("ZibbleRaiders.Items.Shared.Models.ShopDeal")
      .Field<&ShopDeal::Id>("Id")
      .Field<&ShopDeal::Name>("Name")
      .Field<&ShopDeal::Description>("Description")
      .Field<&ShopDeal::StartTime>("StartTime")
      .Field<&ShopDeal::EndTime>("EndTime")
      .Field<&ShopDeal::Items>("Items")
      .Field<&ShopDeal::ChanceItems>("ChanceItems")
      .Field<&ShopDeal::Prices>("Prices")
      .Field<&ShopDeal::SubstitutePrices>("SubstitutePrices")
      .Field<&ShopDeal::PriceIapProductId>("PriceIapProductId")
      .Field<&ShopDeal::Requirements>("Requirements");
}
void RollInfo::Reflect(Zr::ClassBuilder<RollInfo>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.RollInfo")
      .Field<&RollInfo::RolledIndex>("RolledIndex")
      .Field<&RollInfo::Duplicate>("Duplicate");
}
void IapReceipt::Reflect(Zr::ClassBuilder<IapReceipt>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.IapReceipt")
      .Field<&IapReceipt::Store>("Store")
      .Field<&IapReceipt::TransactionId>("TransactionId")
      .Field<&IapReceipt::Payload>("Payload");
}
void Reward::Reflect(Zr::ClassBuilder<Reward>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.Reward")
      .Field<&Reward::Level>("Level")
      .Field<&Reward::Experience>("Experience")
      .Field<&Reward::RewardsByLevel>("RewardsByLevel");
}
void BonusMatchRewardObject::Reflect(Zr::ClassBuilder<BonusMatchRewardObject>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.BonusMatchRewardObject")
      .Field<&BonusMatchRewardObject::Rewards>("Rewards");
}
void ItemLimit::Reflect(Zr::ClassBuilder<ItemLimit>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.ItemLimit")
      .Field<&ItemLimit::DefId>("DefId")
      .Field<&ItemLimit::Limit>("Limit");
}
void InventoryAction::Reflect(Zr::ClassBuilder<InventoryAction>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.InventoryAction")
      .Field<&InventoryAction::ActionType>("ActionType")
      .Field<&InventoryAction::Items>("Items");
}
void StatReward::Reflect(Zr::ClassBuilder<StatReward>& c) {
  c.Name("ZibbleRaiders.Items.Shared.Models.StatReward").Field<&StatReward::Exp>("Exp");
}

}  // namespace ZibbleRaiders::Items::Shared::Models
