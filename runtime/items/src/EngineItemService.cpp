/*
 * Stands between game code and the item client: requests go out through the client, and the
 * answers are posted to the main thread dispatcher before they fill caches or reach callbacks.
 * Initialize empties the caches, fetches game data, inventory and deals, and reports success once
 * all three count as initialised; cached reads throw while the cache they need does not.
 * UpdateInventory and purchases refresh the inventory cache first, then raise the engine event,
 * then call back. Posted work that touches the service first checks a weak reference to m_alive,
 * because the service may be gone when it runs.
 */
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"

#include <fmt/format.h>

#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::Items::Client::Engine {

using namespace Shared::Models;
using namespace Shared::ResponseBodies;

namespace {
// Goes to failure callbacks when an answer is handled after the service was destroyed, with status
// 0 unless the request itself had failed.
constexpr const char* kDisposed = "The item service was disposed";

template <class T>
void Require(const std::shared_ptr<T>& value, const char* name) {
  // The name is that of the constructor parameter, so the exception tells which dependency was
  // missing.
  if (!value) throw Zr::ArgumentNullException(name);
}

std::string TypeName(const IShopDeal& deal) {
  // typeid on the reference gives the dynamic type of the deal. A type absent from the registry
  // falls back to its C++ type name.
  if (Zr::TypeId type = Zr::Registry::Instance().FindType(typeid(deal))) return type.FullName();
  return ECS::detail::DottedTypeName(typeid(deal).name());
}
}  // namespace

EngineItemService::EngineItemService(std::shared_ptr<ItemsServiceClient> itemService,
                                     std::shared_ptr<IMainThreadDispatcher> mainThreadDispatcher,
                                     std::shared_ptr<IItemEntityDb> itemEntityDb,
                                     std::shared_ptr<IItemCache> itemCache,
                                     std::shared_ptr<IGameDataCache> gamedataCache,
                                     std::shared_ptr<IDealsCache> dealsCache,
                                     std::shared_ptr<ECS::IEntityDB> entityDB)
    : m_itemService(std::move(itemService)),
      m_mainThreadDispatcher(std::move(mainThreadDispatcher)),
      m_itemEntityDb(std::move(itemEntityDb)),
      m_itemCache(std::move(itemCache)),
      m_dealsCache(std::move(dealsCache)),
      m_gameDataCache(std::move(gamedataCache)),
      m_entityDB(std::move(entityDB)) {
  // The members are tested, since the parameters have been moved from. All checks come before the
  // subscriptions, so a failed construction leaves no handler behind at the client.
  Require(m_itemService, "itemService");
  Require(m_mainThreadDispatcher, "mainThreadDispatcher");
  Require(m_itemEntityDb, "itemEntityDb");
  Require(m_itemCache, "itemCache");
  Require(m_gameDataCache, "gamedataCache");
  Require(m_dealsCache, "dealsCache");
  Require(m_entityDB, "entityDB");

  // The client's own events, re-raised on the main thread.
  std::weak_ptr<bool> alive = m_alive;
  // Kept in a member because the destructor needs the same handler to unsubscribe. The outer
  // function uses only its captured copies and leaves the service untouched; the posted part
  // checks alive before it uses this. The event passes the client's inventory on without writing
  // it to the cache, unlike m_engineInventoryUpdated, which is raised after cache updates.
  m_clientInventoryUpdated = Abstractions::InventoryUpdatedHandler(
      [this, alive, post = Poster()](const std::shared_ptr<Inventory>& inventory) {
        post([this, alive, inventory] {
          if (alive.lock()) m_inventoryUpdated.Invoke(inventory);
        });
      });
  m_clientDealsUpdated = Abstractions::DealsUpdatedHandler([this, alive, post = Poster()] {
    post([this, alive] {
      if (alive.lock()) m_dealsUpdated.Invoke();
    });
  });
  m_itemService->SubscribeInventoryUpdated(m_clientInventoryUpdated);
  m_itemService->SubscribeDealsUpdated(m_clientDealsUpdated);
}

