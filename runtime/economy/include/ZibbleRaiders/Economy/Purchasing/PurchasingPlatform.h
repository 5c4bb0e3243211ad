#pragma once
// The platform's in-app purchase service as the store manager uses it: consumable products, a
// purchase started by product id, payments handed to the listener, and pending payments that stay
// open (and come back at a later start) until the client confirms them. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZibbleRaiders::Managers {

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
const char* ToString(PurchaseFailureReason reason);

enum class InitializationFailureReason : std::int32_t {
  PurchasingUnavailable = 0,
  NoProductsAvailable = 1,
  AppNotKnown = 2,
};
const char* ToString(InitializationFailureReason reason);

struct PlatformProduct {
  std::string ProductId;
  std::string LocalizedPriceString;
  std::string IsoCurrencyCode;
  double LocalizedPrice = 0;
  // A completed payment: the store's receipt text and its transaction; empty otherwise.
  std::string Receipt;
  std::string TransactionId;
};

struct PurchaseFailureDescription {
  std::string ProductId;
  PurchaseFailureReason Reason = PurchaseFailureReason::Unknown;
  std::string Message;
};

class IStoreListener {
 public:
  virtual ~IStoreListener() = default;
  virtual void OnInitialized() = 0;
  virtual void OnInitializeFailed(InitializationFailureReason reason,
                                  const std::optional<std::string>& message) = 0;
  // A completed payment; it stays pending until ConfirmPendingPurchase.
  virtual void ProcessPurchase(const PlatformProduct& product) = 0;
  virtual void OnPurchaseFailed(const PlatformProduct& product,
                                const PurchaseFailureDescription& failure) = 0;
};

class IPurchasingPlatform {
 public:
  virtual ~IPurchasingPlatform() = default;
  // Registers the consumable products and starts; the listener hears OnInitialized or
  // OnInitializeFailed, then ProcessPurchase for every payment still pending.
  virtual void Initialize(const std::vector<std::string>& productIds,
                          std::weak_ptr<IStoreListener> listener) = 0;
  virtual bool TryGetProduct(const std::string& productId, PlatformProduct& product) const = 0;
  // The outcome reaches the listener: ProcessPurchase or OnPurchaseFailed, exactly once.
  virtual void InitiatePurchase(const std::string& productId) = 0;
  virtual void ConfirmPendingPurchase(const PlatformProduct& product) = 0;
};

}  // namespace ZibbleRaiders::Managers
