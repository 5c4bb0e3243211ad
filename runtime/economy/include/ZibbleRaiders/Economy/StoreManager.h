#pragma once
// The single entry point for buying a deal. Currency deals go to the item service; real-money
// deals need the platform's in-app purchase service, which this client does not have yet, so
// they fail at once with PurchasingUnavailable. Every outcome reaches the subscriber lists and
// telemetry. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "ZibbleRaiders/Economy/IDealPurchases.h"
#include "Zr/Delegate.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::Managers {

class AnalyticsManager;

// The platform purchase service's reasons, sent by name.
enum class PurchaseFailureReason : std::int32_t {
  PurchasingUnavailable = 0,
  ExistingPurchasePending = 1,
  ProductUnavailable = 2,
  SignatureInvalid = 3,
  UserCancelled = 4,
  PaymentDeclined = 5,
  DuplicateTransaction = 6,
  Unknown = 7,
};

class StoreManager final : public IDealPurchases, public std::enable_shared_from_this<StoreManager> {
 public:
  using IapPurchaseSuccess = Zr::MulticastDelegate<void(const IapPurchaseEventData&)>;
  using IapPurchaseFailed = Zr::MulticastDelegate<void(PurchaseFailureReason, const std::string&)>;

  // `analytics` may be null (tests that send no telemetry).
  StoreManager(std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
               std::shared_ptr<AnalyticsManager> analytics);

  IapPurchaseSuccess& OnIapPurchaseSuccess() { return m_iapSuccess; }
  IapPurchaseFailed& OnIapPurchaseFailed() { return m_iapFailed; }
  DealPurchaseSuccess& OnDealPurchaseSuccess() override { return m_dealSuccess; }
  DealPurchaseFailed& OnDealPurchaseFailed() override { return m_dealFailed; }

  // The platform store is not there: nothing to start, and real-money offers stay hidden.
  bool Initialized() const noexcept { return false; }
  void PurchaseDeal(const std::shared_ptr<Items::Client::Engine::IShopDeal>& deal, std::uint16_t count,
                    const std::string& priceName, bool useSubstitutePrice) override;
  // The price items of the purchase as a compact JSON array of {"DefId", "Properties",
  // "IsExpReward"}; "{}" when the deal has no such price list.
  std::string GetSerializedPriceItems(const Items::Client::Engine::IShopDeal& deal,
                                      const std::string& priceName, bool useSubstitutePrice) const;

  static void Reflect(Zr::ClassBuilder<StoreManager>& c);

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<AnalyticsManager> m_analytics;
  IapPurchaseSuccess m_iapSuccess;
  IapPurchaseFailed m_iapFailed;
  DealPurchaseSuccess m_dealSuccess;
  DealPurchaseFailed m_dealFailed;
};

}  // namespace ZibbleRaiders::Managers
