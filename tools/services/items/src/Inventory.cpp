/*
 * Works out what an account owns after items are taken or granted, within the limits the catalogue
 * sets. The catalogue text is parsed once into limits keyed by item id, and AtLimit and Grant look
 * them up there. The functions change only the inventory vector they are handed, so storing the
 * result is the caller's part. Quantities live in an entry's property map, where a missing
 * "quantity" means one, and every write of one goes through SetQuantity.
 */
#include "Inventory.h"

#include <algorithm>
#include <limits>

#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"

namespace LocalServices::Items {

namespace {

constexpr const char* kQuantity = "quantity";

// Brings a 64-bit sum into the range 0 to 2,147,483,647 instead of letting it wrap or go negative.
std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
}

void SetQuantity(ClientItem& entry, std::int64_t quantity) {
  if (quantity == 1 && (!entry.Properties || !entry.Properties->contains(kQuantity)))
    return;  // one, as without the property
  if (!entry.Properties)
    entry.Properties = std::make_shared<ZibbleRaiders::Items::Shared::Models::PropertyMap>();
  (*entry.Properties)[kQuantity] = Saturate(quantity);
}

}  // namespace

// The catalogue as the service reads it: the entry's item type, name and data.
struct CatalogueData {
  // These defaults hold for fields the catalogue leaves out: one stacked entry and no limit.
  bool IsSingleInstance = true;
  std::int32_t Limit = 0;
  bool HasLimit = false;
  static void Reflect(Zr::ClassBuilder<CatalogueData>& c) {
    c.Name("LocalServices.Items.CatalogueData")
        .Field<&CatalogueData::IsSingleInstance>("IsSingleInstance")
        .Field<&CatalogueData::Limit>("Limit")
        .Field<&CatalogueData::HasLimit>("HasLimit");
  }
};
struct CatalogueEntry {
  std::string ItemType;
  std::string Name;
  std::shared_ptr<CatalogueData> Data;
  static void Reflect(Zr::ClassBuilder<CatalogueEntry>& c) {
    c.Name("LocalServices.Items.CatalogueEntry")
        .Field<&CatalogueEntry::ItemType>("ItemType")
        .Field<&CatalogueEntry::Name>("Name")
        .Field<&CatalogueEntry::Data>("Data");
  }
};

// The map registered last is exactly the type Catalogue::FromText reads.
void RegisterCatalogueTypes(Zr::ModuleBuilder& m) {
  m.Class<CatalogueData>().Class<CatalogueEntry>();
  Zr::Json::RegisterContainer<std::shared_ptr<CatalogueData>>();
  Zr::Json::RegisterContainer<std::map<std::int32_t, std::vector<CatalogueEntry>>>();
}

Catalogue Catalogue::FromText(const std::string& text) {
  auto groups = Zr::Json::FromText<std::map<std::int32_t, std::vector<CatalogueEntry>>>(
      text, ZibbleRaiders::Items::Shared::PlainEncoding());
  if (!groups) throw Zr::FormatException("The catalogue is empty");
  Catalogue catalogue;
  for (const auto& [group, entries] : *groups)
    for (const CatalogueEntry& entry : entries) {
      ItemLimits limits;
      if (entry.Data)
        limits = {entry.Data->IsSingleInstance, entry.Data->HasLimit,
                  entry.Data->HasLimit ? entry.Data->Limit : 0};
      // The key has the form of an item's DefId, so type "hat" and name "red" give "hat.red". If a
      // key occurs twice, the later entry wins.
      catalogue.m_items[entry.ItemType + "." + entry.Name] = limits;
    }
  return catalogue;
}

// The pointer refers into the catalogue and is valid only as long as it lives; null means the item
// is not listed.
const ItemLimits* Catalogue::Find(const std::string& defId) const {
  auto found = m_items.find(defId);
  return found == m_items.end() ? nullptr : &found->second;
}

std::int64_t Owned(const std::vector<ClientItem>& inventory, const std::string& defId) {
  std::int64_t owned = 0;
  for (const ClientItem& entry : inventory)
    if (entry.DefId == defId) owned += entry.GetQuantity();
  return owned;
}

