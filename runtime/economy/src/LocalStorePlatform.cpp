/*
 * Sells products through an HTTP store and reports the outcomes to a listener; it also describes
 * the request and reply records, for store and ads alike, to the reflection and JSON layer.
 * Initialize loads the catalogue, marks the platform ready and then fetches purchases still
 * awaiting confirmation. New and pending purchases both reach the listener's ProcessPurchase, and
 * ConfirmPendingPurchase tells the store that one is finished. Replies hold the platform weakly,
 * and the platform holds the listener weakly, so either may go away while a request runs.
 */
#include "ZibbleRaiders/Economy/Purchasing/LocalStorePlatform.h"

#include <algorithm>

#include <fmt/format.h>

#include "PlatformWire.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/Http.h"

namespace ZibbleRaiders::Managers {

namespace Wire {

// Each Reflect pairs members with string names. The strings are what the reflection layer sees, so
// renaming a C++ member alone does not change them.
void StoreProduct::Reflect(Zr::ClassBuilder<StoreProduct>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.StoreProduct")
      .Field<&StoreProduct::ProductId>("ProductId")
      .Field<&StoreProduct::LocalizedPriceString>("LocalizedPriceString")
      .Field<&StoreProduct::IsoCurrencyCode>("IsoCurrencyCode")
      .Field<&StoreProduct::LocalizedPrice>("LocalizedPrice");
}
void ProductsBody::Reflect(Zr::ClassBuilder<ProductsBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.ProductsBody").Field<&ProductsBody::Products>("Products");
}
void PurchaseRequestBody::Reflect(Zr::ClassBuilder<PurchaseRequestBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.PurchaseRequestBody")
      .Field<&PurchaseRequestBody::ProductId>("ProductId")
      .Field<&PurchaseRequestBody::AccountId>("AccountId");
}
// Serves both as the reply to a new purchase and as an entry of the pending list. The
// TransactionId is what a confirmation later sends back.
void StorePurchase::Reflect(Zr::ClassBuilder<StorePurchase>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.StorePurchase")
      .Field<&StorePurchase::TransactionId>("TransactionId")
      .Field<&StorePurchase::ProductId>("ProductId")
      .Field<&StorePurchase::Receipt>("Receipt");
}
void PendingPurchasesBody::Reflect(Zr::ClassBuilder<PendingPurchasesBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.PendingPurchasesBody")
      .Field<&PendingPurchasesBody::Purchases>("Purchases");
}
void AdInitRequestBody::Reflect(Zr::ClassBuilder<AdInitRequestBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.AdInitRequestBody")
      .Field<&AdInitRequestBody::AppKey>("AppKey")
      .Field<&AdInitRequestBody::UserId>("UserId");
}
void AdLoadRequestBody::Reflect(Zr::ClassBuilder<AdLoadRequestBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.AdLoadRequestBody")
      .Field<&AdLoadRequestBody::AppKey>("AppKey")
      .Field<&AdLoadRequestBody::AdUnitId>("AdUnitId");
}
// LocalAd passes these values to its callbacks and sends InstanceId back with the impression,
// which ties the two requests together.
void LoadedAd::Reflect(Zr::ClassBuilder<LoadedAd>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.LoadedAd")
      .Field<&LoadedAd::InstanceId>("InstanceId")
      .Field<&LoadedAd::AdNetwork>("AdNetwork")
      .Field<&LoadedAd::Precision>("Precision")
      .Field<&LoadedAd::Revenue>("Revenue");
}
void AdImpressionRequestBody::Reflect(Zr::ClassBuilder<AdImpressionRequestBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.AdImpressionRequestBody")
      .Field<&AdImpressionRequestBody::AppKey>("AppKey")
      .Field<&AdImpressionRequestBody::AdUnitId>("AdUnitId")
      .Field<&AdImpressionRequestBody::InstanceId>("InstanceId")
      .Field<&AdImpressionRequestBody::Placement>("Placement");
}
// Rewarded does not pay out by itself: LocalAd also checks the ad's format.
void AdImpressionBody::Reflect(Zr::ClassBuilder<AdImpressionBody>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.AdImpressionBody").Field<&AdImpressionBody::Rewarded>("Rewarded");
}
void AdMediationSettings::Reflect(Zr::ClassBuilder<AdMediationSettings>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.AdMediationSettings")
      .Field<&AdMediationSettings::AppKey>("AppKey")
      .Field<&AdMediationSettings::InterstitialAdUnitId>("InterstitialAdUnitId")
      .Field<&AdMediationSettings::RewardedAdUnitId>("RewardedAdUnitId")
      .Field<&AdMediationSettings::PlaceholderSeconds>("PlaceholderSeconds");
}

void ErrorDetail::Reflect(Zr::ClassBuilder<ErrorDetail>& c) {
  c.Name("ZibbleRaiders.Managers.Wire.ErrorDetail").Field<&ErrorDetail::Detail>("Detail");
}

// Lists every record described above; a new record needs an entry here as well as its own Reflect.
void Register(Zr::ModuleBuilder& m) {
  m.Class<StoreProduct>()
      .Class<ProductsBody>()
      .Class<PurchaseRequestBody>()
      .Class<StorePurchase>()
      .Class<PendingPurchasesBody>()
      .Class<AdInitRequestBody>()
      .Class<AdLoadRequestBody>()
      .Class<LoadedAd>()
      .Class<AdImpressionRequestBody>()
      .Class<AdImpressionBody>()
      .Class<AdMediationSettings>()
      .Class<ErrorDetail>();
  // The products and pending purchases bodies hold vectors of these records, so the vector types
  // are registered with the JSON layer too.
  Zr::Json::RegisterContainer<std::vector<StoreProduct>>();
  Zr::Json::RegisterContainer<std::vector<StorePurchase>>();
}

}  // namespace Wire

// Without a default label, compilers can warn when a new enumerator has no case. The last return
// serves values outside the enum, such as one made by a cast.
const char* ToString(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending:
      return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable:
      return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid:
      return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled:
      return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined:
      return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction:
      return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

// An unlisted value falls back to PurchasingUnavailable, as the cases here include no Unknown.
const char* ToString(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable:
      return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown:
      return "AppNotKnown";
  }
  return "PurchasingUnavailable";
}

namespace {

// Takes any success status, where the ad service's reader wants exactly 200. Null stands for both
// a refused request and an unreadable body; only the second is logged here, so callers report the
// status themselves.
template <class T>
std::shared_ptr<T> ReadBody(const Zr::Services::HttpResponse& response) {
  if (!response.IsSuccess()) return nullptr;
  try {
    return Zr::Json::FromText<T>(response.Body, Wire::Encoding());
  } catch (const Zr::FormatException& e) {
    Zr::LogWarning("The local store's answer could not be read: " + e.Message());
    return nullptr;
  }
}

}  // namespace

// The account function is kept and asked again for each request that needs it, so a later sign-in
// is noticed. An empty function counts as having no account.
LocalStorePlatform::LocalStorePlatform(std::shared_ptr<Zr::Services::HttpClient> http,
                                       std::function<std::string()> accountId)
    : m_http(std::move(http)), m_accountId(std::move(accountId)) {
  if (!m_http) throw Zr::ArgumentNullException("http");
}

// The platform must be owned by a shared_ptr: otherwise weak_from_this is empty and the reply is
// dropped without telling the listener.
void LocalStorePlatform::Initialize(const std::vector<std::string>& productIds,
                                    std::weak_ptr<IStoreListener> listener) {
  m_listener = std::move(listener);
  std::weak_ptr<LocalStorePlatform> weak = weak_from_this();
  m_http->Get("/api/store/products", [weak, productIds](Zr::Services::HttpResponse r) {
    auto self = weak.lock();
    if (!self) return;
    auto target = self->m_listener.lock();
    if (!target) return;
    // Handled apart from the other failures because here the client has an error text to pass on,
    // while an HTTP failure has only its status.
    if (r.Status == 0) {
      target->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable, r.Error);
      return;
    }
    auto body = ReadBody<Wire::ProductsBody>(r);
    if (!body) {
      target->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable,
                                 fmt::format("The store answered {0}", r.Status));
      return;
    }
    // The catalogue is rebuilt from this reply and keeps only products that were both asked for
    // and listed. Asking for a and b when the store lists b and c leaves b, and initialization
    // succeeds; asking for a alone ends in NoProductsAvailable.
    self->m_products.clear();
    for (const Wire::StoreProduct& p : body->Products)
      if (std::find(productIds.begin(), productIds.end(), p.ProductId) != productIds.end())
        self->m_products[p.ProductId] = {
            p.ProductId, p.LocalizedPriceString, p.IsoCurrencyCode, p.LocalizedPrice, {}, {}};
    if (self->m_products.empty()) {
      target->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable, std::nullopt);
      return;
    }
    // Set before the callback, so that a purchase started inside OnInitialized is not refused.
    self->m_initialized = true;
    target->OnInitialized();
    // Comes after OnInitialized, so the listener knows the store is ready before older purchases
    // reach it.
    self->DeliverPending();
  });
}

