#pragma once
// The item database: the catalogue loaded into the entity store as blueprints, prototypes with
// their component assets loaded on demand, item instances, and the client's copies of the items
// service state (inventory, next drop times, deals, game data). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemEntities.h"
#include "ZibbleRaiders/Items/Client/Engine/Sequence.h"
#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Reflection.h"

namespace Zr::Engine {
class TextAsset;
}

namespace ZibbleRaiders::Items::Client::Engine {

using Shared::Models::ClientItem;
using Shared::Models::DateTime;
using Shared::Models::ShopDeal;
using Shared::ResponseBodies::GetGameDataResponseBody;

// Loads a component settings asset by its GUID and waits until it is loaded (main thread).
class IItemAssetLoader {
 public:
  virtual ~IItemAssetLoader() = default;
  // The settings object; null when nothing could be loaded.
  virtual Zr::ObjectPtr LoadSettingsAsset(const std::string& guid) = 0;
  static void Reflect(Zr::ClassBuilder<IItemAssetLoader>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IItemAssetLoader").Interface();
  }
};

class IItemEntityDb {
 public:
  virtual ~IItemEntityDb() = default;

  template <class T>
  std::shared_ptr<ItemInstance> GetInventoryItemWithGuid(const std::string& itemGuid,
                                                         const std::optional<std::string>& itemType = {}) {
    return GetInventoryItemWithGuid(ImplementerType::Of<T>(), itemGuid, itemType);
  }
  template <class T>
  std::shared_ptr<ItemInstance> GetInventoryItem(const std::string& itemId) {
    return GetInventoryItem(ImplementerType::Of<T>(), itemId);
  }
  template <class T>
  bool TryGetInventoryItem(const std::string& itemId, IItemPtr& item) {
    return TryGetInventoryItem(ImplementerType::Of<T>(), itemId, item);
  }
  template <class T>
  Sequence<std::shared_ptr<ItemInstance>> GetInventoryItems(std::vector<std::string> itemTypes = {}) {
    return GetInventoryItems(ImplementerType::Of<T>(), std::move(itemTypes));
  }
  template <class T>
  std::shared_ptr<ItemPrototype> GetOrCreatePrototype(const std::string& itemId, bool& wasCreated) {
    return GetOrCreatePrototype(ImplementerType::Of<T>(), itemId, wasCreated);
  }
  template <class T>
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const ClientItem& cachedData, bool& wasCreated) {
    return GetOrCreateInstance(ImplementerType::Of<T>(), cachedData, wasCreated);
  }
  template <class T>
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const std::string& itemId,
                                                    const std::optional<std::string>& itemGuid,
                                                    bool& wasCreated) {
    return GetOrCreateInstance(ImplementerType::Of<T>(), itemId, itemGuid, wasCreated);
  }

  virtual std::shared_ptr<ItemInstance> GetInventoryItemWithGuid(
      const ImplementerType& type, const std::string& itemGuid,
      const std::optional<std::string>& itemType) = 0;
  virtual std::shared_ptr<ItemInstance> GetInventoryItem(const ImplementerType& type,
                                                         const std::string& itemId) = 0;
  virtual bool TryGetInventoryItem(const ImplementerType& type, const std::string& itemId,
                                   IItemPtr& item) = 0;
  virtual Sequence<std::shared_ptr<ItemInstance>> GetInventoryItems(const ImplementerType& type,
                                                                    std::vector<std::string> itemTypes) = 0;
  virtual bool TryGetNextDropTime(const std::string& dropName, DateTime& nextDropTime) const = 0;
  virtual std::shared_ptr<ItemBlueprint> GetItemBlueprint(const std::string& itemId) = 0;
  virtual std::shared_ptr<ItemPrototype> GetOrCreatePrototype(const ImplementerType& type,
                                                              const std::string& itemId,
                                                              bool& wasCreated) = 0;
  virtual std::shared_ptr<ItemPrototype> GetOrCreatePrototype(const ImplementerType& type,
                                                              const std::shared_ptr<ItemBlueprint>& blueprint,
                                                              bool& wasCreated) = 0;
  virtual std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                            const ClientItem& cachedData,
                                                            bool& wasCreated) = 0;
  virtual std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                            const std::string& itemId,
                                                            const std::optional<std::string>& itemGuid,
                                                            bool& wasCreated) = 0;
  virtual std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                            const std::shared_ptr<ItemBlueprint>& blueprint,
                                                            const std::optional<std::string>& itemGuid,
                                                            bool& wasCreated,
                                                            const ClientItem* cachedData) = 0;
  virtual std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                            const std::shared_ptr<ItemPrototype>& prototype,
                                                            const std::optional<std::string>& itemGuid,
                                                            bool& wasCreated,
                                                            const ClientItem* cachedData) = 0;
  // A new, unkeyed instance of the prototype (GetItem of the engine item service).
  virtual std::shared_ptr<ItemInstance> Instantiate(const ImplementerType& type,
                                                    const std::shared_ptr<ItemPrototype>& prototype) = 0;
  virtual bool CachesAreLocked() const = 0;
  virtual void LockCaches() = 0;

  static void Reflect(Zr::ClassBuilder<IItemEntityDb>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IItemEntityDb").Interface();
  }
};

