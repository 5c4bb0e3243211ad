// The item database at scale: loading a 5,000-item catalogue into the entity store, and the
// loadout's reads (the five slots of every class against an inventory of 300 owned items, a
// class's owned weapons, one item built with the loadout components).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include "Engine/Module.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemParameters.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "Zr/Preferences.h"
#include "Zr/Services/FakeHttpTransport.h"

namespace {

using namespace ZibbleRaiders::Items;
namespace ClientEngine = ZibbleRaiders::Items::Client::Engine;
namespace ECS = Kelvora::Engine::ECS;
using Shared::Models::ClientItem;
using Shared::Models::Item;

// Must stay a multiple of 10, because the catalogue splits it evenly into ten groups of 500.
constexpr int kItems = 5000;
constexpr int kOwned = 300;
const char* const kCategories[] = {"weapon", "utility", "headwear", "shoulderpads", "outfit"};

// The index alone fixes the category: 7 % 5 = 2 gives "item.headwear.bench7". The catalogue text
// spreads the same parts over ItemType and Name, so the two formats have to agree for an id to be
// found.
std::string ItemId(int i) { return std::string("item.") + kCategories[i % 5] + ".bench" + std::to_string(i); }

// 5,000 entries in 10 groups, each with a display, rarity and class component.
const std::string& CatalogueText() {
  // Built on first use and shared afterwards, so generating the text is never part of a measured
  // load.
  static const std::string text = [] {
    std::string out = "{";
    for (int g = 0; g < 10; ++g) {
      out += (g ? ",\"" : "\"") + std::to_string(g + 1) + "\":[";
      for (int e = 0; e < kItems / 10; ++e) {
        // The running index is unique over the catalogue, while EntityId restarts in each group.
        // Group g = 3 with entry e = 7 gives i = 1507, written under key "4" with EntityId 7 and
        // category 1507 % 5 = 2.
        const int i = g * (kItems / 10) + e;
        const std::string n = std::to_string(i);
        out += e ? "," : "";
        out +=
            R"({"ItemType":"item.)" + std::string(kCategories[i % 5]) + R"(","Name":"bench)" + n +
            R"(","EntityId":)" + std::to_string(e) +
            R"(,"Data":{"IsSingleInstance":true,"Limit":1,"HasLimit":true},"Components":[)" +
            R"({"Type":"IDisplayDataComponent","AssetGuid":"display","ImplementsType":"IDisplayDataComponent"},)" +
            R"({"Type":"IItemRarityComponent","AssetGuid":"rarity","ImplementsType":"IItemRarityComponent"},)" +
            R"({"Type":"ISupportedClassesComponent","AssetGuid":"classes","ImplementsType":"ISupportedClassesComponent"}]})";
      }
      out += "]";
    }
    return out + "}";
  }();
  return text;
}

class SharedAssets final : public ClientEngine::IItemAssetLoader {
 public:
  // The three keys are the AssetGuid values used in the catalogue text. All items share these
  // three objects.
  SharedAssets() {
    m_assets["display"] = Zr::ObjectPtr::From(std::make_shared<ItemDisplayDataParameters>());
    m_assets["rarity"] = Zr::ObjectPtr::From(std::make_shared<ItemRarityParameters>());
    auto classes = std::make_shared<SupportedClassesParameters>();
    classes->SupportedClasses = static_cast<ClassFlags>(15);
    m_assets["classes"] = Zr::ObjectPtr::From(classes);
  }
  // An unknown guid makes at() throw std::out_of_range, so a mismatch with the catalogue text
  // surfaces at once.
  Zr::ObjectPtr LoadSettingsAsset(const std::string& guid) override { return m_assets.at(guid); }

 private:
  std::map<std::string, Zr::ObjectPtr> m_assets;
};

