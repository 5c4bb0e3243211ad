/*
 * Sells shop deals by two routes and reports the outcome through events and analytics. A deal with
 * a product id goes to the purchasing platform, and the resulting payment comes in through
 * ProcessPurchase, which has the item service grant the deal against the receipt before the
 * payment is confirmed. Other deals go straight to the item service. InitializeEnginePurchasing
 * has to be answered by OnInitialized before prices can be read or a platform purchase started.
 * Answers arrive in callbacks that hold the manager weakly, so they do nothing once it is gone.
 */
#include "ZibbleRaiders/Economy/StoreManager.h"

#include <fmt/format.h>

#include "PlatformWire.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Managers {

using Items::Client::Engine::IItemPtr;
using Items::Client::Engine::IShopDeal;
using Items::Shared::Models::IapReceipt;

namespace {

GainedItem ToGained(const Items::Shared::Models::Item& item) {
  return {item.DefId, item.Properties, item.IsExpReward()};
}

// The properties go into a new map owned by the result, so the gained item does not refer back
// into the item it was made from.
GainedItem ToGained(const IItemPtr& item) {
  return {item->ItemId(), std::make_shared<Items::Shared::Models::PropertyMap>(item->Properties()),
          item->IsExpReward()};
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not matched again. The searched text must not be empty, since an empty one matches at every
// position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The "Detail" of a JSON error body, else the text itself.
std::string FailureMessage(const std::string& text) {
  // Text that does not begin with a brace is taken as a plain message and skips the parser.
  if (text.empty() || text.front() != '{') return text;
  try {
    const auto problem = Zr::Json::FromText<Wire::ErrorDetail>(text, Wire::Encoding());
    return problem && problem->Detail ? *problem->Detail : text;
  } catch (const Zr::Exception&) {
    return text;
  }
}

}  // namespace

// The item service is required; analytics and platform may be null, and their uses below test for
// that. The constructor registered in Reflect takes just the first two, so a manager built that
// way gets no platform from it.
StoreManager::StoreManager(std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
                           std::shared_ptr<AnalyticsManager> analytics,
                           std::shared_ptr<IPurchasingPlatform> platform)
    : m_itemService(std::move(itemService)),
      m_analytics(std::move(analytics)),
      m_platform(std::move(platform)) {
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
}

// Returns the price as JSON text for events and analytics; nothing is charged here. The substitute
// price is worked out from the deal's id, the regular one is read from the deal itself, and a deal
// without items under that price name gives "{}".
std::string StoreManager::GetSerializedPriceItems(const IShopDeal& deal, const std::string& priceName,
                                                  bool useSubstitutePrice) const {
  std::vector<IItemPtr> items;
  if (useSubstitutePrice) {
    items = Extensions::GetPriceForDealUsingSubstitutePrice(*m_itemService, deal.Id(), priceName);
  } else {
    Items::Client::Engine::Sequence<IItemPtr> prices;
    if (!deal.TryGetPriceItems<Items::ItemImplementers::ItemImplementer>(priceName, false, prices))
      return "{}";
    items = prices.ToVector();
  }
  std::vector<GainedItem> price;
  for (const IItemPtr& item : items) price.push_back(ToGained(item));
  return Zr::Json::ToText(price);
}

void StoreManager::InitializeEnginePurchasing() {
  std::vector<std::string> products;
  try {
    for (const auto& deal : m_itemService->GetDeals().ToVector()) {
      std::string productId;
      if (deal && deal->TryGetIapProductId(productId) && !productId.empty()) products.push_back(productId);
    }
  } catch (const Zr::Exception& e) {
    Zr::LogWarning("The store's products could not be read: " + e.Message());
  }
  // Without a platform the manager reports the failure to itself, so log, analytics and status
  // come out the same as for a failure the platform reports.
  if (!m_platform) {
    OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable, std::nullopt);
    return;
  }
  // The platform receives a weak pointer, which requires that this manager is already owned by a
  // shared_ptr; otherwise the pointer would be empty.
  m_platform->Initialize(products, weak_from_this());
}

// Opens the gate that TryGetIapPriceString and InitiatePurchase test, and clears the status an
// earlier failed attempt may have left.
void StoreManager::OnInitialized() {
  m_controllerReady = true;
  m_storeStatus.clear();
}

void StoreManager::OnInitializeFailed(InitializationFailureReason reason,
                                      const std::optional<std::string>& message) {
  std::string text = std::string("IStoreListener.OnInitializeFailed: ") + ToString(reason);
  if (message) text += ". Message: " + *message;
  CrashCloud::CrashCloudCrashReporter::Log(text);
  if (m_analytics)
    m_analytics->ClientError("Store Init", static_cast<std::int32_t>(reason),
                             message ? *message : std::string(ToString(reason)));
  // The status keeps just the reason's name; the detailed message goes to the crash log and
  // analytics.
  m_storeStatus = ToString(reason);
}

