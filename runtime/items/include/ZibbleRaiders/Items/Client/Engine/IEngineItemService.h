#pragma once
// The main-thread face of the items service: every read is answered from the item caches as
// item instances and deal views; every result, cache write and event arrives on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Client/Abstractions/IItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/DealViews.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"
#include "ZibbleRaiders/Items/Client/Engine/Sequence.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Delegate.h"
#include "Zr/Reflection.h"

namespace ZibbleRaiders::Items::Client::Engine {

using Success = std::function<void()>;
using Abstractions::Failure;
using InventoryChangedHandler = Zr::Delegate<void()>;

class IEngineItemService {
 public:
  virtual ~IEngineItemService() = default;

  // Raised after the inventory cache changed (no argument).
  virtual void SubscribeInventoryUpdated(const InventoryChangedHandler& handler) = 0;
  virtual void UnsubscribeInventoryUpdated(const InventoryChangedHandler& handler) = 0;
  virtual void SubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) = 0;
  virtual void UnsubscribeDealsUpdated(const Abstractions::DealsUpdatedHandler& handler) = 0;

  // Downloads game data, inventory and deals side by side; success once all three caches are
  // filled, failure (once) at the first failed download. Either callback may be empty.
  virtual void Initialize(Success success, Failure failure) = 0;
  virtual void Clear() = 0;
  virtual void UpdateInventory(Success success, Failure failure) = 0;

  template <class T>
  IItemPtr GetItem(const std::string& itemId) {
    return GetItem(ImplementerType::Of<T>(), itemId);
  }
  template <class T>
  IItemPtr GetInventoryItemWithGuid(const std::string& itemGuid) {
    return GetInventoryItemWithGuid(ImplementerType::Of<T>(), itemGuid);
  }
  template <class T>
  IItemPtr GetInventoryItem(const std::string& itemId) {
    return GetInventoryItem(ImplementerType::Of<T>(), itemId);
  }
  template <class T>
  bool TryGetInventoryItem(const std::string& itemId, IItemPtr& item) {
    return TryGetInventoryItem(ImplementerType::Of<T>(), itemId, item);
  }
  // Owned instances whose id contains one of `itemTypes` (every one with none), in inventory order.
  template <class T>
  Sequence<IItemPtr> GetInventory(std::vector<std::string> itemTypes = {}) {
    return GetInventory(ImplementerType::Of<T>(), std::move(itemTypes));
  }

  virtual IItemPtr GetItem(const ImplementerType& type, const std::string& itemId) = 0;
  virtual IItemPtr GetInventoryItemWithGuid(const ImplementerType& type, const std::string& itemGuid) = 0;
  virtual IItemPtr GetInventoryItem(const ImplementerType& type, const std::string& itemId) = 0;
  virtual bool TryGetInventoryItem(const ImplementerType& type, const std::string& itemId,
                                   IItemPtr& item) = 0;
  virtual bool TryGetNextDropTime(const std::string& dropName, Shared::Models::DateTime& nextDropTime) = 0;
  virtual Sequence<IItemPtr> GetInventory(const ImplementerType& type,
                                          std::vector<std::string> itemTypes) = 0;
  virtual Sequence<std::shared_ptr<IShopDeal>> GetDeals() = 0;
  virtual std::shared_ptr<Shared::ResponseBodies::GetGameDataResponseBody> GetGameData() = 0;
  virtual std::shared_ptr<IShopDeal> GetDeal(const std::string& deal) = 0;
  virtual bool TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) = 0;
  virtual std::shared_ptr<IShopDeal> GetDealWithProductId(const std::string& productId) = 0;
  // The deal must be a deal record underneath; both callbacks are required.
  virtual void PurchaseDeal(const std::shared_ptr<IShopDeal>& deal, std::uint16_t numberOfTimes,
                            const std::string& priceName, bool useSubstitutePrice,
                            std::shared_ptr<Shared::Models::IapReceipt> receipt,
                            Abstractions::PurchaseDealSuccess onSuccess, Failure onFailure) = 0;
  // Claims the match bonus; the caches stay as they are until UpdateInventory.
  virtual void ClaimMatchRewardBonus(Success success, Failure failure) = 0;

  static void Reflect(Zr::ClassBuilder<IEngineItemService>& c) {
    c.Name("ZibbleRaiders.Items.Client.Engine.IEngineItemService").Interface();
  }
};

}  // namespace ZibbleRaiders::Items::Client::Engine
