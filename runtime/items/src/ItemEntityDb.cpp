/*
 * Turns catalogue text into item entities and keeps the cached inventory, deals, drop times and
 * game data beside them. Each catalogue entry becomes a blueprint; a blueprint gives a prototype
 * holding loaded component assets, and a prototype gives instances whose components are made by
 * the caller's implementer type. Looking up an item by id starts from its blueprint, so the
 * catalogue has to be loaded first. Instances take their properties from the cached inventory, and
 * a later inventory update refreshes the existing ones. Reading inventory items as a sequence,
 * deals or game data before the matching cache is set throws, and locked caches ignore updates.
 */
#include "ZibbleRaiders/Items/Client/Engine/ItemEntityDb.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>

#include "Engine/Assets.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Items::Client::Engine {

namespace {

// Instances are all created in this one group, which is why GetOrCreateInstance searches only the
// first group it is given.
constexpr int kInstanceGroup = 0;

// Guids are matched as text throughout, so a guid passed in by a caller has to be written exactly
// as ToString writes it.
std::string GuidText(const ClientItem& item) { return item.ItemInstanceId.ToString(); }

// ItemType + "." + Name == itemId, without building the text.
bool HasItemId(const ItemBlueprint& blueprint, std::string_view itemId) {
  // For type "weapon" and name "bow", "weapon.bow" has 6 + 1 + 3 = 10 characters. The length is
  // tested first, so reading the character at typeLength stays within the text.
  const std::size_t typeLength = blueprint.ItemType.size();
  return itemId.size() == typeLength + 1 + blueprint.Name.size() &&
         itemId.compare(0, typeLength, blueprint.ItemType) == 0 && itemId[typeLength] == '.' &&
         itemId.compare(typeLength + 1, std::string_view::npos, blueprint.Name) == 0;
}

// Copies one catalogue entry into a new blueprint while the entity is being created. It borrows
// the entry by pointer, so the catalogue must stay alive and unchanged until Create has returned.
class ItemBlueprintBuilder final : public ECS::IEntityBuildStep<ItemBlueprint> {
 public:
  explicit ItemBlueprintBuilder(const SerializedItemCatalogEntry& entry)
      : m_serializedItemCatalogEntry(&entry) {}
  void OnBuildEntity(ECS::IEntityDB&, const std::shared_ptr<ItemBlueprint>& blueprint) override {
    const SerializedItemCatalogEntry& entry = *m_serializedItemCatalogEntry;
    blueprint->Name = entry.Name;
    blueprint->ItemType = entry.ItemType;
    blueprint->Data = entry.Data;
    // An empty list is accepted but an absent one is not. Parse passes over entries without a
    // list, so this is where they are refused.
    if (!entry.Components) throw Zr::ArgumentNullException("Components");
    for (const SerializedComponent& component : *entry.Components) {
      if (component.ImplementsType.empty()) throw Zr::ArgumentNullException("ImplementsType");
      // Parse has checked the names already, but a catalogue given directly to PopulateEntityDb
      // has not been through it.
      const ItemComponentType* type = ItemComponentTypes::Find(component.ImplementsType);
      if (!type)
        throw Zr::FormatException(
            fmt::format("'{0}' names no item component interface", component.ImplementsType));
      // Only the guid and the interface description are stored. The asset itself is loaded when a
      // prototype first needs it, so reading the catalogue loads no component assets.
      blueprint->AddComponent(type->Type,
                              std::make_shared<ItemBlueprintComponent>(component.AssetGuid, type));
    }
  }
  void Dispose() override { m_serializedItemCatalogEntry = nullptr; }

 private:
  const SerializedItemCatalogEntry* m_serializedItemCatalogEntry;
};

// Fills a prototype from its blueprint during creation. The loading is passed in as a function, so
// the builder needs no access to the database class or its asset loader.
class ItemPrototypeBuilder final : public ECS::IEntityBuildStep<ItemPrototype> {
 public:
  using LoadComponents =
      std::function<void(const ItemBlueprint&, ECS::ComponentMap<IItemPrototypeComponent>&)>;
  ItemPrototypeBuilder(std::shared_ptr<ItemBlueprint> blueprint, LoadComponents load)
      : m_itemBlueprint(std::move(blueprint)), m_load(std::move(load)) {}
  void OnBuildEntity(ECS::IEntityDB&, const std::shared_ptr<ItemPrototype>& prototype) override {
    prototype->ItemType = m_itemBlueprint->ItemType;
    prototype->ItemId = m_itemBlueprint->ItemId();
    // Loads straight into the prototype's own map, so nothing has to be copied across afterwards.
    m_load(*m_itemBlueprint, prototype->Components);
  }
  void Dispose() override { m_itemBlueprint.reset(); }

