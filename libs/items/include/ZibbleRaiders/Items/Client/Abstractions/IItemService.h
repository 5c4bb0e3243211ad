/*
 * Defines the boundary between game code and the items service: callback aliases first, then the
 * abstract interface that ItemsServiceClient overrides. Requests return void and hand their result
 * to one of the passed functions, while handlers for inventory and deals changes are subscribed
 * separately. Deal lookup by product id reads the last deals download, so GetDeals has to succeed
 * before it can find anything.
 */
#pragma once
// The items service as its clients see it: five requests, each answered through a success and a
// failure callback (status 0: no usable answer), and the events raised when the last inventory or
// deals were replaced.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Delegate.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Abstractions {

using Shared::Models::IapReceipt;
using Shared::Models::Inventory;
using Shared::Models::ShopDeal;

using GetInventorySuccess = std::function<void(const std::shared_ptr<Inventory>& inventory)>;
using GetGameDataSuccess =
    std::function<void(const std::shared_ptr<Shared::ResponseBodies::GetGameDataResponseBody>& response)>;
using GetDealsSuccess =
    std::function<void(const std::shared_ptr<Shared::ResponseBodies::GetDealsResponseBody>& response)>;
using PurchaseDealSuccess =
    std::function<void(const std::shared_ptr<Shared::ResponseBodies::PurchaseDealResponseBody>& response)>;
using ClaimBonusRewardSuccess =
    std::function<void(const std::shared_ptr<Shared::ResponseBodies::ClaimBonusRewardResponseBody>& result)>;
using Failure = std::function<void(std::int32_t statusCode, const std::string& error)>;
using GetAccessToken = std::function<std::string()>;

using InventoryUpdatedHandler = Zr::Delegate<void(const std::shared_ptr<Inventory>&)>;
using DealsUpdatedHandler = Zr::Delegate<void()>;

class IItemService : public Zr::IDisposable {
 public:
  virtual void SubscribeInventoryUpdated(const InventoryUpdatedHandler& handler) = 0;
  virtual void UnsubscribeInventoryUpdated(const InventoryUpdatedHandler& handler) = 0;
  // Unlike the inventory handler, this one receives no data; a listener looks deals up afterwards
  // through GetDealFromIapProductId.
  virtual void SubscribeDealsUpdated(const DealsUpdatedHandler& handler) = 0;
  virtual void UnsubscribeDealsUpdated(const DealsUpdatedHandler& handler) = 0;
  virtual std::uint32_t UserId() const = 0;
  virtual void SetUserId(std::uint32_t userId) = 0;

  // Callbacks are taken by value, so an implementation can keep them after the call returns;
  // whatever they capture must outlive the request.
  virtual void ClaimBonusMatchReward(ClaimBonusRewardSuccess onSuccess, Failure onFailure) = 0;
  virtual void GetInventory(GetInventorySuccess onSuccess, Failure onFailure) = 0;
  virtual void GetGameData(GetGameDataSuccess onSuccess, Failure onFailure) = 0;
  virtual void GetDeals(GetDealsSuccess onSuccess, Failure onFailure) = 0;
  // The arguments up to `receipt` mirror the fields of PurchaseDealRequestBody, where the receipt
  // may be absent. `priceName` is a price map key such as "default" or "ad". A count above 65535
  // wraps on conversion: 65537 arrives as 1.
  virtual void PurchaseDeal(std::shared_ptr<ShopDeal> deal, std::uint16_t numberOfTimes,
                            std::string priceName, bool useSubstitutePrice,
                            std::shared_ptr<IapReceipt> receipt, PurchaseDealSuccess onSuccess,
                            Failure onFailure) = 0;
  // The first deal of the last deals download whose product id is `productId`; null when none.
  virtual std::shared_ptr<ShopDeal> GetDealFromIapProductId(const std::string& productId) = 0;

  // The registered name is a literal, so renaming the class or namespace leaves it unchanged until
  // it is edited here too.
  static void Reflect(Zr::ClassBuilder<IItemService>& c) {
    c.Name("ZibbleRaiders.Items.Client.Abstractions.IItemService").Interface().Base<Zr::IDisposable>();
  }
};

}  // namespace ZibbleRaiders::Items::Client::Abstractions
