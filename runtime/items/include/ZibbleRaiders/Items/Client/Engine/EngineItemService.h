#pragma once
// The item service the game talks to: drives the HTTP client, keeps the item caches, and hands
// every result to the main thread through the dispatcher.
#include <memory>
#include <string>

#include <Kelvora/Engine/ECS/EntityDB.hpp>

#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemEntityDb.h"
#include "ZibbleRaiders/Items/Client/ItemsServiceClient.h"
#include "Zr/Services/Http.h"

namespace Zr::Engine {
class AssetDatabase;
}

namespace ZibbleRaiders::Items::Client::Engine {

using Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher;

class EngineItemService final : public IEngineItemService, public Abstractions::IItemService {
 public:
  // Every argument is required: ArgumentNullException naming the first one missing.
  EngineItemService(std::shared_ptr<ItemsServiceClient> itemService,
                    std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                    std::shared_ptr<IItemEntityDb> itemEntityDb, std::shared_ptr<IItemCache> itemCache,
                    std::shared_ptr<IGameDataCache> gamedataCache, std::shared_ptr<IDealsCache> dealsCache,
                    std::shared_ptr<ECS::IEntityDB> entityDB);
  ~EngineItemService() override;

  // Stores the token delegate and hands it to the HTTP client (ArgumentNullException naming
  // "getAccessToken" when empty).
  void Initialize(Abstractions::GetAccessToken getAccessToken);

  // IEngineItemService
  void SubscribeInventoryUpdated(const InventoryChangedHandler& handler) override {
    m_engineInventoryUpdated += handler;
  }
  void UnsubscribeInventoryUpdated(const InventoryChangedHandler& handler) override {
    m_engineInventoryUpdated -= handler;
  }
  void SubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) override {
    m_dealsUpdated += handler;
  }
  void UnsubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) override {
    m_dealsUpdated -= handler;
  }
  void Initialize(Success success, Failure failure) override;
  void Clear() override;
  void UpdateInventory(Success success, Failure failure) override;
  using IEngineItemService::GetInventory;
  using IEngineItemService::GetInventoryItem;
  using IEngineItemService::GetInventoryItemWithGuid;
  using IEngineItemService::GetItem;
  using IEngineItemService::TryGetInventoryItem;
  IItemPtr GetItem(const ImplementerType& type, const std::string& itemId) override;
  IItemPtr GetInventoryItemWithGuid(const ImplementerType& type, const std::string& itemGuid) override;
  IItemPtr GetInventoryItem(const ImplementerType& type, const std::string& itemId) override;
  bool TryGetInventoryItem(const ImplementerType& type, const std::string& itemId, IItemPtr& item) override;
  bool TryGetNextDropTime(const std::string& dropName, Shared::Models::DateTime& nextDropTime) override;
  Sequence<IItemPtr> GetInventory(const ImplementerType& type, std::vector<std::string> itemTypes) override;
  Sequence<std::shared_ptr<IShopDeal>> GetDeals() override;
  std::shared_ptr<Shared::ResponseBodies::GetGameDataResponseBody> GetGameData() override;
  std::shared_ptr<IShopDeal> GetDeal(const std::string& deal) override;
  bool TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) override;
  std::shared_ptr<IShopDeal> GetDealWithProductId(const std::string& productId) override;
  void PurchaseDeal(const std::shared_ptr<IShopDeal>& deal, std::uint16_t numberOfTimes,
                    const std::string& priceName, bool useSubstitutePrice,
                    std::shared_ptr<Shared::Models::IapReceipt> receipt,
                    Abstractions::PurchaseDealSuccess onSuccess, Failure onFailure) override;
  void ClaimMatchRewardBonus(Success success, Failure failure) override;

  // IItemService: the client's requests with main-thread delivery, no cache writes.
  void SubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) override {
    m_inventoryUpdated += handler;
  }
  void UnsubscribeInventoryUpdated(const Abstractions::InventoryUpdatedHandler& handler) override {
    m_inventoryUpdated -= handler;
  }
  std::uint32_t UserId() const override { return m_userId; }
  void SetUserId(std::uint32_t userId) override { m_userId = userId; }
  // Not offered here: the engine form is ClaimMatchRewardBonus (NotSupportedException).
  void ClaimBonusMatchReward(Abstractions::ClaimBonusRewardSuccess onSuccess, Failure onFailure) override;
  void GetInventory(Abstractions::GetInventorySuccess onSuccess, Failure onFailure) override;
  void GetGameData(Abstractions::GetGameDataSuccess onSuccess, Failure onFailure) override;
  void GetDeals(Abstractions::GetDealsSuccess onSuccess, Failure onFailure) override;
  void PurchaseDeal(std::shared_ptr<Shared::Models::ShopDeal> deal, std::uint16_t numberOfTimes,
                    std::string priceName, bool useSubstitutePrice,
                    std::shared_ptr<Shared::Models::IapReceipt> receipt,
                    Abstractions::PurchaseDealSuccess onSuccess, Failure onFailure) override;
  std::shared_ptr<Shared::Models::ShopDeal> GetDealFromIapProductId(const std::string& productId) override;
  void Dispose() override;

  static void Reflect(Zr::ClassBuilder<EngineItemService>& c);

 private:
  // Hands an action to the main thread (the next emptying of the dispatcher's queue); it holds
  // the dispatcher, never this service.
  using Post = std::function<void(std::function<void()>)>;
  Post Poster() const;
  // The caller's callback, called on the main thread (nothing when it is empty).
  template <class R>
  std::function<void(const R&)> Relayed(std::function<void(const R&)> onSuccess) const {
    return [post = Poster(), onSuccess = std::move(onSuccess)](const R& result) {
      post([onSuccess, result] {
        if (onSuccess) onSuccess(result);
      });
    };
  }
  Failure RelayedFailure(Failure onFailure) const;
  void CheckInventory() const;
  void CheckDeals() const;

  std::shared_ptr<ItemsServiceClient> m_itemService;
  std::shared_ptr<IMainThreadDispatcher> m_mainThreadDispatcher;
  std::shared_ptr<IItemEntityDb> m_itemEntityDb;
  std::shared_ptr<IItemCache> m_itemCache;
  std::shared_ptr<IDealsCache> m_dealsCache;
  std::shared_ptr<IGameDataCache> m_gameDataCache;
  std::shared_ptr<ECS::IEntityDB> m_entityDB;
  Abstractions::GetAccessToken m_getAccessToken;
  std::uint32_t m_userId = 0;
  Zr::MulticastDelegate<void(const std::shared_ptr<Shared::Models::Inventory>&)> m_inventoryUpdated;
  Zr::MulticastDelegate<void()> m_dealsUpdated;
  Zr::MulticastDelegate<void()> m_engineInventoryUpdated;
  // Completions hold this weakly: a service that is gone still answers its callers.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  Abstractions::InventoryUpdatedHandler m_clientInventoryUpdated;
  Abstractions::DealsUpdatedHandler m_clientDealsUpdated;
};