 private:
  std::shared_ptr<ItemBlueprint> m_itemBlueprint;
  LoadComponents m_load;
};

// Gives a new instance its components during creation. The step is a plain function pointer, so
// the function handed in has to be static; the implementer type is borrowed and must outlive the
// builder.
class ItemInstanceBuilder final : public ECS::IEntityBuildStep<ItemInstance> {
 public:
  using AddComponents = void (*)(const ImplementerType&, ItemInstance&, const ItemPrototype&);
  ItemInstanceBuilder(const ImplementerType& type, std::shared_ptr<ItemPrototype> prototype,
                      AddComponents add)
      : m_type(&type), m_prototype(std::move(prototype)), m_add(add) {}
  void OnBuildEntity(ECS::IEntityDB&, const std::shared_ptr<ItemInstance>& instance) override {
    m_add(*m_type, *instance, *m_prototype);
  }
  void Dispose() override { m_prototype.reset(); }

 private:
  const ImplementerType* m_type;
  std::shared_ptr<ItemPrototype> m_prototype;
  AddComponents m_add;
};

// Looks for each type anywhere in the id, not only at its start: "weapon" accepts "weapon.bow" and
// also "skin.weapon_red". An empty list accepts everything.
bool Matches(const std::string& defId, const std::vector<std::string>& itemTypes) {
  if (itemTypes.empty()) return true;
  for (const std::string& type : itemTypes)
    if (defId.find(type) != std::string::npos) return true;
  return false;
}

}  // namespace

// ---- entities ----

void ItemBlueprint::OnDispose(ECS::IEntityDB&) {
  // Others may still hold a shared pointer to the blueprint; after disposal they see an object
  // without name, data or components.
  Name.clear();
  Data.reset();
  Components.clear();
}

void ItemPrototype::OnDispose(ECS::IEntityDB&) { Components.clear(); }

// An item without the property counts as one piece, while a stored 0 is returned as 0.
std::int32_t ItemInstance::Quantity() const {
  auto found = m_properties.find("quantity");
  return found == m_properties.end() ? 1 : found->second;
}

bool ItemInstance::IsExpReward() const {
  // The property has to be the only one: an item with both "exp" and "quantity" does not qualify.
  return m_properties.size() == 1 && m_properties.begin()->first == "exp";
}

// Finds a component only under the exact type it was stored with, and returns null when the item
// lacks it.
std::shared_ptr<IItemComponent> ItemInstance::FindComponent(std::type_index type) const {
  auto found = Components.find(type);
  return found == Components.end() ? nullptr : found->second;
}

void ItemInstance::OnDispose(ECS::IEntityDB&) { Components.clear(); }

// ---- ItemEntityDb ----

ItemEntityDb::ItemEntityDb(std::shared_ptr<ECS::IEntityDB> entityDB,
                           std::shared_ptr<IItemAssetLoader> assetLoader)
    : m_entityDB(std::move(entityDB)), m_assetLoader(std::move(assetLoader)) {
  // The cast makes sure that the database really is an ECS::EntityDB; another implementation of
  // the interface is refused just like null.
  if (!m_entityDB || !dynamic_cast<ECS::EntityDB*>(m_entityDB.get()))
    throw Zr::ArgumentNullException("entityDB");
  if (!m_assetLoader) throw Zr::ArgumentNullException("assetLoader");
}

// Replaces the blueprints only. The caches are filled separately through the update methods.
void ItemEntityDb::Initialize(const std::string& serializedItems) {
  ItemBlueprintSerialization::LoadFromString(m_entityDB.get(), serializedItems);
}

