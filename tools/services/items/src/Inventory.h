#pragma once
// Inventory arithmetic of the local items service: how much of an item an account owns, taking a
// price, granting items within the catalogue's limits, and rolling chance items.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Models.h"
#include "Zr/Reflection.h"

namespace LocalServices::Items {

using ZibbleRaiders::Items::Shared::Models::ClientItem;
using ZibbleRaiders::Items::Shared::Models::Item;

// The item data of one catalogue entry.
struct ItemLimits {
  bool IsSingleInstance = true;  // one entry per item, its amount in "quantity"
  bool HasLimit = false;
  std::int32_t Limit = 0;  // the most an account can own when HasLimit
};

class Catalogue {
 public:
  // The catalogue text "items"; FormatException when it cannot be read.
  static Catalogue FromText(const std::string& text);
  // Null for an id the catalogue does not list.
  const ItemLimits* Find(const std::string& defId) const;
  bool Contains(const std::string& defId) const { return Find(defId) != nullptr; }

 private:
  std::map<std::string, ItemLimits> m_items;
};

// The owned amount of an item (every entry's quantity; an entry without one counts 1).
std::int64_t Owned(const std::vector<ClientItem>& inventory, const std::string& defId);
// Takes `amount` of an item; entries that reach nothing leave the inventory. The caller has
// checked that enough is owned.
void Take(std::vector<ClientItem>& inventory, const std::string& defId, std::int64_t amount);
// Adds the item `times` times: into the existing entry of a single-instance item (quantities and
// other properties add up, the quantity stops at the limit), else as new entries.
void Grant(std::vector<ClientItem>& inventory, const Item& item, std::int64_t times,
           const Catalogue& catalogue);
// True when owning one more would pass the item's limit (a rolled duplicate).
bool AtLimit(const std::vector<ClientItem>& inventory, const std::string& defId, const Catalogue& catalogue);

// Registers the records the catalogue is read into (the service's module function).
void RegisterCatalogueTypes(Zr::ModuleBuilder& m);

}  // namespace LocalServices::Items