EngineItemService::~EngineItemService() {
  // Work already posted can still run after this; the alive checks cover it.
  m_itemService->UnsubscribeInventoryUpdated(m_clientInventoryUpdated);
  m_itemService->UnsubscribeDealsUpdated(m_clientDealsUpdated);
}

void EngineItemService::Initialize(Abstractions::GetAccessToken getAccessToken) {
  if (!getAccessToken) throw Zr::ArgumentNullException("getAccessToken");
  // The getter is copied into the member first, because the next line moves it away to the client.
  m_getAccessToken = getAccessToken;
  m_itemService->SetAccessToken(std::move(getAccessToken));
}

EngineItemService::Post EngineItemService::Poster() const {
  // Captures the dispatcher and not the service, so an answer can still be posted, and a failure
  // still reported, after the service is destroyed.
  return [dispatcher = m_mainThreadDispatcher](std::function<void()> action) {
    dispatcher->Dispatch(std::move(action));
  };
}

Failure EngineItemService::RelayedFailure(Failure onFailure) const {
  return [post = Poster(), onFailure = std::move(onFailure)](std::int32_t status, const std::string& error) {
    // The error is captured by value, as the reference may not outlive this call. An empty
    // callback is allowed, and nothing here depends on the service being alive.
    post([onFailure, status, error] {
      if (onFailure) onFailure(status, error);
    });
  };
}

void EngineItemService::CheckInventory() const {
  // Guards the cached reads: before the first inventory has arrived they throw, so an unloaded
  // inventory is not mistaken for an empty one.
  if (!m_itemCache->InventoryCacheInitialized())
    throw Zr::InvalidOperationException("Inventory is not initialized");
}
void EngineItemService::CheckDeals() const {
  if (!m_dealsCache->DealsCacheInitialized())
    throw Zr::InvalidOperationException("deals are not initialized");
}

// ---- Initialize, Clear, UpdateInventory ----

void EngineItemService::Initialize(Success success, Failure failure) {
  // One record shared by the callbacks of all three requests, so that they agree on whether a
  // failure was already reported.
  struct Call {
    Success OnSuccess;
    Failure OnFailure;
    bool FailureReported = false;
  };
  auto call = std::make_shared<Call>(Call{std::move(success), std::move(failure)});
  // Emptying comes first because the flags it resets decide below which requests are sent. If the
  // caches are locked, nothing is reset and only the parts not yet initialised are fetched.
  Clear();

  std::weak_ptr<bool> alive = m_alive;
  const Post post = Poster();
  auto complete = [this, call, post] {
    // Runs after every answer and passes only when all three parts are there. If game data and
    // inventory have arrived but deals have not, it returns, and the deals answer gets through
    // later.
    if (!m_gameDataCache->GameDataCacheInitialized() || !m_itemCache->InventoryCacheInitialized() ||
        !m_dealsCache->DealsCacheInitialized())
      return;
    // The event follows success() in the same emptying of the queue.
    std::weak_ptr<bool> stillAlive = m_alive;
    post([this, stillAlive] {
      if (stillAlive.lock()) m_engineInventoryUpdated.Invoke();
    });
    if (call->OnSuccess) call->OnSuccess();
  };
  // Posts to the main thread, where FailureReported is read and set. If all three requests fail,
  // the caller hears of the first one handled and the other two are dropped.
  auto fail = [post, call, alive](std::int32_t status, const std::string& error) {
    post([call, alive, status, error] {
      if (call->FailureReported) return;
      call->FailureReported = true;
      // The status is passed on unchanged, but the text is replaced if the service is gone by now.
      if (call->OnFailure) call->OnFailure(status, alive.lock() ? error : std::string(kDisposed));
    });
  };

  if (!m_gameDataCache->GameDataCacheInitialized())
    m_itemService->GetGameData(
        [this, post, alive, complete, fail](const std::shared_ptr<GetGameDataResponseBody>& response) {
          post([this, alive, complete, fail, response] {
            // Must come before the first use of a member, because this may dangle once the service
            // is destroyed.
            if (!alive.lock()) return fail(0, kDisposed);
            m_gameDataCache->UpdateGameDataCache(response);
            complete();
          });
        },
        fail);
  if (!m_itemCache->InventoryCacheInitialized())
    m_itemService->GetInventory(
        [this, post, alive, complete, fail](const std::shared_ptr<Inventory>& inventory) {
          post([this, alive, complete, fail, inventory] {
            if (!alive.lock()) return fail(0, kDisposed);
            // Items and drop times come from the same answer and are both stored before complete()
            // can report success.
            m_itemCache->UpdateInventoryCache(&inventory->Items);
            m_itemCache->UpdateNextDropTimesCache(&inventory->NextDropTimes);
            complete();
          });
        },
        fail);
  if (!m_dealsCache->DealsCacheInitialized())
    m_itemService->GetDeals(
        [this, post, alive, complete, fail](const std::shared_ptr<GetDealsResponseBody>& response) {
          post([this, alive, complete, fail, response] {
            if (!alive.lock()) return fail(0, kDisposed);
            std::vector<ShopDeal> deals;
            // The answer maps keys to deals, while the cache takes a plain list, so the map keys
            // are dropped here.
            for (const auto& [key, deal] : *response->Deals) deals.push_back(deal);
            m_dealsCache->UpdateDealsCache(&deals);
            complete();
          });
        },
        fail);
  // Covers the case where no request was needed, such as locked caches that are all initialised.
  // No answer would then call complete(), so success runs inside this call and not from a posted
  // action.
  if (m_gameDataCache->GameDataCacheInitialized() && m_itemCache->InventoryCacheInitialized() &&
      m_dealsCache->DealsCacheInitialized())
    complete();
}