// Fetches the account's unconfirmed purchases and hands them over one by one. Without an account
// id it returns before making a request.
void LocalStorePlatform::DeliverPending() {
  const std::string account = m_accountId ? m_accountId() : std::string();
  if (account.empty()) return;
  std::weak_ptr<LocalStorePlatform> weak = weak_from_this();
  // The id is escaped so that it stays one query value: a&b is sent as a%26b and does not start a
  // second parameter.
  m_http->Get("/api/store/purchases/pending?account_id=" + Zr::Services::EscapeDataString(account),
              [weak](Zr::Services::HttpResponse r) {
                auto self = weak.lock();
                if (!self) return;
                auto body = ReadBody<Wire::PendingPurchasesBody>(r);
                if (!body) {
                  // Nothing lost: they stay pending and come back at the next start.
                  Zr::LogWarning(fmt::format("Pending purchases could not be read ({0})", r.Status));
                  return;
                }
                for (const Wire::StorePurchase& purchase : body->Purchases) {
                  // Locked anew for each purchase, since handling one may release the listener;
                  // the remaining ones are then not delivered.
                  auto listener = self->m_listener.lock();
                  if (!listener) return;
                  PlatformProduct product;
                  // A purchase of a product that is missing from the catalogue is still delivered,
                  // with its id, receipt and transaction but no price.
                  if (!self->TryGetProduct(purchase.ProductId, product))
                    product.ProductId = purchase.ProductId;
                  product.Receipt = purchase.Receipt;
                  product.TransactionId = purchase.TransactionId;
                  listener->ProcessPurchase(product);
                }
              });
}

