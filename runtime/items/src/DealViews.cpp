/*
 * Presents shop deals to game code with their stored item records turned into engine item
 * instances. ToEngineShopDeal copies a plain deal into a view and attaches the item database; the
 * TryGet methods then hand out items, prices and requirements as sequences that convert an item
 * when a walk reaches it, while chance items are converted at once. Each converted item gets a key
 * built from the deal id, its role and its index. GetGainedItemsData and TryGetPriceData skip the
 * conversion and give deep copies of the raw records.
 */
#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"

#include <fmt/format.h>

#include "ZibbleRaiders/Items/Client/Engine/ItemEntityDb.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Client::Engine {

using Shared::Models::Item;
using Shared::Models::ItemList;
using Shared::Models::ItemListPtr;
using Shared::Models::PriceMap;

namespace {

using KeyOf = std::function<std::string(std::size_t index)>;

// Items of a list converted into instances one at a time as a walk reaches them; element i always
// gets the key of index i.
Sequence<IItemPtr> LazyItems(const ImplementerType& type, std::shared_ptr<IItemEntityDb> db, ItemListPtr list,
                             KeyOf key) {
  // Checked before the sequence is built, so a missing database fails at the call and not later in
  // a caller's loop.
  if (!db) throw Zr::ArgumentNullException("itemEntityDb");
  // Only the address of type is kept, so type must outlive the sequence. The database and the list
  // are shared and stay alive with it.
  return Sequence<IItemPtr>([type = &type, db = std::move(db), list = std::move(list),
                             key = std::move(key)]() -> Sequence<IItemPtr>::Walk {
    // Every walk starts with its own index 0, so a second walk converts the items again under the
    // same keys.
    return [type, db, list, key, index = std::size_t{0}](IItemPtr& next) mutable {
      // A null list gives an empty walk. The size is read again at each step.
      if (!list || index >= list->size()) return false;
      next = ToEngineItem(*type, (*list)[index], *db, key(index));
      ++index;
      return true;
    };
  });
}

// The list of a price name; a name the map lacks is a missing key.
const ItemListPtr& PriceList(const PriceMap& prices, const std::string& priceName) {
  auto found = prices.find(priceName);
  // An unknown price name throws, but a known name may still map to a null list, so callers test
  // the returned pointer.
  if (found == prices.end())
    throw Zr::KeyNotFoundException(
        fmt::format("The given key '{0}' was not present in the dictionary.", priceName));
  return found->second;
}

// The text goes into the item keys of TryGetPriceItems, so other spelling or casing would change
// those keys.
const char* BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

// ---- EngineDealRequirements ----

EngineDealRequirements::EngineDealRequirements(std::string dealId, ItemListPtr mustHaves,
                                               ItemListPtr mustNotHaves,
                                               std::shared_ptr<IItemEntityDb> itemEntityDb)
    : m_dealId(std::move(dealId)),
      m_mustHaves(std::move(mustHaves)),
      m_mustNotHaves(std::move(mustNotHaves)),
      m_itemEntityDb(std::move(itemEntityDb)) {
  if (!m_itemEntityDb) throw Zr::ArgumentNullException("itemEntityDb");
}

bool EngineDealRequirements::TryGetMustHave(const ImplementerType& type,
                                            Sequence<IItemPtr>& mustHaves) const {
  mustHaves = {};
  // Only a null list answers false; an empty list answers true with a sequence that yields
  // nothing.
  if (!m_mustHaves) return false;
  mustHaves = LazyItems(type, m_itemEntityDb, m_mustHaves,
                        [id = m_dealId](std::size_t i) { return fmt::format("{0}-musthave-{1}", id, i); });
  return true;
}

bool EngineDealRequirements::TryGetMustNotHave(const ImplementerType& type,
                                               Sequence<IItemPtr>& mustNotHaves) const {
  mustNotHaves = {};
  if (!m_mustNotHaves) return false;
  mustNotHaves = LazyItems(type, m_itemEntityDb, m_mustNotHaves, [id = m_dealId](std::size_t i) {
    return fmt::format("{0}-mustnothave-{1}", id, i);
  });
  return true;
}

// ---- EngineShopDeal ----

bool EngineShopDeal::TryGetItems(const ImplementerType& type, Sequence<IItemPtr>& items) const {
  items = {};
  if (!Items) return false;
  // The second item of deal "d1" gets the key "d1-items-1". A null database throws here, but only
  // when the deal has an item list.
  items = LazyItems(type, ItemEntityDb, Items,
                    [id = ShopDeal::Id](std::size_t i) { return fmt::format("{0}-items-{1}", id, i); });
  return true;
}

bool EngineShopDeal::TryGetChanceItems(const ImplementerType& type,
                                       std::vector<std::shared_ptr<IChanceItem>>& chanceItems) const {
  chanceItems.clear();
  if (!ChanceItems) return false;
  // The entries are converted inside this call, so the database must be there before the loop
  // dereferences it.
  if (!ItemEntityDb) throw Zr::ArgumentNullException("itemEntityDb");
  for (std::size_t i = 0; i < ChanceItems->size(); ++i) {
    const Shared::Models::ChanceItem& entry = (*ChanceItems)[i];
    auto view = std::make_shared<EngineChanceItem>();
    view->m_chance = entry.Chance;
    // An entry may lack its item or its duplicate; the matching field of the view is then left
    // unset. For the first entry of deal "d1" the keys are "d1-chance-0" and
    // "d1-chance-0-duplicate", so the two never share one.
    if (entry.Item)
      view->m_item =
          ToEngineItem(type, *entry.Item, *ItemEntityDb, fmt::format("{0}-chance-{1}", ShopDeal::Id, i));
    if (entry.Duplicate)
      view->m_duplicate = ToEngineItem(type, *entry.Duplicate, *ItemEntityDb,
                                       fmt::format("{0}-chance-{1}-duplicate", ShopDeal::Id, i));
    chanceItems.push_back(std::move(view));
  }
  // An empty chance list answers false, unlike the plain item list in TryGetItems.
  return !chanceItems.empty();
}

bool EngineShopDeal::TryGetPriceItemsUsingSubstitutePrice(const ImplementerType& type,
                                                          const std::string& priceName,
                                                          std::int32_t substituteAmount,
                                                          Sequence<IItemPtr>& priceItems) const {
  priceItems = {};
  // False means no price map or a null list under the name; a name missing from the map throws out
  // of PriceList.
  if (!Prices || !PriceList(*Prices, priceName)) return false;
  // The split is worked out now and owned by the sequence, so only the conversion to instances is
  // lazy.
  auto split = std::make_shared<ItemList>(GetPriceItemsWithSubstitutePrice(priceName, substituteAmount));
  priceItems = LazyItems(
      type, ItemEntityDb, std::move(split), [id = ShopDeal::Id, priceName, substituteAmount](std::size_t i) {
        // The amount is part of the key to keep splits apart: deal "d1", price "gold", amount 50
        // and index 0 give "d1-price-gold-subs-50-0".
        return fmt::format("{0}-price-{1}-subs-{2}-{3}", id, priceName, substituteAmount, i);
      });
  return true;
}

bool EngineShopDeal::TryGetPriceItems(const ImplementerType& type, const std::string& priceName,
                                      bool substitutePrice, Sequence<IItemPtr>& priceItems) const {
  priceItems = {};
  // Just the chosen map is searched. With substitutePrice set, a name found only in Prices still
  // throws if SubstitutePrices exists.
  const std::shared_ptr<PriceMap>& prices = substitutePrice ? SubstitutePrices : Prices;
  if (!prices) return false;
  const ItemListPtr& list = PriceList(*prices, priceName);
  if (!list) return false;
  priceItems =
      LazyItems(type, ItemEntityDb, list, [id = ShopDeal::Id, priceName, substitutePrice](std::size_t i) {
        return fmt::format("{0}-price-{1}-{2}-{3}", id, priceName, BoolText(substitutePrice), i);
      });
  return true;
}

bool EngineShopDeal::TryGetIapProductId(std::string& productId) const {
  // The id is written even when the answer is false, so callers should go by the return value.
  productId = PriceIapProductId;
  return IsIap();
}

bool EngineShopDeal::TryGetRequirements(std::shared_ptr<IDealRequirements>& requirements) const {
  requirements.reset();
  if (!Requirements) return false;
  // The view shares the two requirement lists with the deal. Its constructor throws if the deal
  // has no database attached.
  requirements = std::make_shared<EngineDealRequirements>(ShopDeal::Id, Requirements->MustHave,
                                                          Requirements->MustNotHave, ItemEntityDb);
  return true;
}

bool EngineShopDeal::TryGetPriceData(const std::string& priceName, Sequence<Item>& data) const {
  data = {};
  if (!Prices) return false;
  const ItemListPtr& list = PriceList(*Prices, priceName);
  // Here an empty price list counts as no price, while TryGetPriceItems answers true for one.
  if (!list || list->empty()) return false;
  // The captured pointer keeps the list alive, and each read clones the record, so changes to a
  // result do not reach the deal.
  data = Sequence<Item>::Indexed([list] { return list->size(); },
                                 [list](std::size_t i) { return (*list)[i].DeepClone(); });
  return true;
}

std::vector<Item> EngineShopDeal::GetGainedItemsData(
    const std::vector<Shared::Models::RollInfo>* rollInfo) const {
  std::vector<Item> gained;
  if (Items)
    for (const Item& item : *Items) gained.push_back(item.DeepClone());
  // Without rolls, or for a deal without chance items, the result is the fixed items alone and no
  // index is checked.
  if (!rollInfo || !ChanceItems) return gained;
  for (const Shared::Models::RollInfo& roll : *rollInfo) {
    // With 3 chance items the indexes 0 to 2 pass, while -1 and 3 throw. The sign is tested first
    // because the cast would turn a negative index into a huge one.
    if (roll.RolledIndex < 0 || static_cast<std::size_t>(roll.RolledIndex) >= ChanceItems->size())
      throw Zr::ArgumentOutOfRangeException(
          fmt::format("Rolled index {0} is outside the {1} chance items of deal {2}", roll.RolledIndex,
                      ChanceItems->size(), ShopDeal::Id));
    const Shared::Models::ChanceItem& entry = (*ChanceItems)[static_cast<std::size_t>(roll.RolledIndex)];
    const std::shared_ptr<Item>& granted = roll.Duplicate ? entry.Duplicate : entry.Item;
    if (!granted)
      throw Zr::InvalidOperationException(fmt::format("Chance item {0} of deal {1} has no {2} item",
                                                      roll.RolledIndex, ShopDeal::Id,
                                                      roll.Duplicate ? "duplicate" : "granted"));
    // Each roll adds its own copy, so two rolls of the same index give two items.
    gained.push_back(granted->DeepClone());
  }
  return gained;
}

std::shared_ptr<ShopDeal> EngineShopDeal::DeepClone() const {
  auto copy = std::make_shared<EngineShopDeal>();
  DeepCopyInto(*copy);
  // The database is shared with the copy, not cloned; without it the copy could not convert its
  // items.
  copy->ItemEntityDb = ItemEntityDb;
  return copy;
}

void EngineShopDeal::Reflect(Zr::ClassBuilder<EngineShopDeal>& c) {
  c.Name("ZibbleRaiders.Items.Client.Engine.EngineShopDeal")
      .Base<ShopDeal>()
      .Computed<&EngineShopDeal::IsIap>("IsIap");
}

std::shared_ptr<EngineShopDeal> ToEngineShopDeal(const ShopDeal& shopDeal,
                                                 std::shared_ptr<IItemEntityDb> itemEntityDb) {
  // Writing the deal as text and reading it back as the derived type gives a view that shares no
  // lists with the source deal.
  const std::string text = Zr::Json::ToText(shopDeal, Shared::PlainEncoding());
  auto view = Zr::Json::FromText<EngineShopDeal>(text, Shared::PlainEncoding());
  if (!view) throw Zr::InvalidOperationException("The deal could not be copied");
  // The database is no part of the serialised deal, so it is attached after the copy. Null is not
  // refused here; the methods that convert items throw on it later.
  view->ItemEntityDb = std::move(itemEntityDb);
  return view;
}

}  // namespace ZibbleRaiders::Items::Client::Engine