void EngineItemService::Clear() {
  // With locked caches this does nothing at all: contents and flags both stay.
  if (m_itemEntityDb->CachesAreLocked()) return;
  const std::vector<ClientItem> noItems;
  const std::map<std::string, DateTime> noTimes;
  m_itemCache->UpdateInventoryCache(&noItems);
  m_itemCache->UpdateNextDropTimesCache(&noTimes);
  // The flag is reset after the empty updates. No code here sets a flag to true, so Initialize
  // relies on an update marking its cache as filled, and a reset placed before the update would be
  // undone. Deals follow the same order.
  m_itemCache->SetInventoryCacheInitialized(false);
  const std::vector<ShopDeal> noDeals;
  m_dealsCache->UpdateDealsCache(&noDeals);
  m_dealsCache->SetDealsCacheInitialized(false);
  // Game data is not emptied, only marked as not initialised; that is enough for GetGameData to
  // throw and for Initialize to fetch it again.
  m_gameDataCache->SetGameDataCacheInitialized(false);
}

void EngineItemService::UpdateInventory(Success success, Failure failure) {
  std::weak_ptr<bool> alive = m_alive;
  const Post post = Poster();
  // Does not ask for an initialised inventory. Both callbacks may be empty.
  m_itemService->GetInventory(
      [this, post, alive, success = std::move(success),
       failure](const std::shared_ptr<Inventory>& inventory) {
        post([this, alive, success, failure, inventory] {
          if (!alive.lock()) {
            if (failure) failure(0, kDisposed);
            return;
          }
          // The cache is filled before the event and the callback, so listeners that read the
          // inventory see the new items.
          m_itemCache->UpdateInventoryCache(&inventory->Items);
          m_itemCache->UpdateNextDropTimesCache(&inventory->NextDropTimes);
          m_engineInventoryUpdated.Invoke();
          if (success) success();
        });
      },
      RelayedFailure(failure));
}

// ---- reads ----

IItemPtr EngineItemService::GetItem(const ImplementerType& type, const std::string& itemId) {
  bool created = false;
  // Works from the prototype of the item id and not from the inventory, so no initialised cache is
  // required. Whether the prototype was just created does not matter here.
  return m_itemEntityDb->Instantiate(type, m_itemEntityDb->GetOrCreatePrototype(type, itemId, created));
}

IItemPtr EngineItemService::GetInventoryItemWithGuid(const ImplementerType& type,
                                                     const std::string& itemGuid) {
  CheckInventory();
  return m_itemEntityDb->GetInventoryItemWithGuid(type, itemGuid, std::nullopt);
}