// On a miss the output is left untouched, which lets the callers fill in the id alone.
bool LocalStorePlatform::TryGetProduct(const std::string& productId, PlatformProduct& product) const {
  const auto found = m_products.find(productId);
  if (found == m_products.end()) return false;
  product = found->second;
  return true;
}

// Reports through the listener, or does nothing if it is gone. An unknown product is passed with
// only its id, so the listener still learns which one failed.
void LocalStorePlatform::Fail(const std::string& productId, PurchaseFailureReason reason,
                              const std::string& message) {
  if (auto listener = m_listener.lock()) {
    PlatformProduct product;
    if (!TryGetProduct(productId, product)) product.ProductId = productId;
    listener->OnPurchaseFailed(product, {productId, reason, message});
  }
}

// Checks in turn that the store is ready, the product is known, no purchase is under way and an
// account exists. A refusal reaches the listener before this method returns; the result of a
// request comes later through the reply.
void LocalStorePlatform::InitiatePurchase(const std::string& productId) {
  if (!m_initialized) return Fail(productId, PurchaseFailureReason::PurchasingUnavailable, "");
  if (!m_products.contains(productId)) return Fail(productId, PurchaseFailureReason::ProductUnavailable, "");
  // Only the new attempt fails; the flag stays up and the running purchase goes on.
  if (m_purchasing) return Fail(productId, PurchaseFailureReason::ExistingPurchasePending, "");
  const std::string account = m_accountId ? m_accountId() : std::string();
  if (account.empty()) return Fail(productId, PurchaseFailureReason::PurchasingUnavailable, "Not signed in");
  m_purchasing = true;
  std::weak_ptr<LocalStorePlatform> weak = weak_from_this();
  m_http->Post("/api/store/purchases",
               Zr::Json::ToText(Wire::PurchaseRequestBody{productId, account}, Wire::Encoding()),
               "application/json", [weak, productId](Zr::Services::HttpResponse r) {
                 auto self = weak.lock();
                 if (!self) return;
                 // Lowered before the status is examined, so that every path below ends the
                 // purchase and the listener may start another from its callback.
                 self->m_purchasing = false;
                 if (r.Status == 0) return self->Fail(productId, PurchaseFailureReason::Unknown, r.Error);
                 // Statuses with a meaning of their own get their own reason. Others end as
                 // Unknown with the number in the text: 500 gives "The store answered 500".
                 if (r.Status == 402)
                   return self->Fail(productId, PurchaseFailureReason::PaymentDeclined, "");
                 if (r.Status == 404)
                   return self->Fail(productId, PurchaseFailureReason::ProductUnavailable, "");
                 // 499 is not a registered HTTP status; here it stands for the customer backing
                 // out.
                 if (r.Status == 499) return self->Fail(productId, PurchaseFailureReason::UserCancelled, "");
                 auto body = ReadBody<Wire::StorePurchase>(r);
                 // A success without a transaction id counts as a failure, because
                 // ConfirmPendingPurchase ignores such a product and could not finish it.
                 if (!body || body->TransactionId.empty())
                   return self->Fail(productId, PurchaseFailureReason::Unknown,
                                     fmt::format("The store answered {0}", r.Status));
                 auto listener = self->m_listener.lock();
                 if (!listener) return;
                 PlatformProduct product = self->m_products[productId];
                 product.Receipt = body->Receipt;
                 product.TransactionId = body->TransactionId;
                 // Handing the product over does not confirm it. That takes a separate
                 // ConfirmPendingPurchase call, and until then the purchase can come back through
                 // DeliverPending.
                 listener->ProcessPurchase(product);
               });
}

// Works from the transaction id, so a product without one, such as a plain catalogue entry, is
// ignored.
void LocalStorePlatform::ConfirmPendingPurchase(const PlatformProduct& product) {
  if (product.TransactionId.empty()) return;
  const std::string account = m_accountId ? m_accountId() : std::string();
  // The reply captures only the transaction id, so it can still log a failure after the platform
  // is gone.
  m_http->Post(
      "/api/store/purchases/" + Zr::Services::EscapeDataString(product.TransactionId) +
          "/confirm?account_id=" + Zr::Services::EscapeDataString(account),
      "{}", "application/json", [transaction = product.TransactionId](Zr::Services::HttpResponse r) {
        // An unconfirmed payment comes back at the next start, where the items service
        // answers that it was granted already, and it is confirmed then.
        if (!r.IsSuccess())
          Zr::LogWarning(fmt::format("The purchase {0} could not be confirmed ({1})", transaction, r.Status));
      });
}

}  // namespace ZibbleRaiders::Managers