// The price is cleared first, so a false result leaves it empty. The error text separates a store
// that is not ready from a product the platform does not know.
bool StoreManager::TryGetIapPriceString(const std::string& productId, std::string& price) const {
  price.clear();
  PlatformProduct product;
  if (m_controllerReady && m_platform && m_platform->TryGetProduct(productId, product)) {
    price = product.LocalizedPriceString;
    return true;
  }
  const std::string error =
      m_controllerReady
          ? "Could not get localizedPriceString for product: " + productId
          : "StoreController not initialized when trying to get price string for product: " + productId;
  Zr::LogError(error);
  CrashCloud::CrashCloudCrashReporter::Log(error);
  return false;
}

bool StoreManager::TryGetIapPriceString(const IShopDeal& deal, std::string& price) const {
  std::string productId;
  // An empty product id counts as none, the same rule that PurchaseDeal and the product list
  // follow.
  if (!deal.TryGetIapProductId(productId) || productId.empty()) {
    price.clear();
    Zr::LogError("Could not get productId for \"" + deal.Id() + "\"");
    return false;
  }
  return TryGetIapPriceString(productId, price);
}

// Returns no result: a refusal goes through OnPurchaseFailed, which replaces the empty message
// with the reason's name.
void StoreManager::InitiatePurchase(const std::string& productId) {
  if (!m_platform || !m_controllerReady) {
    // Callers offer real money only once the store is up; an early request fails plainly.
    OnPurchaseFailed(PlatformProduct{productId, {}, {}, 0, {}, {}},
                     {productId, PurchaseFailureReason::PurchasingUnavailable, ""});
    return;
  }
  m_platform->InitiatePurchase(productId);
}

void StoreManager::PurchaseDeal(const std::shared_ptr<IShopDeal>& deal, std::uint16_t count,
                                const std::string& priceName, bool useSubstitutePrice) {
  if (!deal) throw Zr::ArgumentNullException("deal");
  std::string productId;
  // Platform purchases leave the method here, so price name and substitute flag play no part in
  // them. The platform request carries no count: a count of 3 is logged as an error and one
  // purchase is started.
  if (deal->TryGetIapProductId(productId) && !productId.empty()) {
    if (count != 1) Zr::LogError("[StoreManager::PurchaseDeal] IAP purchases must have numberOfTimes 1");
    InitiatePurchase(productId);
    return;
  }
  // Serialized before the request goes out and captured by value, so the event and analytics
  // report the price as it stood when the player bought.
  const std::string priceJson = GetSerializedPriceItems(*deal, priceName, useSubstitutePrice);
  std::weak_ptr<StoreManager> weak = weak_from_this();
  m_itemService->PurchaseDeal(
      deal, count, priceName, useSubstitutePrice, nullptr,
      [weak, deal, priceJson](const auto& response) {
        auto self = weak.lock();
        if (!self) return;
        // A null response still counts as success, with an empty roll list.
        DealPurchaseEventData data{
            deal, priceJson, response ? response->RollInfo : std::vector<Items::Shared::Models::RollInfo>{}};
        self->m_dealSuccess.Invoke(data);
        if (!self->m_analytics) return;
        std::vector<GainedItem> received;
        for (const auto& item : deal->GetGainedItemsData(&data.RollInfo)) received.push_back(ToGained(item));
        self->m_analytics->DealPurchased(deal->Id(), priceJson, received);
      },
      [weak](std::int32_t code, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        if (self->m_analytics) self->m_analytics->ClientError("Non-IAP Verification", code, error);
        self->m_dealFailed.Invoke(code, error);
      });
}

IapPurchaseEventData StoreManager::IapEventData(const PlatformProduct& product,
                                                const std::string& dealId) const {
  return {product.IsoCurrencyCode, product.LocalizedPrice, product.ProductId, dealId, product};
}

// Both callers get here after the item service has answered that the grant is made, now or
// earlier. Confirming sooner could close a payment whose grant then fails.
void StoreManager::Confirm(const PlatformProduct& product) {
  if (m_platform) m_platform->ConfirmPendingPurchase(product);
}