// Walks the blueprints of every group and returns the first whose type and name form the id, so
// the cost grows with the size of the catalogue. An unknown id throws and never gives null.
std::shared_ptr<ItemBlueprint> ItemEntityDb::GetItemBlueprint(const std::string& itemId) {
  std::span<std::shared_ptr<ECS::IEntityCollection>> groups;
  int groupCount = 0;
  if (m_entityDB->TryQueryGroups<ItemBlueprint>(groups, groupCount)) {
    for (int g = 0; g < groupCount; ++g) {
      int count = 0;
      auto blueprints = groups[static_cast<std::size_t>(g)]->GetValuesArrayGeneric<ItemBlueprint>(count);
      for (int i = 0; i < count; ++i)
        if (HasItemId(*blueprints[static_cast<std::size_t>(i)], itemId))
          return blueprints[static_cast<std::size_t>(i)];
    }
  }
  throw Zr::KeyNotFoundException("No items with id '" + itemId + "' exist in the entity db");
}

std::shared_ptr<ItemPrototype> ItemEntityDb::GetOrCreatePrototype(const ImplementerType& type,
                                                                  const std::string& itemId,
                                                                  bool& wasCreated) {
  return GetOrCreatePrototype(type, GetItemBlueprint(itemId), wasCreated);
}

// A prototype is stored under the same key as its blueprint, so a blueprint has at most one
// prototype, shared by all implementer types.
std::shared_ptr<ItemPrototype> ItemEntityDb::GetOrCreatePrototype(
    const ImplementerType& type, const std::shared_ptr<ItemBlueprint>& blueprint, bool& wasCreated) {
  if (!blueprint) throw Zr::ArgumentNullException("blueprint");
  std::shared_ptr<ItemPrototype> prototype;
  if (m_entityDB->TryQuery<ItemPrototype>(blueprint->GID(), prototype)) {
    wasCreated = false;
    // The prototype may have been made for another implementer type. If that type supported
    // interfaces A and B and this one supports B and C, only C is loaded now.
    LoadComponents(type, *blueprint, prototype->Components);
    return prototype;
  }
  wasCreated = true;
  // The builder and the captured type reference belong to this call, so the step has to run before
  // Create returns.
  ItemPrototypeBuilder builder(
      blueprint,
      [this, &type](const ItemBlueprint& b, ECS::ComponentMap<IItemPrototypeComponent>& components) {
        LoadComponents(type, b, components);
      });
  return m_entityDB->Create<ItemPrototype>(blueprint->GID(), {&builder});
}

// Adds the assets for those blueprint interfaces that the implementer type supports, and leaves
// what is already in the map alone. This makes it usable for both new and existing prototypes.
void ItemEntityDb::LoadComponents(const ImplementerType& type, const ItemBlueprint& blueprint,
                                  ECS::ComponentMap<IItemPrototypeComponent>& components) {
  for (const auto& [interfaceType, component] : blueprint.Components) {
    // Tested before loading, so neither an asset already held nor one the type cannot use reaches
    // the loader.
    if (components.contains(interfaceType) || !type.Implements(*component->ImplementsType)) continue;
    const Zr::ObjectPtr asset = m_assetLoader->LoadSettingsAsset(component->AssetGuid);
    if (!asset) {
      // Reported once per request; nothing is kept, so instances simply lack the component.
      Zr::Log(Zr::LogLevel::Assert, "Failed to load asset " + component->AssetGuid);
      continue;
    }
    components.emplace(interfaceType, asset.Cast<IItemPrototypeComponent>());
  }
}

// Brings an instance up to what its prototype offers. It serves new instances as well as existing
// ones that are requested with a different implementer type, so components already present are
// kept.
void ItemEntityDb::AddInstanceComponents(const ImplementerType& type, ItemInstance& instance,
                                         const ItemPrototype& prototype) {
  std::shared_ptr<ECS::IEntityImplementer> implementer;
  ItemComponentMap components;
  bool made = false;
  for (const auto& [key, asset] : prototype.Components) {
    // A null entry is logged and passed over, so that the remaining components are still added.
    if (!asset) {
      Zr::Log(Zr::LogLevel::Assert, "component null");
      continue;
    }
    // The test uses the component the asset produces, not the map key, because the instance stores
    // its components by that type.
    if (instance.Components.contains(asset->ImplementsComponent())) continue;
    // One implementer is shared by all components added in this call, and it is created only when
    // something is missing. Asking again for a complete instance creates nothing.
    if (!implementer) implementer = type.Create();
    made = true;
    asset->ImplementComponents(components, implementer);
  }
  // The components are gathered in a separate map and attached in one step after the loop.
  if (made) instance.TryAddComponents(components);
}