// Taking 5 from entries of 3 and 4 leaves 0 and 2, and the empty entry is then removed. Asking for
// more than is owned takes everything and reports nothing, so callers compare with Owned first.
void Take(std::vector<ClientItem>& inventory, const std::string& defId, std::int64_t amount) {
  for (ClientItem& entry : inventory) {
    if (amount <= 0) break;
    if (entry.DefId != defId) continue;
    const std::int64_t held = entry.GetQuantity();
    const std::int64_t taken = std::min(held, amount);
    SetQuantity(entry, held - taken);
    amount -= taken;
  }
  std::erase_if(inventory,
                [&](const ClientItem& entry) { return entry.DefId == defId && entry.GetQuantity() <= 0; });
}

// An item that is not in the catalogue, or has no limit there, is never at its limit.
bool AtLimit(const std::vector<ClientItem>& inventory, const std::string& defId, const Catalogue& catalogue) {
  const ItemLimits* limits = catalogue.Find(defId);
  return limits && limits->HasLimit && Owned(inventory, defId) >= limits->Limit;
}

void Grant(std::vector<ClientItem>& inventory, const Item& item, std::int64_t times,
           const Catalogue& catalogue) {
  if (times <= 0) return;
  const ItemLimits* limits = catalogue.Find(item.DefId);
  // Widened before multiplying, since the product of two 32-bit quantities may not fit in 32 bits.
  const std::int64_t amount = static_cast<std::int64_t>(item.GetQuantity()) * times;
  if (amount <= 0) return;
  // Everything but the quantity adds up on the owned entry ("exp", "stat.*").
  auto others = item.Properties
                    ? std::make_shared<ZibbleRaiders::Items::Shared::Models::PropertyMap>(*item.Properties)
                    : nullptr;
  if (others) others->erase(kQuantity);

  // Items that do not stack get one entry per unit, each with its own id and its own copy of the
  // properties. The owned count is taken anew each round, so a grant of 5 with 3 owned and a limit
  // of 4 adds one.
  if (limits && !limits->IsSingleInstance) {
    for (std::int64_t i = 0;
         i < amount && !(limits->HasLimit && Owned(inventory, item.DefId) >= limits->Limit); ++i) {
      ClientItem entry(
          Item(item.DefId, others
                               ? std::make_shared<ZibbleRaiders::Items::Shared::Models::PropertyMap>(*others)
                               : nullptr),
          ZibbleRaiders::Items::Shared::Guid::NewGuid());
      inventory.push_back(std::move(entry));
    }
    return;
  }
  auto owned = std::find_if(inventory.begin(), inventory.end(),
                            [&](const ClientItem& e) { return e.DefId == item.DefId; });
  const std::int64_t cap =
      limits && limits->HasLimit ? limits->Limit : std::numeric_limits<std::int32_t>::max();
  if (owned == inventory.end()) {
    ClientItem entry(Item(item.DefId, others && !others->empty() ? others : nullptr),
                     ZibbleRaiders::Items::Shared::Guid::NewGuid());
    // A limit of zero or less grants nothing, so no entry with an empty quantity is added.
    if (cap <= 0) return;
    SetQuantity(entry, std::min(amount, cap));
    inventory.push_back(std::move(entry));
    return;
  }
  const std::int64_t held = owned->GetQuantity();
  if (others && !others->empty()) {
    if (!owned->Properties)
      owned->Properties = std::make_shared<ZibbleRaiders::Items::Shared::Models::PropertyMap>();
    // Counters and experience add up, saturating instead of wrapping.
    for (const auto& [key, value] : *others) {
      auto [slot, inserted] = owned->Properties->try_emplace(key, value);
      if (!inserted) slot->second = Saturate(std::int64_t{slot->second} + value);
    }
  }
  // With 4 held, a cap of 5 and 3 granted this gives 5. With 8 already held it stays 8, because a
  // grant must never lower what the account owns.
  SetQuantity(*owned, std::min(held + amount, std::max(cap, held)));
}

}  // namespace LocalServices::Items
