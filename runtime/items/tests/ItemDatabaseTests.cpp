// The item database: the catalogue as blueprints, prototypes loading the components an
// implementer type asks for, instances keyed by inventory guid, and the inventory lookups.
#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

using namespace ItemsTest;
using namespace ZibbleRaiders::Items::ItemImplementers;
using ClientEngine::ItemBlueprint;
using ClientEngine::ItemEntityDb;
using ClientEngine::ItemInstance;
using ClientEngine::ItemPrototype;
namespace ECS = Kelvora::Engine::ECS;

namespace {

// Reads display data only.
class DisplayOnly final : public ECS::IEntityImplementer, public Properties::DisplayDataProperties {};

class ItemDatabase : public ::testing::Test {
 protected:
  // The store is kept next to the database so that tests can count blueprints in it directly. Each
  // test gets a fresh fixture, so load counts and instances do not carry over.
  void SetUp() override {
    Modules();
    store = std::make_shared<ECS::EntityDB>();
    loader = std::make_shared<MapAssetLoader>();
    AddAssets(*loader);
    db = std::make_shared<ItemEntityDb>(store, loader);
    db->Initialize(kCatalog);
  }
  // Catches the common base type, so callers compare the text and not the exception's class. The
  // fallback text makes a missing error show up as a mismatch.
  std::string Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const Zr::Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  std::shared_ptr<ECS::EntityDB> store;
  std::shared_ptr<MapAssetLoader> loader;
  std::shared_ptr<ItemEntityDb> db;
};

}  // namespace

TEST_F(ItemDatabase, TheCatalogueBecomesOneBlueprintPerEntryUnderItsGroup) {
  EXPECT_THROW(ItemEntityDb(std::make_shared<ECS::EntityDB>(), nullptr), Zr::ArgumentNullException);
  EXPECT_EQ(store->Count<ItemBlueprint>(), 4);
  // The argument narrows the count to one group; group 3 holds the two weapons.
  EXPECT_EQ(store->Count<ItemBlueprint>(3), 2);
  auto smg = db->GetItemBlueprint("item.weapon.smg");
  // A key is the entry's id followed by its group. The medic below has id 4 although the catalogue
  // has four entries, so ids come from the catalogue and are not a running count from 0.
  EXPECT_EQ(smg->GID(), ECS::EntityKey(0, 3));
  EXPECT_EQ(db->GetItemBlueprint("item.weapon.rifle")->GID(), ECS::EntityKey(1, 3));
  EXPECT_EQ(db->GetItemBlueprint("item.characterclass.medic")->GID(), ECS::EntityKey(4, 5));
  EXPECT_EQ(smg->Components.size(), 3u);
  ASSERT_TRUE(smg->Data);
  EXPECT_EQ(smg->Data->Limit(), 1);
  EXPECT_FALSE(db->GetItemBlueprint("item.weapon.rifle")->Data) << "an entry without data carries none";
  // Lookups distinguish upper and lower case, and the message repeats the id as it was asked for.
  EXPECT_EQ(Message([&] { db->GetItemBlueprint("item.weapon.SMG"); }),
            "No items with id 'item.weapon.SMG' exist in the entity db");

  // A second load replaces the blueprints; prototypes made from the first are found again.
  bool created = false;
  auto prototype = db->GetOrCreatePrototype<DisplayOnly>("item.weapon.smg", created);
  EXPECT_TRUE(created);
  db->Initialize(kCatalog);
  EXPECT_EQ(store->Count<ItemBlueprint>(), 4);
  // The pointer from before the reload is still valid, but its blueprint has been emptied. Code
  // that keeps blueprints has to look them up again after a second Initialize.
  EXPECT_EQ(smg->Name, "") << "the first load's blueprint was disposed";
  // Prototypes outlive the reload: the same object comes back, and the flag reports that it was
  // found rather than made.
  EXPECT_EQ(db->GetOrCreatePrototype<DisplayOnly>("item.weapon.smg", created), prototype);
  EXPECT_FALSE(created);
}