// The guid and the properties both come from the given entry, so the cached inventory is not
// searched.
std::shared_ptr<ItemInstance> ItemEntityDb::GetOrCreateInstance(const ImplementerType& type,
                                                                const ClientItem& cachedData,
                                                                bool& wasCreated) {
  return GetOrCreateInstance(type, GetItemBlueprint(cachedData.DefId), GuidText(cachedData), wasCreated,
                             &cachedData);
}

// No entry is given here, so a new instance takes its properties from the cached inventory entry
// with the same guid, if there is one.
std::shared_ptr<ItemInstance> ItemEntityDb::GetOrCreateInstance(const ImplementerType& type,
                                                                const std::string& itemId,
                                                                const std::optional<std::string>& itemGuid,
                                                                bool& wasCreated) {
  return GetOrCreateInstance(type, GetItemBlueprint(itemId), itemGuid, wasCreated, nullptr);
}

std::shared_ptr<ItemInstance> ItemEntityDb::GetOrCreateInstance(
    const ImplementerType& type, const std::shared_ptr<ItemBlueprint>& blueprint,
    const std::optional<std::string>& itemGuid, bool& wasCreated, const ClientItem* cachedData) {
  // The flag for the prototype is dropped on purpose: wasCreated tells the caller about the
  // instance only.
  bool prototypeCreated = false;
  return GetOrCreateInstance(type, GetOrCreatePrototype(type, blueprint, prototypeCreated), itemGuid,
                             wasCreated, cachedData);
}

// The other overloads end here. It reuses the instance with the requested guid if one exists and
// otherwise creates one and fills in its properties.
std::shared_ptr<ItemInstance> ItemEntityDb::GetOrCreateInstance(
    const ImplementerType& type, const std::shared_ptr<ItemPrototype>& prototype,
    const std::optional<std::string>& itemGuid, bool& wasCreated, const ClientItem* cachedData) {
  if (!prototype) throw Zr::ArgumentNullException("prototype");
  std::span<std::shared_ptr<ECS::IEntityCollection>> groups;
  int groupCount = 0;
  if (m_entityDB->TryQueryGroups<ItemInstance>(groups, groupCount) && groupCount > 0) {
    int count = 0;
    auto instances = groups[0]->GetValuesArrayGeneric<ItemInstance>(count);
    for (int i = 0; i < count; ++i) {
      const std::shared_ptr<ItemInstance>& instance = instances[static_cast<std::size_t>(i)];
      if (instance->ItemGuid != itemGuid) continue;
      wasCreated = false;
      // Missing components are added to the existing object, so everyone who already holds it sees
      // them. Its properties are left alone here, as UpdateInventoryCache keeps them current.
      AddInstanceComponents(type, *instance, *prototype);
      return instance;
    }
  }
  // Stops a new instance from being given one item's guid and another item's properties. A missing
  // guid is compared as empty text.
  if (cachedData && GuidText(*cachedData) != itemGuid.value_or(std::string()))
    throw Zr::InvalidOperationException("item guid (" + itemGuid.value_or(std::string()) +
                                        ") does not match cached data (" + GuidText(*cachedData) + ")");
  std::shared_ptr<ItemInstance> instance = Instantiate(type, prototype);
  instance->ItemGuid = itemGuid;
  wasCreated = true;
  // An entry handed in takes priority over the cached inventory. The result is not needed, since
  // Updated is not called for a new instance.
  UpdateEntityData(*instance, cachedData ? cachedData : FindCachedEntry(itemGuid));
  return instance;
}

// The components are attached inside Create, before the type and id are set below, so code that
// runs while components are being added cannot rely on either of them.
std::shared_ptr<ItemInstance> ItemEntityDb::Instantiate(const ImplementerType& type,
                                                        const std::shared_ptr<ItemPrototype>& prototype) {
  ItemInstanceBuilder builder(type, prototype, &ItemEntityDb::AddInstanceComponents);
  auto instance = m_entityDB->Create<ItemInstance>(kInstanceGroup, {&builder});
  instance->ItemType = prototype->ItemType;
  instance->m_itemId = prototype->ItemId;
  return instance;
}