void BM_CatalogueLoad5000(benchmark::State& state) {
  Zr::Engine::EngineModule();
  ClientEngine::Module();
  const std::string& text = CatalogueText();
  for (auto _ : state) {
    // Each iteration loads into a new store, so no load meets entities from the one before; the
    // store's destruction is part of the time.
    ECS::EntityDB store;
    ClientEngine::ItemBlueprintSerialization::LoadFromString(&store, text);
    benchmark::DoNotOptimize(store.Count<ClientEngine::ItemBlueprint>());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_CatalogueLoad5000)->Unit(benchmark::kMillisecond);

// The item service over a loaded catalogue and an inventory of kOwned items (caches locked).
struct LoadoutWorld {
  // The order of the steps matters: the preferences are installed before any loadout is written,
  // and the catalogue is loaded before the inventory that refers to its ids.
  LoadoutWorld() {
    Zr::Engine::EngineModule();
    ClientEngine::Module();
    // The preferences are reached globally, as ClassLoadout::Get takes only a class id. Only one
    // LoadoutWorld may therefore exist at a time, and its destructor clears them again.
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
    dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
    auto http = std::make_shared<Zr::Services::HttpClient>(
        std::make_shared<Zr::Services::FakeHttpTransport>(), Zr::Services::PostThrough(dispatcher));
    http->SetBaseAddress("http://items.bench/");
    store = std::make_shared<ECS::EntityDB>();
    db = std::make_shared<ClientEngine::ItemEntityDb>(store, std::make_shared<SharedAssets>());
    db->Initialize(CatalogueText());
    std::vector<ClientItem> inventory;
    // The stride is 5000 / 300 = 16 in integer division, so the owned indices are 0, 16, 32 and so
    // on up to 4784. Since 16 % 5 = 1, the categories take turns and each gets 60 owned items.
    for (int i = 0; i < kOwned; ++i)
      inventory.emplace_back(Item(ItemId(i * (kItems / kOwned)), nullptr), Shared::Guid::NewGuid());
    db->UpdateInventoryCache(&inventory);
    // The same database object fills four of the service's parameters, and the service also gets
    // the store that the database was built on.
    service = std::make_shared<ClientEngine::EngineItemService>(
        std::make_shared<Client::ItemsServiceClient>(http), dispatcher, db, db, db, db, store);
    // Every class equips items spread over the catalogue (some owned, some not).
    const char* classes[] = {"item.characterclass.medic", "item.characterclass.assault",
                             "item.characterclass.scout", "item.characterclass.engineer"};
    // Each index is a multiple of 5 plus the position of the slot's category in kCategories, so an
    // item always fits its slot: the third class (c = 2) gets weapon 500, utility 501, headwear
    // 4012, shoulder pads 203 and outfit 4984. An item is owned only if its index is one of the
    // multiples of 16 above, as 0 is and 250 is not.
    for (int c = 0; c < 4; ++c) {
      const ClassLoadout loadout = ClassLoadout::Get(classes[c]);
      loadout.Weapon.SetValue(ItemId(c * 50 * 5));
      loadout.Utility.SetValue(ItemId(c * 50 * 5 + 1));
      loadout.Hat.SetValue(ItemId(4000 + c * 5 + 2));
      loadout.ShoulderPads.SetValue(ItemId(c * 100 + 3));
      loadout.Outfit.SetValue(ItemId(4990 - c * 5 + 4));
      classIds.push_back(classes[c]);
    }
  }
  ~LoadoutWorld() { Zr::SetPreferences(nullptr); }
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> dispatcher;
  std::shared_ptr<ECS::EntityDB> store;
  std::shared_ptr<ClientEngine::ItemEntityDb> db;
  std::shared_ptr<ClientEngine::EngineItemService> service;
  std::vector<std::string> classIds;
};

// The five slots of the four classes, each read with the loadout components when owned.
void BM_LoadoutSlotsOfEveryClass(benchmark::State& state) {
  LoadoutWorld world;
  for (auto _ : state) {
    int owned = 0;
    for (const std::string& classId : world.classIds) {
      // The loadout is fetched anew in each pass, so reading the slots is measured together with
      // the inventory lookups.
      const ClassLoadout loadout = ClassLoadout::Get(classId);
      for (const LoadoutItem* slot :
           {&loadout.Weapon, &loadout.Utility, &loadout.Hat, &loadout.ShoulderPads, &loadout.Outfit}) {
        ClientEngine::IItemPtr item;
        if (world.service->TryGetInventoryItem<ItemImplementers::LoadoutImplementer>(
                slot->Value().value_or(""), item))
          ++owned;
      }
    }
    benchmark::DoNotOptimize(owned);
  }
  // Counts 4 classes * 5 slots = 20 reads per pass, whether or not the item was owned.
  state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_LoadoutSlotsOfEveryClass)->Unit(benchmark::kMicrosecond);

// A class's owned weapons: the inventory walked for "item.weapon." with the weapon components.
void BM_OwnedWeaponsOfAClass(benchmark::State& state) {
  LoadoutWorld world;
  for (auto _ : state) {
    int weapons = 0;
    // The prefix selects by id, and 60 of the 300 owned items have a weapon id.
    for (const ClientEngine::IItemPtr& item :
         world.service->GetInventory<ItemImplementers::WeaponImplementer>({"item.weapon."})) {
      std::shared_ptr<ISupportedClassesComponent> classes;
      // The component is fetched first, so classes is read only when the item has one. Comparing
      // the masked value with Medic itself requires every bit of that flag to be set.
      if (item->TryGetComponent(classes) &&
          (classes->SupportedClasses() & ClassFlags::Medic) == ClassFlags::Medic)
        ++weapons;
    }
    benchmark::DoNotOptimize(weapons);
  }
}
BENCHMARK(BM_OwnedWeaponsOfAClass)->Unit(benchmark::kMicrosecond);

// Whether an item is equipped anywhere (every slot of every class read from the preferences).
void BM_IsEquipped(benchmark::State& state) {
  // The object is not used by name below, but its constructor fills the preferences that the
  // static IsEquipped reads, so it must stay alive through the loop.
  LoadoutWorld world;
  // Index 4990 is a weapon id, while the equipped weapons are 0, 250, 500 and 750, so no slot
  // matches and the search can't end early on a hit. Building the id string is part of each
  // iteration.
  for (auto _ : state) benchmark::DoNotOptimize(ClassLoadout::IsEquipped(ItemId(4990)));
}
BENCHMARK(BM_IsEquipped)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
