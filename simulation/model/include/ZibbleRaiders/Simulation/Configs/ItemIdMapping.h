/*
 * Translates between outside item ids and configuration assets, in both directions, with one list
 * each for classes, weapons and utilities. Lookups walk a list from the front and report a miss
 * through their return value.
 */
#pragma once
// The item ids of the outside item service mapped to the classes, weapons and utilities they
// stand for.

#include <string>
#include <string_view>
#include <vector>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ClassConfig;
class WeaponConfig;

template <typename T>
struct ItemIdMappingEntry {
  std::string ItemId;
  Simkit::AssetRef<T> AssetRef{};
};

template <typename T>
struct ItemIdMappingList {
  std::vector<ItemIdMappingEntry<T>> Mappings;

  // The first match wins, so a repeated id further down is never reached. A miss resets out, and
  // the caller's earlier value is lost.
  bool TryGetAssetRef(std::string_view itemId, Simulation::AssetRef<T>& out) const {
    for (const auto& m : Mappings)
      if (m.ItemId == itemId) {
        out = m.AssetRef;
        return true;
      }
    out = {};
    return false;
  }
  // When two ids share an asset, the first listed is returned: with a and b both mapped to X,
  // looking up b and converting back gives a.
  bool TryGetItemId(Simulation::AssetRef<T> ref, std::string& out) const {
    for (const auto& m : Mappings)
      if (m.AssetRef == ref) {
        out = m.ItemId;
        return true;
      }
    out.clear();
    return false;
  }
};

class ItemIdMapping : public AssetObject {
 public:
  ItemIdMappingList<ClassConfig> Classes;
  ItemIdMappingList<WeaponConfig> Weapons;
  // Has the same element type as Weapons, so the compiler will not catch a lookup in the wrong
  // list.
  ItemIdMappingList<WeaponConfig> Utilities;
};

}  // namespace ZibbleRaiders::Simulation
