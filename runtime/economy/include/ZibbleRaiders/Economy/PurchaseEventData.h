#pragma once
// What a finished purchase hands to the store's subscribers and to telemetry.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Shared/Models.h"

namespace ZibbleRaiders::Managers {

struct IapPurchaseEventData {
  std::string CurrencyCode;  // the product's ISO currency code
  // The product's localised price as the store reports it; reported, never computed with.
  double Price = 0;
  std::string ProductId;
  std::string DealId;
  // The platform's product object, passed on for attribution.
  std::any EngineIAPProduct;
};

struct DealPurchaseEventData {
  std::shared_ptr<Items::Client::Engine::IShopDeal> Deal;
  std::string PriceJson;  // the price paid, as JSON
  std::vector<Items::Shared::Models::RollInfo> RollInfo;
};

}  // namespace ZibbleRaiders::Managers