IItemPtr EngineItemService::GetInventoryItem(const ImplementerType& type, const std::string& itemId) {
  CheckInventory();
  return m_itemEntityDb->GetInventoryItem(type, itemId);
}

bool EngineItemService::TryGetInventoryItem(const ImplementerType& type, const std::string& itemId,
                                            IItemPtr& item) {
  // An inventory that is not loaded throws even in this Try method; false is no sign of it.
  CheckInventory();
  return m_itemEntityDb->TryGetInventoryItem(type, itemId, item);
}

bool EngineItemService::TryGetNextDropTime(const std::string& dropName, DateTime& nextDropTime) {
  CheckInventory();
  return m_itemEntityDb->TryGetNextDropTime(dropName, nextDropTime);
}

Sequence<IItemPtr> EngineItemService::GetInventory(const ImplementerType& type,
                                                   std::vector<std::string> itemTypes) {
  // Checked when the sequence is requested, not when it is walked.
  CheckInventory();
  auto instances = m_itemEntityDb->GetInventoryItems(type, std::move(itemTypes));
  return Sequence<IItemPtr>([instances]() -> Sequence<IItemPtr>::Walk {
    // Adapts a sequence of ItemInstance pointers to one of IItemPtr without copying it into a
    // list. Every walk takes a fresh iterator, and copies of one walk share its position through
    // the pointer.
    auto it = std::make_shared<Sequence<std::shared_ptr<ItemInstance>>::Iterator>(instances.begin());
    return [it](IItemPtr& next) {
      if (*it == std::default_sentinel) return false;
      next = **it;
      ++*it;
      return true;
    };
  });
}

Sequence<std::shared_ptr<IShopDeal>> EngineItemService::GetDeals() {
  CheckDeals();
  return m_dealsCache->GetDeals();
}

std::shared_ptr<GetGameDataResponseBody> EngineItemService::GetGameData() {
  if (!m_gameDataCache->GameDataCacheInitialized())
    throw Zr::InvalidOperationException("game data is not initialized");
  return m_gameDataCache->GetGameData();
}

std::shared_ptr<IShopDeal> EngineItemService::GetDeal(const std::string& deal) {
  CheckDeals();
  return m_dealsCache->GetDeal(deal);
}

bool EngineItemService::TryGetDeal(const std::string& deal, std::shared_ptr<IShopDeal>& shopDeal) {
  // As with the inventory, deals that are not loaded throw and do not answer false.
  CheckDeals();
  return m_dealsCache->TryGetDeal(deal, shopDeal);
}

std::shared_ptr<IShopDeal> EngineItemService::GetDealWithProductId(const std::string& productId) {
  CheckDeals();
  return m_dealsCache->GetDealWithProductId(productId);
}

// ---- purchases and claims ----

void EngineItemService::PurchaseDeal(const std::shared_ptr<IShopDeal>& deal, std::uint16_t numberOfTimes,
                                     const std::string& priceName, bool useSubstitutePrice,
                                     std::shared_ptr<IapReceipt> receipt,
                                     Abstractions::PurchaseDealSuccess onSuccess, Failure onFailure) {
  // Tested before the cast, because a null pointer would also fail the cast and be reported as a
  // wrong type.
  if (!deal) throw Zr::ArgumentNullException("deal");
  auto record = std::dynamic_pointer_cast<ShopDeal>(deal);
  if (!record)
    throw Zr::InvalidCastException(
        fmt::format("'{0} ({1})' is not of type '{2}'", "deal", TypeName(*deal), "ShopDeal"));
  PurchaseDeal(std::move(record), numberOfTimes, priceName, useSubstitutePrice, std::move(receipt),
               std::move(onSuccess), std::move(onFailure));
}