TEST_F(ItemDatabase, BadCataloguesFailWithTheirErrors) {
  struct Case {
    const char* Name;
    const char* Text;
    // True means the error is raised before the store is changed. False means that the test makes
    // no claim about the store, because part of the load may already have happened.
    bool StoreUntouched;
  };
  // The first two texts must fail with the old blueprints still in place. In the repeated case
  // both entries have EntityId 0 in group 3. A missing component list is an error, while an empty
  // list by itself is accepted.
  const Case cases[] = {
      {"malformed", R"({"3": [)", true},
      {"unknown interface",
       R"({"3": [{"ItemType": "item.x", "Name": "a", "EntityId": 0, "Components": [{"AssetGuid": "g", "ImplementsType": "IWeirdComponent"}]}]})",
       true},
      {"repeated id",
       R"({"3": [{"ItemType": "item.x", "Name": "a", "EntityId": 0, "Components": []}, {"ItemType": "item.x", "Name": "b", "EntityId": 0, "Components": []}]})",
       false},
      {"no components", R"({"3": [{"ItemType": "item.x", "Name": "a", "EntityId": 0}]})", false},
      {"negative id", R"({"3": [{"ItemType": "item.x", "Name": "a", "EntityId": -2, "Components": []}]})",
       false},
      {"interface twice",
       R"({"3": [{"ItemType": "item.x", "Name": "a", "EntityId": 0, "Components": [{"AssetGuid": "1", "ImplementsType": "IDisplayDataComponent"}, {"AssetGuid": "2", "ImplementsType": "IDisplayDataComponent"}]}]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The previous case may have left the store partly changed, so each one starts again from the
    // good catalogue. Without this the count of 4 below could depend on the order of the cases.
    db->Initialize(kCatalog);
    EXPECT_THROW(db->Initialize(c.Text), Zr::Exception);
    if (c.StoreUntouched) {
      EXPECT_EQ(store->Count<ItemBlueprint>(), 4);
    }
  }
  // These loaders report a null store, an unreadable file, an empty path or a null asset by
  // returning false, where Initialize throws on a bad catalogue.
  EXPECT_FALSE(ClientEngine::ItemBlueprintSerialization::LoadFromString(nullptr, kCatalog));
  EXPECT_FALSE(
      ClientEngine::ItemBlueprintSerialization::LoadFromFile(store.get(), "/nonexistent/items.json"));
  EXPECT_FALSE(ClientEngine::ItemBlueprintSerialization::LoadFromFile(store.get(), ""));
  EXPECT_FALSE(ClientEngine::ItemBlueprintSerialization::LoadFromTextAsset(store.get(), nullptr));
}

TEST_F(ItemDatabase, ImplementerTypesLoadOnlyTheirComponentsAndInstancesGrow) {
  bool created = false;
  // The smg's blueprint lists three components, but DisplayOnly reads one of them. The other
  // assets must stay unloaded, which the count of 0 for the rarity asset checks.
  auto prototype = db->GetOrCreatePrototype<DisplayOnly>("item.weapon.smg", created);
  EXPECT_EQ(prototype->Components.size(), 1u);
  EXPECT_EQ(loader->Loads["smg-display"], 1);
  EXPECT_EQ(loader->Loads["smg-rarity"], 0);

  // The result is not needed: the call extends the prototype already held from one component to
  // three. Assets loaded for an earlier implementer type are kept and not fetched again.
  db->GetOrCreatePrototype<LoadoutImplementer>("item.weapon.smg", created);
  EXPECT_EQ(prototype->Components.size(), 3u);
  EXPECT_EQ(loader->Loads["smg-display"], 1) << "an asset is loaded once per prototype and interface";
  EXPECT_EQ(loader->Loads["smg-rarity"], 1);

  // An instance read with a bare implementer has no components; reading it again with the
  // loadout implementer adds them to the same instance.
  auto bare = db->GetOrCreateInstance<ItemImplementer>("item.weapon.smg", std::string("key-1"), created);
  EXPECT_TRUE(created);
  EXPECT_TRUE(bare->Components.empty());
  // No properties were given, so the quantity falls back to 1.
  EXPECT_EQ(bare->Quantity(), 1);
  auto same = db->GetOrCreateInstance<LoadoutImplementer>("item.weapon.smg", std::string("key-1"), created);
  EXPECT_FALSE(created);
  // The key decides which instance is returned, not the implementer type. The components therefore
  // also become visible through the bare pointer obtained earlier.
  ASSERT_EQ(same, bare);
  EXPECT_EQ(same->GetComponent<IDisplayDataComponent>()->DisplayName(), "weapon.smg.name");
  EXPECT_EQ(same->GetComponent<IItemRarityComponent>()->Rarity(), ItemRarity::Rare);
  // One implementer object stands behind every component added by one call.
  EXPECT_EQ(dynamic_cast<LoadoutImplementer*>(same->GetComponent<IDisplayDataComponent>().get()),
            dynamic_cast<LoadoutImplementer*>(same->GetComponent<ISupportedClassesComponent>().get()));
  std::shared_ptr<IWeaponConfigComponent> weapon;
  // The Try form answers false for an absent component, while GetComponent throws for the same
  // one.
  EXPECT_FALSE(same->TryGetComponent(weapon)) << "the catalogue lists no weapon configuration for it";
  EXPECT_THROW(same->GetComponent<IWeaponConfigComponent>(), Zr::KeyNotFoundException);

  // A missing asset is reported and the item is built without it.
  loader->Assets.erase("rifle-display");
  std::vector<std::string> logged;
  Zr::SetLogHandler([&](Zr::LogLevel, std::string_view text) { logged.emplace_back(text); });
  auto rifle =
      db->GetOrCreateInstance<LoadoutImplementer>("item.weapon.rifle", std::string("key-2"), created);
  // The handler is global and holds a reference to the local vector, so it has to be removed
  // before the test ends.
  Zr::SetLogHandler(nullptr);
  EXPECT_TRUE(rifle->Components.empty());
  // Exactly one message is expected, and the call still returns an instance, just without the
  // component.
  EXPECT_EQ(logged, std::vector<std::string>{"Failed to load asset rifle-display"});
}

TEST_F(ItemDatabase, InventoryLookupsAndRefreshes) {
  ClientEngine::IItemPtr item;
  // Before the first fill a lookup by id answers false, but walking the inventory throws. Null is
  // refused as an update and does not count as an empty inventory.
  EXPECT_FALSE(db->TryGetInventoryItem<ItemImplementer>("item.weapon.smg", item));
  EXPECT_THROW(db->GetInventoryItems<ItemImplementer>().begin(), Zr::InvalidOperationException);
  EXPECT_THROW(db->UpdateInventoryCache(nullptr), Zr::ArgumentNullException);

  const std::vector<ClientItem> inventory = {Owned("item.currency.zibbletoken", kGuidA, {{"quantity", 120}}),
                                             Owned("item.weapon.smg", kGuidB),
                                             Owned("item.weapon.rifle", kGuidC)};
  db->UpdateInventoryCache(&inventory);
  ASSERT_TRUE(db->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", item));
  EXPECT_EQ(item->Quantity(), 120);
  // Kept as an ItemInstance because the guid and the Updated callback are needed later; the
  // pointer is also used to check that refreshes reuse the object.
  auto tokens = std::static_pointer_cast<ItemInstance>(item);
  EXPECT_EQ(tokens->ItemGuid, kGuidA);
  EXPECT_EQ(db->GetInventoryItem<ItemImplementer>("item.currency.zibbletoken"), tokens)
      << "keyed by the entry's guid";
  EXPECT_EQ(Message([&] { db->GetInventoryItem<ItemImplementer>("item.ticket.noads"); }),
            "Did not find item with item id (item.ticket.noads)");
  EXPECT_EQ(db->GetInventoryItemWithGuid<ItemImplementer>(kGuidB)->ItemId(), "item.weapon.smg");
  // The second argument is an expected id prefix. The guid exists but belongs to a weapon, and the
  // message gives both the guid and the id that was found.
  EXPECT_EQ(
      Message([&] { db->GetInventoryItemWithGuid<ItemImplementer>(kGuidB, std::string("item.utility.")); }),
      std::string("Did not find item with guid (") + kGuidB +
          " -> item.weapon.smg) that matches expected item type (item.utility.)");

  std::vector<std::string> weapons;
  for (const auto& owned : db->GetInventoryItems<ItemImplementer>({"item.weapon."}))
    weapons.push_back(owned->ItemId());
  // Results follow the order of the inventory list, with the smg before the rifle.
  EXPECT_EQ(weapons, (std::vector<std::string>{"item.weapon.smg", "item.weapon.rifle"}));
  // An empty filter list means no filter, so all three entries are returned.
  EXPECT_EQ(db->GetInventoryItems<ItemImplementer>({}).ToVector().size(), 3u);

  // A refresh rewrites the properties of instances still held and says so once per change.
  int updates = 0;
  tokens->Updated = [&] { ++updates; };
  // This list drops the rifle and lowers the tokens from 120 to 90, so one refresh covers both a
  // changed and a vanished entry.
  std::vector<ClientItem> next = {Owned("item.currency.zibbletoken", kGuidA, {{"quantity", 90}}),
                                  Owned("item.weapon.smg", kGuidB)};
  db->UpdateInventoryCache(&next);
  EXPECT_EQ(tokens->Quantity(), 90);
  EXPECT_EQ(updates, 1);
  // The same list again: the callback depends on the properties having changed, not on an update
  // having been made.
  db->UpdateInventoryCache(&next);
  EXPECT_EQ(updates, 1) << "identical properties are no change";
  bool created = false;
  // The rifle is no longer in the cached inventory, but its instance is still stored under its
  // guid, so the call finds it and reports that nothing was created.
  auto rifle = db->GetOrCreateInstance<ItemImplementer>("item.weapon.rifle", std::string(kGuidC), created);
  EXPECT_FALSE(created);
  EXPECT_EQ(rifle->ItemGuid, kGuidC) << "an instance whose entry left keeps living";

  // Two entries of one id.
  next.push_back(Owned("item.weapon.smg", kGuidD));
  db->UpdateInventoryCache(&next);
  // Two entries with one id make a lookup by id ambiguous, and even the Try form throws then.
  // Filtering still works and returns both, as the next check shows; use it or the guid where
  // duplicates can occur.
  EXPECT_EQ(Message([&] { db->TryGetInventoryItem<ItemImplementer>("item.weapon.smg", item); }),
            "Found more than one item with item id (item.weapon.smg)");
  EXPECT_EQ(db->GetInventoryItems<ItemImplementer>({"item.weapon."}).ToVector().size(), 2u);

  // Changing the inventory during a walk fails the walk.
  auto walk = db->GetInventoryItems<ItemImplementer>();
  // The iterator already stands on the first entry when the cache is replaced, and the error comes
  // at the next step. Code that updates the inventory while walking it should copy the items
  // first, for example with ToVector.
  auto it = walk.begin();
  db->UpdateInventoryCache(&inventory);
  EXPECT_THROW(++it, Zr::InvalidOperationException);

  // A key that differs from the entry given with it.
  EXPECT_EQ(Message([&] {
              // The entry passed in is the rifle's, with guid kGuidC, and the blueprint matches
              // it. Just the key "other" disagrees, so the error can come from nothing else.
              db->GetOrCreateInstance(ClientEngine::ImplementerType::Of<ItemImplementer>(),
                                      db->GetItemBlueprint("item.weapon.rifle"), std::string("other"),
                                      created, &inventory[2]);
            }),
            std::string("item guid (other) does not match cached data (") + kGuidC + ")");
}

TEST_F(ItemDatabase, MadeUpKeysReuseTheirInstanceAndLockedCachesStayAsTheyAre) {
  auto first = ClientEngine::ToEngineItem(ClientEngine::ImplementerType::Of<ItemImplementer>(),
                                          Item::With("item.currency.zibbletoken", {{"quantity", 5}}), *db,
                                          "deal.x-items-0");
  // Same key, but with null properties. The new properties replace the old ones and are not
  // merged, so the quantity goes from 5 back to 1 and the property set becomes empty.
  auto second = ClientEngine::ToEngineItem(ClientEngine::ImplementerType::Of<ItemImplementer>(),
                                           Item("item.currency.zibbletoken", nullptr), *db, "deal.x-items-0");
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->Quantity(), 1);
  EXPECT_TRUE(second->Properties().empty());
  EXPECT_FALSE(second->IsExpReward());
  // The exp property is what turns an item into an experience reward; the token above has none and
  // answers false.
  auto exp = ClientEngine::ToEngineItem(ClientEngine::ImplementerType::Of<ItemImplementer>(),
                                        Item::With("item.characterclass.medic", {{"exp", 40}}), *db, "k");
  EXPECT_TRUE(exp->IsExpReward());

  DateTime when{};
  // Without a filled cache this lookup answers false, whereas GetGameData below throws in the same
  // state.
  EXPECT_FALSE(db->TryGetNextDropTime("zibbledrop", when));
  EXPECT_EQ(when, DateTime{});
  const std::map<std::string, DateTime> drops{{"zibbledrop", DateTime(std::chrono::seconds(1000))}};
  db->UpdateNextDropTimesCache(&drops);
  EXPECT_TRUE(db->TryGetNextDropTime("zibbledrop", when));

  EXPECT_THROW(db->GetGameData(), Zr::InvalidOperationException);
  const std::vector<ClientItem> inventory = {Owned("item.weapon.smg", kGuidB)};
  db->UpdateInventoryCache(&inventory);
  // Inventory and drop times are filled at this point, deals and game data are not. The checks
  // below cover both groups.
  db->LockCaches();
  const std::vector<ClientItem> none;
  const std::vector<ShopDeal> noDeals;
  // Each update after the lock is dropped without an error. That includes the null arguments,
  // although a null inventory throws while the caches are unlocked.
  db->UpdateInventoryCache(&none);
  db->UpdateNextDropTimesCache(nullptr);
  db->UpdateDealsCache(&noDeals);
  db->UpdateGameDataCache(nullptr);
  ClientEngine::IItemPtr item;
  EXPECT_TRUE(db->TryGetInventoryItem<ItemImplementer>("item.weapon.smg", item));
  EXPECT_TRUE(db->TryGetNextDropTime("zibbledrop", when));
  // Locking does not mark a cache as filled. One that was empty at the time of the lock stays
  // uninitialized, so fill every cache first.
  EXPECT_FALSE(db->DealsCacheInitialized());
  EXPECT_FALSE(db->GameDataCacheInitialized());
}

TEST_F(ItemDatabase, TheCatalogueWritesBackAsItReads) {
  ClientEngine::ItemBlueprintSerialization::BlueprintMap map;
  // The map key joins the group number with the item type, and the blueprints are listed under it.
  // The pointers are those owned by the database, so nothing is copied for writing.
  map[{3, "item.weapon"}] = {db->GetItemBlueprint("item.weapon.smg"),
                             db->GetItemBlueprint("item.weapon.rifle")};
  map[{5, "item.characterclass"}] = {db->GetItemBlueprint("item.characterclass.medic")};
  const std::string text = ClientEngine::ItemBlueprintSerialization::Serialize(map);
  EXPECT_NE(text.find(R"("ItemId": "item.weapon.smg")"), std::string::npos) << text;
  auto other = std::make_shared<ECS::EntityDB>();
  // Reading the text into an empty store proves that it is a complete catalogue. The map holds
  // three of the four catalogue entries, hence the count of 3.
  ASSERT_TRUE(ClientEngine::ItemBlueprintSerialization::LoadFromString(other.get(), text));
  EXPECT_EQ(other->Count<ItemBlueprint>(), 3);

  // Group 3 now appears under two type names, and the rifle's id does not begin with the new one.
  // Serialize throws for such a map instead of writing it.
  map[{3, "item.other"}] = {db->GetItemBlueprint("item.weapon.rifle")};
  EXPECT_THROW(ClientEngine::ItemBlueprintSerialization::Serialize(map), Zr::ArgumentException);
}