// The result points into the cached inventory and is valid only until the next update of that
// cache. An item without a guid has no entry.
const ClientItem* ItemEntityDb::FindCachedEntry(const std::optional<std::string>& itemGuid) const {
  if (!itemGuid) return nullptr;
  for (const ClientItem& entry : m_cachedInventory)
    if (GuidText(entry) == *itemGuid) return &entry;
  return nullptr;
}

// Replaces the instance's properties with those of the entry and tells whether a value in the
// entry is new or different. Going from quantity 5 to 7 gives true, while 5 to 5 gives false.
// Without an entry the instance keeps what it has.
bool ItemEntityDb::UpdateEntityData(ItemInstance& instance, const ClientItem* entry) const {
  if (!entry) return false;
  Shared::Models::PropertyMap before = std::move(instance.m_properties);
  // A map that has been moved from is not guaranteed to be empty, so it is cleared before being
  // refilled.
  instance.m_properties.clear();
  if (!entry->Properties) return false;
  bool changed = false;
  for (const auto& [key, value] : *entry->Properties) {
    auto held = before.find(key);
    if (held == before.end() || held->second != value) changed = true;
    instance.m_properties[key] = value;
  }
  return changed;
}

// Meant for items held at most once: a second entry with the same id throws, which is why the loop
// goes on after the first match.
bool ItemEntityDb::TryGetInventoryItem(const ImplementerType& type, const std::string& itemId,
                                       IItemPtr& item) {
  item.reset();
  const ClientItem* match = nullptr;
  for (const ClientItem& entry : m_cachedInventory) {
    if (entry.DefId != itemId) continue;
    if (match) throw Zr::InvalidOperationException("Found more than one item with item id (" + itemId + ")");
    match = &entry;
  }
  if (!match) return false;
  bool created = false;
  // The instance is created only after the whole inventory has been checked, so a duplicate leaves
  // no new entity behind.
  item = GetOrCreateInstance(type, *match, created);
  return true;
}

std::shared_ptr<ItemInstance> ItemEntityDb::GetInventoryItem(const ImplementerType& type,
                                                             const std::string& itemId) {
  IItemPtr item;
  if (!TryGetInventoryItem(type, itemId, item))
    throw Zr::KeyNotFoundException("Did not find item with item id (" + itemId + ")");
  // The pointer was set from GetOrCreateInstance, so its object is known to be an ItemInstance and
  // needs no checked cast.
  return std::static_pointer_cast<ItemInstance>(item);
}

std::shared_ptr<ItemInstance> ItemEntityDb::GetInventoryItemWithGuid(
    const ImplementerType& type, const std::string& itemGuid, const std::optional<std::string>& itemType) {
  for (const ClientItem& entry : m_cachedInventory) {
    if (GuidText(entry) != itemGuid) continue;
    // The expected type may appear anywhere in the id. A mismatch throws at once with the id that
    // was found, and the search does not go on to later entries.
    if (itemType && entry.DefId.find(*itemType) == std::string::npos)
      throw Zr::KeyNotFoundException("Did not find item with guid (" + itemGuid + " -> " + entry.DefId +
                                     ") that matches expected item type (" + *itemType + ")");
    bool created = false;
    // Passing the matching entry along saves a second search of the inventory for its properties.
    return GetOrCreateInstance(type, GetItemBlueprint(entry.DefId), itemGuid, created, &entry);
  }
  throw Zr::KeyNotFoundException("Did not find item with guid (" + itemGuid + ")");
}

// Builds a lazy sequence: the inventory is read and instances are created only as the caller walks
// it. The sequence keeps the database alive, but it holds the implementer type by pointer, so the
// caller must keep that type alive.
Sequence<std::shared_ptr<ItemInstance>> ItemEntityDb::GetInventoryItems(const ImplementerType& type,
                                                                        std::vector<std::string> itemTypes) {
  using Walk = Sequence<std::shared_ptr<ItemInstance>>::Walk;
  return Sequence<std::shared_ptr<ItemInstance>>(
      [self = shared_from_this(), type = &type, itemTypes = std::move(itemTypes)]() -> Walk {
        // Checked when a walk begins, so a sequence may be obtained before the cache is set.
        if (!self->m_inventoryCacheInitialized) throw Zr::InvalidOperationException("Cache is not set yet");
        // Every walk has its own index and remembers the inventory version it started with, so
        // several walks do not disturb each other.
        return [self, type, itemTypes, version = self->m_inventoryVersion,
                index = std::size_t{0}](std::shared_ptr<ItemInstance>& next) mutable {
          for (;;) {
            // Tested before the list is touched, because after an update the old index could refer
            // to a different item.
            if (self->m_inventoryVersion != version)
              throw Zr::InvalidOperationException(
                  "Collection was modified; enumeration operation may not execute.");
            if (index >= self->m_cachedInventory.size()) return false;
            // The index moves on before the filter is applied, so a rejected entry is not read
            // again.
            const ClientItem& entry = self->m_cachedInventory[index++];
            if (!Matches(entry.DefId, itemTypes)) continue;
            bool created = false;
            next = self->GetOrCreateInstance(*type, entry, created);
            return true;
          }
        };
      });
}

