#include "ZibbleRaiders/Economy/StoreManager.h"

#include <fmt/format.h>

#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Managers {

using Items::Client::Engine::IItemPtr;
using Items::Client::Engine::IShopDeal;

namespace {

GainedItem ToGained(const Items::Shared::Models::Item& item) {
  return {item.DefId, item.Properties, item.IsExpReward()};
}

GainedItem ToGained(const IItemPtr& item) {
  return {item->ItemId(), std::make_shared<Items::Shared::Models::PropertyMap>(item->Properties()),
          item->IsExpReward()};
}

}  // namespace

StoreManager::StoreManager(std::shared_ptr<Items::Client::Engine::IEngineItemService> itemService,
                           std::shared_ptr<AnalyticsManager> analytics)
    : m_itemService(std::move(itemService)), m_analytics(std::move(analytics)) {
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
}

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

void StoreManager::PurchaseDeal(const std::shared_ptr<IShopDeal>& deal, std::uint16_t count,
                                const std::string& priceName, bool useSubstitutePrice) {
  if (!deal) throw Zr::ArgumentNullException("deal");
  std::string productId;
  if (deal->TryGetIapProductId(productId) && !productId.empty()) {
    if (count != 1) Zr::LogError("[StoreManager::PurchaseDeal] IAP purchases must have numberOfTimes 1");
    // No platform store in this client: the payment cannot start.
    const std::string message =
        "StoreController not initialized when trying to purchase product: " + productId;
    if (m_analytics)
      m_analytics->ClientError("IAP Purchase (" + productId + ")",
                               static_cast<std::int32_t>(PurchaseFailureReason::PurchasingUnavailable),
                               message);
    m_iapFailed.Invoke(PurchaseFailureReason::PurchasingUnavailable, message);
    return;
  }
  const std::string priceJson = GetSerializedPriceItems(*deal, priceName, useSubstitutePrice);
  std::weak_ptr<StoreManager> weak = weak_from_this();
  m_itemService->PurchaseDeal(
      deal, count, priceName, useSubstitutePrice, nullptr,
      [weak, deal, priceJson](const auto& response) {
        auto self = weak.lock();
        if (!self) return;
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

void StoreManager::Reflect(Zr::ClassBuilder<StoreManager>& c) {
  c.Name("ZibbleRaiders.Managers.StoreManager")
      .Base<IDealPurchases>()
      .Constructor<std::shared_ptr<Items::Client::Engine::IEngineItemService>,
                   std::shared_ptr<AnalyticsManager>>();
}

}  // namespace ZibbleRaiders::Managers
