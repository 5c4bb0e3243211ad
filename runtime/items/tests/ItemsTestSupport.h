/*
 * Ties three fixtures together by shared names: the asset GUID strings inside the catalogue text
 * are the keys under which the display, rarity and class settings are stored in the loader.
 * Register the modules first, then fill a loader and hand it to an item database along with the
 * catalogue. Inventory entries are built separately and refer to catalogue items by definition id,
 * with a GUID to tell instances apart.
 */
#pragma once
// Shared fixtures of the engine-side items tests: a small catalogue, an in-memory asset loader
// that counts its loads, and inventory entries.
#include <map>
#include <memory>
#include <string>

#include <Kelvora/Engine/ECS/EntityDB.hpp>
#include <Kelvora/Engine/ECS/Module.hpp>

#include "Engine/Module.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemEntityDb.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemParameters.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"

namespace ItemsTest {

namespace ClientEngine = ZibbleRaiders::Items::Client::Engine;
using namespace ZibbleRaiders::Items::Shared::Models;

inline void Modules() {
  Zr::Engine::EngineModule();
  ClientEngine::Module();
}

// Settings objects by GUID; `Loads` counts each load.
class MapAssetLoader final : public ClientEngine::IItemAssetLoader {
 public:
  // The count goes up before the lookup, so a request for an unknown GUID is counted too. Such a
  // miss gives an empty pointer and no exception.
  Zr::ObjectPtr LoadSettingsAsset(const std::string& guid) override {
    ++Loads[guid];
    auto found = Assets.find(guid);
    return found == Assets.end() ? Zr::ObjectPtr() : found->second;
  }
  // Returns the object that was just stored, so a caller can fill its fields after registration,
  // as AddAssets does. Adding a GUID again replaces the earlier asset.
  template <class T>
  std::shared_ptr<T> Add(const std::string& guid) {
    auto asset = std::make_shared<T>();
    Assets[guid] = Zr::ObjectPtr::From(asset);
    return asset;
  }
  std::map<std::string, Zr::ObjectPtr> Assets;
  std::map<std::string, int> Loads;
};

// Group 3 holds two weapons, group 5 a currency and a class.
inline const char* kCatalog = R"({
  "3": [
    {"ItemType": "item.weapon", "Name": "smg", "EntityId": 0, "Data": {"IsSingleInstance": true, "Limit": 1, "HasLimit": true},
     "Components": [{"Type": "IDisplayDataComponent", "AssetGuid": "smg-display", "ImplementsType": "IDisplayDataComponent"},
                    {"Type": "IItemRarityComponent", "AssetGuid": "smg-rarity", "ImplementsType": "IItemRarityComponent"},
                    {"Type": "ISupportedClassesComponent", "AssetGuid": "smg-classes", "ImplementsType": "ISupportedClassesComponent"}]},
    {"ItemType": "item.weapon", "Name": "rifle", "EntityId": 1,
     "Components": [{"Type": "IDisplayDataComponent", "AssetGuid": "rifle-display", "ImplementsType": "IDisplayDataComponent"}]}
  ],
  "5": [
    {"ItemType": "item.currency", "Name": "zibbletoken", "EntityId": 0, "Components": []},
    {"ItemType": "item.characterclass", "Name": "medic", "EntityId": 4,
     "Components": [{"Type": "IDisplayDataComponent", "AssetGuid": "medic-display", "ImplementsType": "IDisplayDataComponent"}]}
  ]
})";

// The keys must match the AssetGuid values in kCatalog. The currency has an empty component list,
// so it has no asset here.
inline void AddAssets(MapAssetLoader& loader) {
  auto display = [&](const std::string& guid, const std::string& name) {
    loader.Add<ItemDisplayDataParameters>(guid)->DisplayName = name;
  };
  display("smg-display", "weapon.smg.name");
  display("rifle-display", "weapon.rifle.name");
  display("medic-display", "class.medic.name");
  loader.Add<ItemRarityParameters>("smg-rarity")->Rarity = ItemRarity::Rare;
  loader.Add<SupportedClassesParameters>("smg-classes")->SupportedClasses =
      ZibbleRaiders::Simulation::Class::Medic;
}

// Without properties the item is built with a null property map, not an empty one. Only one branch
// of the conditional runs, so defId is moved from once.
inline ClientItem Owned(std::string defId, std::string guid, PropertyMap properties = {}) {
  return ClientItem(properties.empty() ? Item(std::move(defId), nullptr)
                                       : Item::With(std::move(defId), std::move(properties)),
                    ZibbleRaiders::Items::Shared::Guid::Parse(guid));
}

constexpr const char* kGuidA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kGuidB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kGuidC = "e02fd0e4-00fd-090a-ca30-0d00a0038ba0";
constexpr const char* kGuidD = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";

}  // namespace ItemsTest
