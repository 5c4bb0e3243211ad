#pragma once
// The single entry point for buying a deal. Currency deals go to the item service; real-money
// deals go to the platform's in-app purchase service first, and its completed payment is granted
// by the item service from the store's receipt. A payment stays pending at the platform until the
// grant succeeded, so that none is lost. Every outcome reaches the subscriber lists and
// telemetry. Main thread.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "ZibbleRaiders/Economy/IDealPurchases.h"
#include "ZibbleRaiders/Economy/Purchasing/PurchasingPlatform.h"
#include "Zr/Delegate.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::Managers {

class AnalyticsManager;

class StoreManager final : public IDealPurchases,
                           public IStoreListener,
                           public std::enable_shared_from_this<StoreManager> {
 public:
  using IapPurchaseSuccess = Zr::MulticastDelegate<void(const IapPurchaseEventData&)>;
  using IapPurchaseFailed = Zr::MulticastDelegate<void(PurchaseFailureReason, const std::string&)>;

  // `analytics` may be null (tests that send no telemetry); without a `platform` real-money deals
  // fail with PurchasingUnavailable.
  StoreManager(std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
               std::shared_ptr<AnalyticsManager> analytics,
               std::shared_ptr<IPurchasingPlatform> platform = nullptr);

  IapPurchaseSuccess& OnIapPurchaseSuccess() { return m_iapSuccess; }
  IapPurchaseFailed& OnIapPurchaseFailed() { return m_iapFailed; }
  DealPurchaseSuccess& OnDealPurchaseSuccess() override { return m_dealSuccess; }
  DealPurchaseFailed& OnDealPurchaseFailed() override { return m_dealFailed; }

  // The platform store is ready; real-money offers are shown only then.
  bool Initialized() const noexcept { return m_controllerReady; }
  // False only after the platform store failed to start.
  bool IsPurchasingAvailable() const noexcept { return m_storeStatus.empty(); }
  const std::string& StoreStatus() const noexcept { return m_storeStatus; }
  // Registers the real-money products of the item service's deals and starts the platform store.
  void InitializeEnginePurchasing();
  bool TryGetIapPriceString(const std::string& productId, std::string& price) const;
  bool TryGetIapPriceString(const Items::Client::Engine::IShopDeal& deal, std::string& price) const;
  void InitiatePurchase(const std::string& productId);
  void PurchaseDeal(const std::shared_ptr<Items::Client::Engine::IShopDeal>& deal, std::uint16_t count,
                    const std::string& priceName, bool useSubstitutePrice) override;
  // The price items of the purchase as a compact JSON array of {"DefId", "Properties",
  // "IsExpReward"}; "{}" when the deal has no such price list.
  std::string GetSerializedPriceItems(const Items::Client::Engine::IShopDeal& deal,
                                      const std::string& priceName, bool useSubstitutePrice) const;

  // The platform's listener.
  void OnInitialized() override;
  void OnInitializeFailed(InitializationFailureReason reason,
                          const std::optional<std::string>& message) override;
  void ProcessPurchase(const PlatformProduct& product) override;
  void OnPurchaseFailed(const PlatformProduct& product, const PurchaseFailureDescription& failure) override;

  static void Reflect(Zr::ClassBuilder<StoreManager>& c);

 private:
  IapPurchaseEventData IapEventData(const PlatformProduct& product, const std::string& dealId) const;
  void Confirm(const PlatformProduct& product);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<AnalyticsManager> m_analytics;
  std::shared_ptr<IPurchasingPlatform> m_platform;
  bool m_controllerReady = false;
  std::string m_storeStatus;
  // Payments whose grant is being asked for: a redelivery meanwhile is not granted twice.
  std::set<std::string> m_granting;
  IapPurchaseSuccess m_iapSuccess;
  IapPurchaseFailed m_iapFailed;
  DealPurchaseSuccess m_dealSuccess;
  DealPurchaseFailed m_dealFailed;
};

}  // namespace ZibbleRaiders::Managers