// Unknown names give false and a default time, so the caller's earlier value does not survive.
bool ItemEntityDb::TryGetNextDropTime(const std::string& dropName, DateTime& nextDropTime) const {
  auto found = m_nextDropTimes.find(dropName);
  if (found == m_nextDropTimes.end()) {
    nextDropTime = DateTime{};
    return false;
  }
  nextDropTime = found->second;
  return true;
}

// Replaces the cached inventory, then refreshes the instances already handed out and notifies
// those whose values changed. Does nothing once the caches are locked.
void ItemEntityDb::UpdateInventoryCache(const std::vector<ClientItem>* items) {
  if (m_lockCaches) return;
  m_cachedInventory.clear();
  // Makes walks that are still under way throw on their next step and not carry on in the new
  // list.
  ++m_inventoryVersion;
  if (!items) throw Zr::ArgumentNullException("items");
  m_cachedInventory = *items;
  m_inventoryCacheInitialized = true;

  // Refresh every instance whose entry is still held; the first entry of a guid counts.
  std::unordered_map<std::string, const ClientItem*> byGuid;
  // The map points into the cached list, which must not change while the walk below uses it.
  // Building it once avoids searching the whole inventory for every instance.
  for (const ClientItem& entry : m_cachedInventory) byGuid.emplace(GuidText(entry), &entry);
  // Holds shared pointers, so an instance stays alive through its callback even if an earlier
  // callback led to its removal from the database.
  std::vector<std::shared_ptr<ItemInstance>> changed;
  m_entityDB->ExecuteOnType<ItemInstance>([&](std::shared_ptr<ItemInstance>& instance, ECS::IEntityDB&) {
    // Instances without a guid belong to no inventory entry and keep the properties they have.
    if (!instance->ItemGuid) return;
    auto found = byGuid.find(*instance->ItemGuid);
    if (found != byGuid.end() && UpdateEntityData(*instance, found->second)) changed.push_back(instance);
  });
  // Callbacks run after the walk: they may create instances of their own.
  for (const auto& instance : changed)
    if (instance->Updated) instance->Updated();
}

// Null empties the cache, after which every lookup of a drop time reports false.
void ItemEntityDb::UpdateNextDropTimesCache(const std::map<std::string, DateTime>* nextDropTimes) {
  if (m_lockCaches) return;
  m_nextDropTimes.clear();
  if (nextDropTimes) m_nextDropTimes = *nextDropTimes;
}

// The object is shared and not copied, so later changes made by its owner are visible through
// GetGameData. A null body is stored as well and counts as set.
void ItemEntityDb::UpdateGameDataCache(std::shared_ptr<GetGameDataResponseBody> gamedata) {
  if (m_lockCaches) return;
  m_cachedGamedDataResponse = std::move(gamedata);
  m_gameDataCacheInitialized = true;
}

// Whether the cache was ever set is tracked by a flag, because the stored pointer may itself be
// null.
std::shared_ptr<GetGameDataResponseBody> ItemEntityDb::GetGameData() const {
  if (!m_gameDataCacheInitialized) throw Zr::InvalidOperationException("GameData cache is not set yet");
  return m_cachedGamedDataResponse;
}

// ---- deals cache ----

void ItemEntityDb::UpdateDealsCache(const std::vector<ShopDeal>* deals) {
  if (m_lockCaches) return;
  m_cachedDeals.clear();
  // Null leaves the list empty but the cache still counts as set, so GetDeals then gives an empty
  // sequence and does not throw.
  if (deals) m_cachedDeals = *deals;
  m_dealsCacheInitialized = true;
}