// Where the four presentation settings assets are found.
struct PresentationSettingsAddresses {
  std::string Rarities = "items/settings/RaritySettings";
  std::string ItemTypes = "items/settings/ItemTypeSettings";
  std::string TeamColors = "items/settings/TeamColorSettings";
  std::string Deals = "items/settings/DealConfig";
};

// Registration and start-up of the items client.
class Extension {
 public:
  // Registers, as single instances: EngineItemService (built by the container),
  // ItemsServiceClient over one HTTP client with the base address `address` (absolute; on
  // `transport`, or a libcurl worker when none is given), IItemService and IEngineItemService
  // (both the EngineItemService), ItemEntityDb, IItemEntityDb, IItemCache, IDealsCache and
  // IGameDataCache (all the ItemEntityDb), and IItemAssetLoader over `assets` (component assets
  // by GUID, with the bundle "items/components" registered on first use). The host registers
  // IMainThreadDispatcher and IEntityDB.
  static void AddEngineItems(
      Kelvora::DependencyInjection::Abstractions::IServiceCollection& serviceCollection,
      const std::string& address, Zr::Engine::AssetDatabase& assets,
      std::shared_ptr<Zr::Services::IHttpTransport> transport = {});
  // Loads the catalogue text and hands the token delegate to the service; sends no request.
  static void UseEngineItems(Kelvora::DependencyInjection::Abstractions::IServiceProvider& serviceProvider,
                             const std::string& serializedItems, Abstractions::GetAccessToken getAccessToken);
  // Loads the catalogue and fills and locks the caches from local data (absent: empty).
  static void UseEngineItemsOffline(
      Kelvora::DependencyInjection::Abstractions::IServiceProvider& serviceProvider,
      const std::string& serializedItems, const std::vector<ClientItem>* inventory,
      const std::vector<ShopDeal>* deals, std::shared_ptr<GetGameDataResponseBody> gamedata);
  // Registers IRaritySettings, IItemTypeSettings, ITeamColors and IDealConfig as singletons that
  // load their settings asset from `assets` when first resolved.
  static void AddPresentationSettings(
      Kelvora::DependencyInjection::Abstractions::IServiceCollection& serviceCollection,
      Zr::Engine::AssetDatabase& assets, const PresentationSettingsAddresses& addresses = {});
};

// The component-asset loader over the engine's asset database. On first use it registers every
// entry of the bundle text at `bundleAddress` ({"<guid>": {"type": ..., "fields": ...}}) as an
// in-memory asset under its GUID, then loads by GUID and waits.
class AssetDatabaseItemAssetLoader final : public IItemAssetLoader {
 public:
  AssetDatabaseItemAssetLoader(Zr::Engine::AssetDatabase& assets, std::string bundleAddress);
  Zr::ObjectPtr LoadSettingsAsset(const std::string& guid) override;

 private:
  void RegisterBundle();
  Zr::Engine::AssetDatabase& m_assets;
  std::string m_bundleAddress;
  bool m_bundleRegistered = false;
};

}  // namespace ZibbleRaiders::Items::Client::Engine
