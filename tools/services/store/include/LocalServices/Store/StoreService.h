#pragma once
// The local store: the in-app purchase service of a desktop. It sells the configured products,
// keeps every purchase pending until the client confirms it (an unconfirmed purchase is handed
// out again on the client's next start), and signs each receipt with its own key, so that the
// items service can tell a receipt of this store from a made-up one. Runs in process (tests, the
// client's embedded default) or as zr-store-service.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zr/Reflection.h"
#include "Zr/Services/ServiceHost.h"
#include "Zr/Services/Tokens.h"

namespace LocalServices::Store {

// The name receipts of this store carry.
inline constexpr const char* StoreName = "LocalStore";
// The issuer of the signed receipt payload.
inline constexpr const char* ReceiptIssuer = "zr-store";

struct StoreProduct {
  std::string ProductId;
  std::string LocalizedPriceString;
  std::string IsoCurrencyCode;
  double LocalizedPrice = 0;
  static void Reflect(Zr::ClassBuilder<StoreProduct>& c);
};

struct ProductsBody {
  std::vector<StoreProduct> Products;
  static void Reflect(Zr::ClassBuilder<ProductsBody>& c);
};

// POST /api/store/purchases
struct PurchaseRequestBody {
  std::string ProductId;
  // The game account the purchase is for; the receipt names it, so no other account can use it.
  std::string AccountId;
  static void Reflect(Zr::ClassBuilder<PurchaseRequestBody>& c);
};

struct StorePurchase {
  std::string TransactionId;
  std::string ProductId;
  // {"Store", "TransactionID", "Payload"}: the payload is the store's signed token.
  std::string Receipt;
  static void Reflect(Zr::ClassBuilder<StorePurchase>& c);
};

struct PendingPurchasesBody {
  std::vector<StorePurchase> Purchases;
  static void Reflect(Zr::ClassBuilder<PendingPurchasesBody>& c);
};

// What a verified receipt names.
struct VerifiedReceipt {
  std::string TransactionId;
  std::string ProductId;
  std::string AccountId;
};

// The receipt payload's claims, checked against the store's public key; nothing when the payload
// is malformed, signed by another key or names another transaction.
std::optional<VerifiedReceipt> VerifyReceiptPayload(const Zr::Services::RsaKey& storePublicKey,
                                                    const std::string& payload,
                                                    const std::string& transactionId);

const Zr::Module& Module();

struct StoreServiceOptions {
  // Where "store.db" and the signing key "store-key.pem" live (and "store-public-key.xml", its
  // public half for the items service); created when missing.
  std::filesystem::path DataDirectory;
  // What is sold; the authored content/store/products.json when empty.
  std::vector<StoreProduct> Products;
  Zr::Services::ServiceHostOptions Host{};
};

class StoreService {
 public:
  explicit StoreService(StoreServiceOptions options);
  ~StoreService();
  StoreService(const StoreService&) = delete;
  StoreService& operator=(const StoreService&) = delete;

  void Start(std::uint16_t port = 0);
  void Stop();
  std::string BaseAddress() const;
  Zr::Services::ServiceHost& Host();
  // The key receipts are checked with.
  Zr::Services::RsaKey PublicKey() const;
  // Purchases not confirmed yet (all accounts).
  std::vector<StorePurchase> PendingPurchases() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The products of content/store/products.json, built into the service.
std::vector<StoreProduct> DefaultProducts();

// zr-store-service [--port N] [--data DIR] [--test-routes]
int RunStoreServiceMain(int argc, char** argv);

}  // namespace LocalServices::Store
