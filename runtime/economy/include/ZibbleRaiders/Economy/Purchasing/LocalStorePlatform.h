#pragma once
// The in-app purchase service of a desktop: the local store (tools/services/store) over HTTP.
// Payments are bound to the signed-in account, whose receipt the items service checks.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ZibbleRaiders/Economy/Purchasing/PurchasingPlatform.h"

namespace Zr::Services {
class HttpClient;
}

namespace ZibbleRaiders::Managers {

class LocalStorePlatform final : public IPurchasingPlatform,
                                 public std::enable_shared_from_this<LocalStorePlatform> {
 public:
  // `accountId`: the signed-in account's id as text, read when a payment starts.
  LocalStorePlatform(std::shared_ptr<Zr::Services::HttpClient> http, std::function<std::string()> accountId);

  void Initialize(const std::vector<std::string>& productIds,
                  std::weak_ptr<IStoreListener> listener) override;
  bool TryGetProduct(const std::string& productId, PlatformProduct& product) const override;
  void InitiatePurchase(const std::string& productId) override;
  void ConfirmPendingPurchase(const PlatformProduct& product) override;

 private:
  void DeliverPending();
  void Fail(const std::string& productId, PurchaseFailureReason reason, const std::string& message);

  std::shared_ptr<Zr::Services::HttpClient> m_http;
  std::function<std::string()> m_accountId;
  std::weak_ptr<IStoreListener> m_listener;
  std::map<std::string, PlatformProduct> m_products;
  bool m_initialized = false;
  bool m_purchasing = false;
};

}  // namespace ZibbleRaiders::Managers