namespace {
// Tells deals that were never received, which is an error, from a received list that is empty.
void RequireDeals(bool initialized) {
  if (!initialized) throw Zr::InvalidOperationException("Deals cache is not set yet");
}
}  // namespace

// Returns the first deal with the id. The pointer refers into the cached list, so use it before
// the next update of the deals.
const ShopDeal* ItemEntityDb::FindDeal(const std::string& id) const {
  for (const ShopDeal& deal : m_cachedDeals)
    if (deal.Id == id) return &deal;
  return nullptr;
}

// Lazy like GetInventoryItems: the check that deals are set runs when a walk starts, and each deal
// is converted as it is reached.
Sequence<std::shared_ptr<IShopDeal>> ItemEntityDb::GetDeals() {
  auto self = shared_from_this();
  return Sequence<std::shared_ptr<IShopDeal>>([self]() -> Sequence<std::shared_ptr<IShopDeal>>::Walk {
    RequireDeals(self->m_dealsCacheInitialized);
    return [self, index = std::size_t{0}](std::shared_ptr<IShopDeal>& next) mutable {
      if (index >= self->m_cachedDeals.size()) return false;
      // The conversion is given the shared database as well as the cached deal.
      next = ToEngineShopDeal(self->m_cachedDeals[index++], self);
      return true;
    };
  });
}

std::shared_ptr<IShopDeal> ItemEntityDb::GetDeal(const std::string& deal) {
  std::shared_ptr<IShopDeal> found;
  if (!TryGetDeal(deal, found)) throw Zr::KeyNotFoundException("Did not find deal with id '" + deal + "'");
  return found;
}

// Returns false only for an unknown id; asking before the deals are set still throws. The output
// is reset first, so it is null whenever the result is false.
bool ItemEntityDb::TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) {
  RequireDeals(m_dealsCacheInitialized);
  shopDeal.reset();
  const ShopDeal* found = FindDeal(deal);
  if (!found) return false;
  shopDeal = ToEngineShopDeal(*found, shared_from_this());
  return true;
}

std::shared_ptr<IShopDeal> ItemEntityDb::GetDealWithProductId(const std::string& productId) {
  RequireDeals(m_dealsCacheInitialized);
  // If several deals carry the product id, the first in list order is returned.
  for (const ShopDeal& deal : m_cachedDeals)
    if (deal.PriceIapProductId == productId) return ToEngineShopDeal(deal, shared_from_this());
  throw Zr::KeyNotFoundException("Did not find deal with product id '" + productId + "'");
}

// Finds or creates the instance with the identifier as its guid, then overwrites its properties
// with those of the given item. An instance taken from the inventory therefore loses its cached
// values until the next inventory update, and Updated is not called.
IItemPtr ToEngineItem(const ImplementerType& type, const Shared::Models::Item& item,
                      IItemEntityDb& itemEntityDb, const std::string& identifier) {
  bool created = false;
  std::shared_ptr<ItemInstance> instance =
      itemEntityDb.GetOrCreateInstance(type, item.DefId, identifier, created);
  instance->m_properties.clear();
  if (item.Properties) instance->m_properties = *item.Properties;
  return instance;
}

// ---- catalogue text ----

SerializedCatalog ItemBlueprintSerialization::Parse(const std::string& text) {
  auto catalog = Zr::Json::FromText<SerializedCatalog>(text, Shared::PlainEncoding());
  if (!catalog) throw Zr::FormatException("The catalogue is empty");
  // Every interface named must exist before anything is changed.
  for (const auto& [group, entries] : *catalog)
    for (const SerializedItemCatalogEntry& entry : entries) {
      // Entries without a component list have no names to check; ItemBlueprintBuilder refuses them
      // later.
      if (!entry.Components) continue;
      for (const SerializedComponent& component : *entry.Components)
        if (!component.ImplementsType.empty() && !ItemComponentTypes::Find(component.ImplementsType))
          throw Zr::FormatException(
              fmt::format("Catalogue entry '{0}.{1}' of group {2}: '{3}' names no item component interface",
                          entry.ItemType, entry.Name, group, component.ImplementsType));
    }
  return std::move(*catalog);
}

bool ItemBlueprintSerialization::LoadFromString(ECS::IEntityDB* entityDb, const std::string& text,
                                                const Progress& onProgress) {
  if (!entityDb) {
    Zr::LogError("entityDb is null");
    return false;
  }
  // Parse runs before PopulateEntityDb is entered, so text that cannot be read leaves the current
  // blueprints in place.
  return PopulateEntityDb(entityDb, Parse(text), onProgress);
}