class IItemCache {
 public:
  virtual ~IItemCache() = default;
  virtual bool InventoryCacheInitialized() const = 0;
  virtual void SetInventoryCacheInitialized(bool value) = 0;
  // ArgumentNullException naming "items" for an absent list (the cache is empty afterwards).
  virtual void UpdateInventoryCache(const std::vector<ClientItem>* items) = 0;
  virtual void UpdateNextDropTimesCache(const std::map<std::string, DateTime>* nextDropTimes) = 0;
  static void Reflect(Zr::ClassBuilder<IItemCache>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IItemCache").Interface();
  }
};

class IDealsCache {
 public:
  virtual ~IDealsCache() = default;
  virtual bool DealsCacheInitialized() const = 0;
  virtual void SetDealsCacheInitialized(bool value) = 0;
  virtual void UpdateDealsCache(const std::vector<ShopDeal>* deals) = 0;
  // Every cached deal as a new view, in the service's order; fails at the first step while the
  // cache is not set.
  virtual Sequence<std::shared_ptr<IShopDeal>> GetDeals() = 0;
  virtual std::shared_ptr<IShopDeal> GetDeal(const std::string& deal) = 0;
  virtual bool TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) = 0;
  virtual std::shared_ptr<IShopDeal> GetDealWithProductId(const std::string& productId) = 0;
  static void Reflect(Zr::ClassBuilder<IDealsCache>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IDealsCache").Interface();
  }
};

class IGameDataCache {
 public:
  virtual ~IGameDataCache() = default;
  virtual bool GameDataCacheInitialized() const = 0;
  virtual void SetGameDataCacheInitialized(bool value) = 0;
  virtual void UpdateGameDataCache(std::shared_ptr<GetGameDataResponseBody> gamedata) = 0;
  virtual std::shared_ptr<GetGameDataResponseBody> GetGameData() const = 0;
  static void Reflect(Zr::ClassBuilder<IGameDataCache>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IGameDataCache").Interface();
  }
};

