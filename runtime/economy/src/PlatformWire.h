/*
 * Describes the request and response bodies exchanged with the two local services as plain
 * structs, together with the ad settings and the error body. Each struct carries a static Reflect
 * that takes a builder for its own type, and Register takes the module builder when the economy
 * module is defined. Encoding supplies the shared JSON options, which StoreManager passes when it
 * reads an ErrorDetail.
 */
#pragma once
// The local store's and the local ad service's wire bodies, as this client reads and writes them.
#include <optional>
#include <string>
#include <vector>

#include "Zr/Reflection.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Managers::Wire {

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
struct PurchaseRequestBody {
  std::string ProductId;
  std::string AccountId;
  static void Reflect(Zr::ClassBuilder<PurchaseRequestBody>& c);
};
struct StorePurchase {
  std::string TransactionId;
  std::string ProductId;
  std::string Receipt;
  static void Reflect(Zr::ClassBuilder<StorePurchase>& c);
};
struct PendingPurchasesBody {
  std::vector<StorePurchase> Purchases;
  static void Reflect(Zr::ClassBuilder<PendingPurchasesBody>& c);
};

struct AdInitRequestBody {
  std::string AppKey;
  std::string UserId;
  static void Reflect(Zr::ClassBuilder<AdInitRequestBody>& c);
};
struct AdLoadRequestBody {
  std::string AppKey;
  std::string AdUnitId;
  static void Reflect(Zr::ClassBuilder<AdLoadRequestBody>& c);
};
struct LoadedAd {
  std::string InstanceId;
  std::string AdNetwork;
  std::string Precision;
  double Revenue = 0;
  static void Reflect(Zr::ClassBuilder<LoadedAd>& c);
};
struct AdImpressionRequestBody {
  std::string AppKey;
  std::string AdUnitId;
  std::string InstanceId;
  std::string Placement;
  static void Reflect(Zr::ClassBuilder<AdImpressionRequestBody>& c);
};
struct AdImpressionBody {
  bool Rewarded = false;
  static void Reflect(Zr::ClassBuilder<AdImpressionBody>& c);
};

// The ad mediation settings of the build ("AdMediation"): the app key and ad unit ids.
struct AdMediationSettings {
  std::string AppKey;
  std::string InterstitialAdUnitId;
  std::string RewardedAdUnitId;
  double PlaceholderSeconds = 2;
  static void Reflect(Zr::ClassBuilder<AdMediationSettings>& c);
};

// An error body's explanation, when it has one.
struct ErrorDetail {
  // Optional, so that a body without a detail can be told from one whose detail is empty:
  // FailureMessage falls back to the raw text in the first case and returns the empty detail in
  // the second.
  std::optional<std::string> Detail;
  static void Reflect(Zr::ClassBuilder<ErrorDetail>& c);
};

void Register(Zr::ModuleBuilder& m);

// The options are built on the first call and then reused. Because the function is inline, every
// source file that includes this header gets a reference to the same object, which lives until the
// program ends.
inline const Zr::Json::Options& Encoding() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared);
  return options;
}

}  // namespace ZibbleRaiders::Managers::Wire
