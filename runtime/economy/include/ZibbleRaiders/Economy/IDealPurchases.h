#pragma once
// The store's deal purchases as the match-end preparation uses them: one purchase at a time,
// its outcome announced to the subscribers. The store manager implements it.
#include <cstdint>
#include <memory>
#include <string>

#include "ZibbleRaiders/Economy/PurchaseEventData.h"
#include "Zr/Delegate.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Managers {

class IDealPurchases {
 public:
  using DealPurchaseSuccess = Zr::MulticastDelegate<void(const DealPurchaseEventData&)>;
  using DealPurchaseFailed = Zr::MulticastDelegate<void(std::int32_t code, const std::string& error)>;

  virtual ~IDealPurchases() = default;
  // A deal purchase (currency or real money) has been granted by the service.
  virtual DealPurchaseSuccess& OnDealPurchaseSuccess() = 0;
  // A currency deal purchase was refused.
  virtual DealPurchaseFailed& OnDealPurchaseFailed() = 0;
  // Buys a deal; the outcome arrives later through the lists, on the main thread.
  virtual void PurchaseDeal(const std::shared_ptr<Items::Client::Engine::IShopDeal>& deal,
                            std::uint16_t count, const std::string& priceName, bool useSubstitutePrice) = 0;

  static void Reflect(Zr::ClassBuilder<IDealPurchases>& c) {
    c.Name("ZibbleRaiders.Managers.IDealPurchases").Interface();
  }
};

}  // namespace ZibbleRaiders::Managers
