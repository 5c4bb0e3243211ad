/*
 * Reads the three lists that pair item ids with asset references, for classes, weapons and
 * utilities, and registers their config type.
 */
#include <ZibbleRaiders/Simulation/Configs/ItemIdMapping.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

// T is deduced from the list, so one reader serves lists of different reference types.
template <typename T>
void ReadMappings(const FieldReader& r, const char* name, ItemIdMappingList<T>& list) {
  // The list sits one object deeper than its name suggests: "Classes" holds an object whose
  // "Mappings" array has the ItemId and AssetRef pairs.
  r.Object(name, [&](const FieldReader& m) {
    m.Array("Mappings", list.Mappings, [](const FieldReader& e, ItemIdMappingEntry<T>& a) {
      e("ItemId", a.ItemId);
      e("AssetRef", a.AssetRef);
    });
  });
}

void ReadItemIdMapping(const FieldReader& r, ItemIdMapping& a) {
  ReadMappings(r, "Classes", a.Classes);
  ReadMappings(r, "Weapons", a.Weapons);
  ReadMappings(r, "Utilities", a.Utilities);
}

}  // namespace

void RegisterItemIdMapping(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<ItemIdMapping>(loader, "ItemIdMapping", ReadItemIdMapping);
}

}  // namespace ZibbleRaiders::Simulation