class ItemEntityDb final : public IItemEntityDb,
                           public IItemCache,
                           public IDealsCache,
                           public IGameDataCache,
                           public std::enable_shared_from_this<ItemEntityDb> {
 public:
  // ArgumentNullException naming "entityDB" unless the store is an EntityDB; "assetLoader"
  // without a loader.
  ItemEntityDb(std::shared_ptr<ECS::IEntityDB> entityDB, std::shared_ptr<IItemAssetLoader> assetLoader);

  // Loads the catalogue text into the store (the result is not looked at).
  void Initialize(const std::string& serializedItems);
  ECS::IEntityDB& EntityDB() const noexcept { return *m_entityDB; }

  using IItemEntityDb::GetInventoryItem;
  using IItemEntityDb::GetInventoryItems;
  using IItemEntityDb::GetInventoryItemWithGuid;
  using IItemEntityDb::GetOrCreateInstance;
  using IItemEntityDb::GetOrCreatePrototype;
  using IItemEntityDb::TryGetInventoryItem;

  // IItemEntityDb
  std::shared_ptr<ItemInstance> GetInventoryItemWithGuid(const ImplementerType& type,
                                                         const std::string& itemGuid,
                                                         const std::optional<std::string>& itemType) override;
  std::shared_ptr<ItemInstance> GetInventoryItem(const ImplementerType& type,
                                                 const std::string& itemId) override;
  bool TryGetInventoryItem(const ImplementerType& type, const std::string& itemId, IItemPtr& item) override;
  Sequence<std::shared_ptr<ItemInstance>> GetInventoryItems(const ImplementerType& type,
                                                            std::vector<std::string> itemTypes) override;
  bool TryGetNextDropTime(const std::string& dropName, DateTime& nextDropTime) const override;
  std::shared_ptr<ItemBlueprint> GetItemBlueprint(const std::string& itemId) override;
  std::shared_ptr<ItemPrototype> GetOrCreatePrototype(const ImplementerType& type, const std::string& itemId,
                                                      bool& wasCreated) override;
  std::shared_ptr<ItemPrototype> GetOrCreatePrototype(const ImplementerType& type,
                                                      const std::shared_ptr<ItemBlueprint>& blueprint,
                                                      bool& wasCreated) override;
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type, const ClientItem& cachedData,
                                                    bool& wasCreated) override;
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type, const std::string& itemId,
                                                    const std::optional<std::string>& itemGuid,
                                                    bool& wasCreated) override;
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                    const std::shared_ptr<ItemBlueprint>& blueprint,
                                                    const std::optional<std::string>& itemGuid,
                                                    bool& wasCreated, const ClientItem* cachedData) override;
  std::shared_ptr<ItemInstance> GetOrCreateInstance(const ImplementerType& type,
                                                    const std::shared_ptr<ItemPrototype>& prototype,
                                                    const std::optional<std::string>& itemGuid,
                                                    bool& wasCreated, const ClientItem* cachedData) override;
  std::shared_ptr<ItemInstance> Instantiate(const ImplementerType& type,
                                            const std::shared_ptr<ItemPrototype>& prototype) override;
  bool CachesAreLocked() const override { return m_lockCaches; }
  void LockCaches() override { m_lockCaches = true; }

  // IItemCache
  bool InventoryCacheInitialized() const override { return m_inventoryCacheInitialized; }
  void SetInventoryCacheInitialized(bool value) override { m_inventoryCacheInitialized = value; }
  void UpdateInventoryCache(const std::vector<ClientItem>* items) override;
  void UpdateNextDropTimesCache(const std::map<std::string, DateTime>* nextDropTimes) override;

  // IDealsCache
  bool DealsCacheInitialized() const override { return m_dealsCacheInitialized; }
  void SetDealsCacheInitialized(bool value) override { m_dealsCacheInitialized = value; }
  void UpdateDealsCache(const std::vector<ShopDeal>* deals) override;
  Sequence<std::shared_ptr<IShopDeal>> GetDeals() override;
  std::shared_ptr<IShopDeal> GetDeal(const std::string& deal) override;
  bool TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) override;
  std::shared_ptr<IShopDeal> GetDealWithProductId(const std::string& productId) override;

  // IGameDataCache
  bool GameDataCacheInitialized() const override { return m_gameDataCacheInitialized; }
  void SetGameDataCacheInitialized(bool value) override { m_gameDataCacheInitialized = value; }
  void UpdateGameDataCache(std::shared_ptr<GetGameDataResponseBody> gamedata) override;
  std::shared_ptr<GetGameDataResponseBody> GetGameData() const override;

  static void Reflect(Zr::ClassBuilder<ItemEntityDb>& c);

 private:
  void LoadComponents(const ImplementerType& type, const ItemBlueprint& blueprint,
                      ECS::ComponentMap<IItemPrototypeComponent>& components);
  static void AddInstanceComponents(const ImplementerType& type, ItemInstance& instance,
                                    const ItemPrototype& prototype);
  // Copies the inventory entry's properties into the instance (none: nothing changes); true when
  // a value was new or changed.
  bool UpdateEntityData(ItemInstance& instance, const ClientItem* entry) const;
  const ClientItem* FindCachedEntry(const std::optional<std::string>& itemGuid) const;
  const ShopDeal* FindDeal(const std::string& id) const;

  bool m_inventoryCacheInitialized = false;
  bool m_dealsCacheInitialized = false;
  bool m_gameDataCacheInitialized = false;
  std::shared_ptr<ECS::IEntityDB> m_entityDB;
  std::shared_ptr<IItemAssetLoader> m_assetLoader;
  std::vector<ClientItem> m_cachedInventory;
  std::uint64_t m_inventoryVersion = 0;  // moves on with every change, so walks notice them
  std::map<std::string, DateTime> m_nextDropTimes;
  std::shared_ptr<GetGameDataResponseBody> m_cachedGamedDataResponse;
  std::vector<ShopDeal> m_cachedDeals;
  bool m_lockCaches = false;
};

// An item as an instance at a made-up key, with the item's properties (deal views).
IItemPtr ToEngineItem(const ImplementerType& type, const Shared::Models::Item& item,
                      IItemEntityDb& itemEntityDb, const std::string& identifier);

// Reading and writing the catalogue text "items".
class ItemBlueprintSerialization {
 public:
  using Progress = std::function<void(const std::string& name, float fraction)>;
  // Keyed by (group id, item type).
  using BlueprintMap =
      std::map<std::pair<std::int32_t, std::string>, std::vector<std::shared_ptr<ItemBlueprint>>>;

  // Null store: logs "entityDb is null" and answers false. A malformed catalogue raises its
  // error and leaves the store untouched; a bad entry raises its error and ends the load.
  static bool LoadFromString(ECS::IEntityDB* entityDb, const std::string& text,
                             const Progress& onProgress = {});
  static bool LoadFromFile(ECS::IEntityDB* entityDb, const std::string& path,
                           const Progress& onProgress = {});
  // No resource: logs "TextAsset is null" and answers false.
  static bool LoadFromTextAsset(ECS::IEntityDB* entityDb,
                                const std::shared_ptr<Zr::Engine::TextAsset>& textAsset,
                                const Progress& onProgress = {});
  static bool PopulateEntityDb(ECS::IEntityDB* entityDb, const SerializedCatalog& catalog,
                               const Progress& onProgress = {});
  // The catalogue text (indented JSON) of the blueprints.
  static std::string Serialize(const BlueprintMap& blueprints);
  static void SaveToFile(const std::string& path, const BlueprintMap& blueprints);
  // The catalogue text read into its records.
  static SerializedCatalog Parse(const std::string& text);
};

}  // namespace ZibbleRaiders::Items::Client::Engine