void StoreManager::ProcessPurchase(const PlatformProduct& product) {
  // A payment that no cached deal sells, or whose receipt cannot be read, is never confirmed: it
  // stays pending at the platform.
  std::shared_ptr<IShopDeal> deal;
  // A lookup that throws and one that returns null end alike: the error is logged and the payment
  // is left unconfirmed.
  try {
    deal = m_itemService->GetDealWithProductId(product.ProductId);
  } catch (const Zr::Exception& e) {
    Zr::LogError(fmt::format("No deal sells the product '{0}': {1}", product.ProductId, e.Message()));
    return;
  }
  if (!deal) {
    Zr::LogError(fmt::format("No deal sells the product '{0}'", product.ProductId));
    return;
  }
  std::string text = product.Receipt;
  // The receipt model expects the key as "TransactionId", so the other spelling is renamed before
  // parsing. An escaped copy of the key inside a string value has a backslash before its closing
  // quote and therefore stays unchanged.
  ReplaceAll(text, "\"TransactionID\":", "\"TransactionId\":");
  std::shared_ptr<IapReceipt> receipt;
  try {
    receipt = Zr::Json::FromText<IapReceipt>(text, Items::Shared::PlainEncoding());
  } catch (const Zr::FormatException& e) {
    Zr::LogError(fmt::format("The receipt of '{0}' could not be read: {1}", product.ProductId, e.Message()));
    return;
  }
  if (!receipt) {
    Zr::LogError(fmt::format("The payment of '{0}' has no receipt", product.ProductId));
    return;
  }
  const std::string transaction = receipt->TransactionId;
  // Insert reports false when the id is already in the set, so a payment delivered twice while the
  // first request is open leads to one grant. Both answers remove the id again, which lets a later
  // delivery retry. An empty id skips this check.
  if (!transaction.empty() && !m_granting.insert(transaction).second) return;  // already being granted
  std::weak_ptr<StoreManager> weak = weak_from_this();
  m_itemService->PurchaseDeal(
      deal, 1, "default", false, receipt,
      [weak, deal, product, transaction](const auto& response) {
        auto self = weak.lock();
        if (!self) return;
        self->m_granting.erase(transaction);
        // Confirmed before the listeners and analytics run, so closing the payment does not wait
        // on them.
        self->Confirm(product);
        const IapPurchaseEventData iap = self->IapEventData(product, deal->Id());
        self->m_iapSuccess.Invoke(iap);
        if (self->m_analytics)
          self->m_analytics->InAppPurchase(
              Kelvora::Analytics::Values::Decimal::FromDouble(product.LocalizedPrice),
              product.IsoCurrencyCode, product.ProductId, deal->Id());
        // The deal event follows the purchase event, so listeners of ordinary deals hear of
        // platform purchases too. Its price is "{}" because the player paid with money, not items.
        DealPurchaseEventData data{
            deal, "{}", response ? response->RollInfo : std::vector<Items::Shared::Models::RollInfo>{}};
        self->m_dealSuccess.Invoke(data);
        if (!self->m_analytics) return;
        std::vector<GainedItem> received;
        for (const auto& item : deal->GetGainedItemsData(&data.RollInfo)) received.push_back(ToGained(item));
        self->m_analytics->DealPurchased(deal->Id(), "{}", received);
      },
      [weak, deal, product, transaction](std::int32_t code, const std::string& error) {
        auto self = weak.lock();
        if (!self) return;
        self->m_granting.erase(transaction);
        if (self->m_analytics) self->m_analytics->ClientError("IAP Verification", code, error);
        // This answer means an earlier request already made the grant, so the payment is confirmed
        // and reported as a success. The deal event is left out, as no roll results come with an
        // error.
        if (error.find("Entitlement Already Granted") != std::string::npos) {
          self->Confirm(product);
          self->m_iapSuccess.Invoke(self->IapEventData(product, deal->Id()));
          return;
        }
        // Kept pending: the platform hands it over again at the next start.
        self->m_iapFailed.Invoke(PurchaseFailureReason::Unknown, FailureMessage(error));
      });
}

void StoreManager::OnPurchaseFailed(const PlatformProduct& product,
                                    const PurchaseFailureDescription& failure) {
  const std::string message =
      failure.Message.empty() ? std::string(ToString(failure.Reason)) : failure.Message;
  if (m_analytics)
    m_analytics->ClientError("IAP Purchase (" + product.ProductId + ")",
                             static_cast<std::int32_t>(failure.Reason), message);
  m_iapFailed.Invoke(failure.Reason, message);
}

void StoreManager::Reflect(Zr::ClassBuilder<StoreManager>& c) {
  c.Name("ZibbleRaiders.Managers.StoreManager")
      .Base<IDealPurchases>()
      .Constructor<std::shared_ptr<Items::Client::Engine::IEngineItemService>,
                   std::shared_ptr<AnalyticsManager>>();
}

}  // namespace ZibbleRaiders::Managers