void EngineItemService::PurchaseDeal(std::shared_ptr<ShopDeal> deal, std::uint16_t numberOfTimes,
                                     std::string priceName, bool useSubstitutePrice,
                                     std::shared_ptr<IapReceipt> receipt,
                                     Abstractions::PurchaseDealSuccess onSuccess, Failure onFailure) {
  // Both callbacks are mandatory here, unlike in UpdateInventory, and are checked before any
  // request goes out.
  if (!onSuccess) throw Zr::ArgumentNullException("onSuccess");
  if (!onFailure) throw Zr::ArgumentNullException("onFailure");
  std::weak_ptr<bool> alive = m_alive;
  const Post post = Poster();
  m_itemService->PurchaseDeal(
      std::move(deal), numberOfTimes, std::move(priceName), useSubstitutePrice, std::move(receipt),
      [this, post, alive, onSuccess, onFailure](const std::shared_ptr<PurchaseDealResponseBody>& response) {
        post([this, alive, onSuccess, onFailure, response] {
          // The answer can no longer be stored, so it is reported as a failure with status 0 even
          // though the request succeeded.
          if (!alive.lock()) return onFailure(0, kDisposed);
          // The purchase answer carries the updated items, so no second request is needed. The
          // next drop times are left as they were.
          m_itemCache->UpdateInventoryCache(response->UpdatedInventory.get());
          m_engineInventoryUpdated.Invoke();
          onSuccess(response);
        });
      },
      RelayedFailure(onFailure));
}

void EngineItemService::ClaimMatchRewardBonus(Success success, Failure failure) {
  if (!success) throw Zr::ArgumentNullException("success");
  if (!failure) throw Zr::ArgumentNullException("failure");
  const Post post = Poster();
  // The response body is dropped and no cache is updated here. The posted action uses nothing of
  // the service, so success is called even if the service is gone by then.
  m_itemService->ClaimBonusMatchReward(
      [post, success](const std::shared_ptr<ClaimBonusRewardResponseBody>&) {
        post([success] { success(); });
      },
      RelayedFailure(std::move(failure)));
}

// ---- IItemService pass-through ----

void EngineItemService::ClaimBonusMatchReward(Abstractions::ClaimBonusRewardSuccess, Failure) {
  // Throws before any request is made, so neither callback runs.
  throw Zr::NotSupportedException("ClaimBonusMatchReward is not implemented; use ClaimMatchRewardBonus");
}

void EngineItemService::GetInventory(Abstractions::GetInventorySuccess onSuccess, Failure onFailure) {
  // This overload and the two below ask the client directly and store nothing in the caches, so
  // they need no Initialize with callbacks first.
  m_itemService->GetInventory(Relayed(std::move(onSuccess)), RelayedFailure(std::move(onFailure)));
}

void EngineItemService::GetGameData(Abstractions::GetGameDataSuccess onSuccess, Failure onFailure) {
  m_itemService->GetGameData(Relayed(std::move(onSuccess)), RelayedFailure(std::move(onFailure)));
}

void EngineItemService::GetDeals(Abstractions::GetDealsSuccess onSuccess, Failure onFailure) {
  m_itemService->GetDeals(Relayed(std::move(onSuccess)), RelayedFailure(std::move(onFailure)));
}

std::shared_ptr<ShopDeal> EngineItemService::GetDealFromIapProductId(const std::string& productId) {
  // Asks the client, not the deals cache, so it does not throw for uninitialised deals as
  // GetDealWithProductId does.
  return m_itemService->GetDealFromIapProductId(productId);
}

// Only logs; the handlers stay subscribed until the destructor runs.
void EngineItemService::Dispose() { Zr::LogInfo("On EngineItemService Dispose"); }

void EngineItemService::Reflect(Zr::ClassBuilder<EngineItemService>& c) {
  // The types listed under Constructor repeat the parameters of the real constructor in order, so
  // both have to change together.
  c.Name("ZibbleRaiders.Items.Client.Engine.EngineItemService")
      .Base<IEngineItemService>()
      .Base<Abstractions::IItemService>()
      .Constructor<std::shared_ptr<ItemsServiceClient>, std::shared_ptr<IMainThreadDispatcher>,
                   std::shared_ptr<IItemEntityDb>, std::shared_ptr<IItemCache>,
                   std::shared_ptr<IGameDataCache>, std::shared_ptr<IDealsCache>,
                   std::shared_ptr<ECS::IEntityDB>>();
}

}  // namespace ZibbleRaiders::Items::Client::Engine