// Replaces all blueprints with those of the catalogue. Prototypes and instances made from the
// earlier ones are not removed here.
bool ItemBlueprintSerialization::PopulateEntityDb(ECS::IEntityDB* entityDb, const SerializedCatalog& catalog,
                                                  const Progress& onProgress) {
  if (!entityDb) {
    Zr::LogError("entityDb is null");
    return false;
  }
  // Has to precede the loop, since a reloaded catalogue uses the same keys again.
  entityDb->TryRemoveType<ItemBlueprint>();
  for (const auto& [group, entries] : catalog) {
    int counted = 0;
    for (const SerializedItemCatalogEntry& entry : entries) {
      // Counted before reporting, so a group of four entries reports 0.25, 0.5, 0.75 and 1. The
      // count restarts with each group, so progress reaches 1 once for every group that has
      // entries.
      ++counted;
      if (onProgress)
        onProgress(entry.Name, static_cast<float>(counted) / static_cast<float>(entries.size()));
      ItemBlueprintBuilder builder(entry);
      // Entity ids need to be unique only within their group, as the key combines both.
      entityDb->Create<ItemBlueprint>(ECS::EntityKey(entry.EntityId, group), {&builder});
    }
  }
  return true;
}

bool ItemBlueprintSerialization::LoadFromFile(ECS::IEntityDB* entityDb, const std::string& path,
                                              const Progress& onProgress) {
  // An empty path or a file that cannot be opened gives a warning and false, while unreadable
  // content throws from Parse. Callers have to allow for both.
  if (path.empty()) {
    Zr::LogWarning("path is null or empty");
    return false;
  }
  // Binary mode hands the bytes over unchanged, without line-end conversion.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Zr::LogWarning("File not found at : " + path);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return LoadFromString(entityDb, text.str(), onProgress);
}

bool ItemBlueprintSerialization::LoadFromTextAsset(ECS::IEntityDB* entityDb,
                                                   const std::shared_ptr<Zr::Engine::TextAsset>& textAsset,
                                                   const Progress& onProgress) {
  if (!textAsset) {
    Zr::LogError("TextAsset is null");
    return false;
  }
  return LoadFromString(entityDb, textAsset->Text(), onProgress);
}

// Writes the blueprints in the form that Parse reads. The map's key holds the group first and the
// item type second.
std::string ItemBlueprintSerialization::Serialize(const BlueprintMap& blueprints) {
  SerializedCatalog catalog;
  for (const auto& [key, list] : blueprints) {
    std::vector<SerializedItemCatalogEntry> entries;
    for (const auto& blueprint : list) {
      SerializedItemCatalogEntry entry;
      // The type is taken from the map key and not from the blueprint, so the list must be filed
      // under the right type.
      entry.ItemType = key.second;
      entry.Name = blueprint->Name;
      entry.ItemId = blueprint->ItemId();
      entry.Data = blueprint->Data;
      entry.EntityId = blueprint->GID().EntityId();
      entry.Components = std::make_shared<std::vector<SerializedComponent>>();
      for (const auto& [type, component] : blueprint->Components)
        entry.Components->push_back(
            {component->ImplementsType->Name, component->AssetGuid, component->ImplementsType->Name});
      entries.push_back(std::move(entry));
    }
    // The catalogue is keyed by group alone, so a group can hold only one item type here: keys (3,
    // "weapon") and (3, "skin") together throw.
    if (!catalog.emplace(key.first, std::move(entries)).second)
      throw Zr::ArgumentException(
          fmt::format("An item with the same key has already been added. Key: {0}", key.first));
  }
  // Uses the same encoding as Parse, so the text can be read back.
  return Zr::Json::ToText(catalog, Shared::PlainEncoding(), 2);
}

void ItemBlueprintSerialization::SaveToFile(const std::string& path, const BlueprintMap& blueprints) {
  if (path.empty()) {
    Zr::LogWarning("Trying to save entity data to an invalid filepath");
    return;
  }
  // The text is built before the file is opened, because opening truncates it: if Serialize
  // throws, the existing file keeps its content.
  const std::string text = Serialize(blueprints);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

}  // namespace ZibbleRaiders::Items::Client::Engine
