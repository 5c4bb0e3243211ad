// The engine item service over the in-memory transport: start-up downloads, main-thread order,
// purchases and claims, reads before and after the caches are filled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ItemsTestSupport.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "Zr/Exceptions.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace ItemsTest;
using namespace ZibbleRaiders::Items;
using namespace ZibbleRaiders::Items::ItemImplementers;
using ClientEngine::EngineItemService;
using ClientEngine::IItemPtr;
using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpRequest;
namespace ECS = Kelvora::Engine::ECS;

namespace {

// The token stack and the smg keep these instance ids in the later answers. The ids are the keys
// of the instances, which is why an item a test already holds can change when a new inventory
// arrives.
constexpr const char* kInventory =
    R"({"items":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e","def_id":"item.currency.zibbletoken","properties":{"quantity":120}},)"
    R"({"item_instance_id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","def_id":"item.weapon.smg"}],"next_drop_times":{"zibbledrop":"2026-12-26T06:00:00Z"}})";
// Key "b" stands before "a" in this text, yet the start-up test expects the deal under "a" first.
// The rifle's price of 100 tokens is what the purchase answer below takes off.
constexpr const char* kDeals =
    R"({"deals":{"b":{"id":"deal.weapon.rifle","items":[{"def_id":"item.weapon.rifle"}],"prices":{"default":[{"def_id":"item.currency.zibbletoken","properties":{"quantity":100}}]}},)"
    R"("a":{"id":"deal.iap.currency.small","price_iap_product_id":"tokens.small"}}})";
constexpr const char* kGameData =
    R"({"leveling":{"item_leveling":{}},"zibble_road":[{"category":"weapon"}]})";
// The state after buying the rifle: tokens go from 120 to 20, the smg is unchanged and the rifle
// is new. The roll list is empty because the deal has no chance items.
constexpr const char* kBought =
    R"({"roll_info":[],"updated_inventory":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e","def_id":"item.currency.zibbletoken","properties":{"quantity":20}},)"
    R"({"item_instance_id":"7c9e6679-7425-40de-944b-e07fc1f90ae7","def_id":"item.weapon.smg"},)"
    R"({"item_instance_id":"e02fd0e4-00fd-090a-ca30-0d00a0038ba0","def_id":"item.weapon.rifle"}]})";

class EngineItems : public ::testing::Test {
 protected:
  // The routes are in place before any service call, and each test may register a route again to
  // change its answer. The real client and database are used; just the transport is faked.
  void SetUp() override {
    Modules();
    dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
    fake = std::make_shared<FakeHttpTransport>();
    fake->On("GET", "/api/inventory/",
             [](const HttpRequest&) { return FakeHttpTransport::Json(200, kInventory); });
    fake->On("GET", "/api/shop/deals",
             [](const HttpRequest&) { return FakeHttpTransport::Json(200, kDeals); });
    fake->On("GET", "/api/config/gamedata/",
             [](const HttpRequest&) { return FakeHttpTransport::Json(200, kGameData); });
    fake->On("POST", "/api/shop/purchase",
             [](const HttpRequest&) { return FakeHttpTransport::Json(200, kBought); });
    // Answers are posted through the dispatcher, so after a call nothing has arrived until the
    // test drains it. That makes the order of events repeatable and lets tests check the state
    // before delivery.
    auto http = std::make_shared<Zr::Services::HttpClient>(fake, Zr::Services::PostThrough(dispatcher));
    http->SetBaseAddress("http://items.test/");
    client = std::make_shared<Client::ItemsServiceClient>(http);
    loader = std::make_shared<MapAssetLoader>();
    AddAssets(*loader);
    store = std::make_shared<ECS::EntityDB>();
    db = std::make_shared<ClientEngine::ItemEntityDb>(store, loader);
    db->Initialize(kCatalog);
    // One database object fills four of the service's roles, and the service receives the same
    // store the database was built on. Tests can therefore inspect through db what the service has
    // written.
    service = std::make_shared<EngineItemService>(client, dispatcher, db, db, db, db, store);
    // This overload just supplies the token source and sends nothing; the locked-cache test counts
    // on no request having gone out. The overload with callbacks starts the downloads.
    service->Initialize([] { return std::string("access-token"); });
  }
  void Drain() { dispatcher->Drain(); }
  // Initialize and drain; "success" or "failure <status>".
  std::vector<std::string> Start() {
    // The callbacks hold a reference to this local vector, so the drain must run them before the
    // function returns. Collecting the calls in a list also reveals a callback that ran twice.
    std::vector<std::string> calls;
    service->Initialize([&] { calls.push_back("success"); },
                        [&](std::int32_t status, const std::string&) {
                          calls.push_back("failure " + std::to_string(status));
                        });
    Drain();
    return calls;
  }

  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> dispatcher;
  std::shared_ptr<FakeHttpTransport> fake;
  std::shared_ptr<Client::ItemsServiceClient> client;
  std::shared_ptr<MapAssetLoader> loader;
  std::shared_ptr<ECS::EntityDB> store;
  std::shared_ptr<ClientEngine::ItemEntityDb> db;
  std::shared_ptr<EngineItemService> service;
};

}  // namespace

TEST_F(EngineItems, ConstructionNamesTheFirstMissingArgument) {
  // Returns an empty string when nothing is thrown, so the name searches below fail in that case.
  // Exceptions of another type pass through and fail the test.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Zr::ArgumentNullException& e) {
      return e.Message();
    }
    return std::string();
  };
  // The dispatcher is null too, but the message has to name the earlier argument. The next case
  // does the same for dealsCache, with the store after it also null.
  const std::string itemService =
      message([&] { EngineItemService(nullptr, nullptr, db, db, db, db, store); });
  const std::string dealsCache =
      message([&] { EngineItemService(client, dispatcher, db, db, db, nullptr, nullptr); });
  EXPECT_NE(itemService.find("itemService"), std::string::npos) << itemService;
  EXPECT_NE(dealsCache.find("dealsCache"), std::string::npos) << dealsCache;
  // An empty token function counts as a missing argument and is refused when it is handed over,
  // not at the first request.
  EXPECT_THROW(service->Initialize(Client::Abstractions::GetAccessToken()), Zr::ArgumentNullException);
}

TEST_F(EngineItems, ReadsBeforeTheDownloadsAreRefusedButTheCatalogueServesAtOnce) {
  IItemPtr item;
  // ADD_FAILURE records a missing error and goes on, so one failing read does not hide the result
  // of the others.
  auto expectMessage = [](const std::function<void()>& f, const std::string& text) {
    try {
      f();
      ADD_FAILURE() << "no error, expected " << text;
    } catch (const Zr::Exception& e) {
      EXPECT_EQ(e.Message(), text);
    }
  };
  // The service throws here even from a Try call, whereas the database asked directly before its
  // first fill answers false. Code that may run before the downloads finish has to handle the
  // error.
  expectMessage([&] { service->TryGetInventoryItem<ItemImplementer>("item.weapon.smg", item); },
                "Inventory is not initialized");
  expectMessage([&] { service->GetDeals(); }, "deals are not initialized");
  expectMessage([&] { service->GetGameData(); }, "game data is not initialized");
  // GetItem needs the catalogue alone, which SetUp has loaded. It returns a new instance on each
  // call, unlike inventory reads, which find an existing instance by its guid.
  auto a = service->GetItem<LoadoutImplementer>("item.weapon.smg");
  auto b = service->GetItem<LoadoutImplementer>("item.weapon.smg");
  EXPECT_NE(a, b) << "every GetItem is a new instance";
  EXPECT_EQ(a->GetComponent<IItemRarityComponent>()->Rarity(), ItemRarity::Rare);
  // An item without a quantity property counts as one.
  EXPECT_EQ(a->Quantity(), 1);
}

TEST_F(EngineItems, InitializeFillsAllThreeCachesThenRaisesTheEvent) {
  std::vector<std::string> order;
  service->SubscribeInventoryUpdated(
      ClientEngine::InventoryChangedHandler([&] { order.push_back("inventory updated"); }));
  // This handler reads the cache flag while it runs. It is called before the service has stored
  // the deals, so a subscriber must not read the new deals back from the service at this point.
  service->SubscribeDealsUpdated(Client::Abstractions::DealsUpdatedHandler([&] {
    order.push_back(std::string("deals updated, cache ") + (db->DealsCacheInitialized() ? "set" : "not set"));
  }));
  service->Initialize([&] { order.push_back("success"); },
                      [&](std::int32_t, const std::string&) { order.push_back("failure"); });
  EXPECT_TRUE(order.empty());
  Drain();
  // Success comes before the inventory event at start-up. A purchase uses the opposite order, so
  // code that listens to both must not assume one fixed order.
  EXPECT_EQ(order,
            (std::vector<std::string>{"deals updated, cache not set", "success", "inventory updated"}));

  IItemPtr tokens;
  ASSERT_TRUE(service->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", tokens));
  EXPECT_EQ(tokens->Quantity(), 120);
  // The filter is an id prefix: it keeps the smg and leaves the tokens out.
  EXPECT_EQ(service->GetInventory<ItemImplementer>({"item.weapon."}).ToVector().size(), 1u);
  Shared::Models::DateTime drop;
  EXPECT_TRUE(service->TryGetNextDropTime("zibbledrop", drop));
  // Deals keep the service's order, as the map arrived.
  std::vector<std::string> ids;
  for (const auto& deal : service->GetDeals()) ids.push_back(deal->Id());
  EXPECT_EQ(ids, (std::vector<std::string>{"deal.iap.currency.small", "deal.weapon.rifle"}));
  EXPECT_EQ(service->GetGameData()->ZibbleRoad.size(), 1u);
  // The loop covers every request sent so far, so each of the downloads must have carried the
  // token from SetUp.
  for (const auto& request : fake->Requests())
    EXPECT_EQ(request.Headers.Get("Authorization"), "Bearer access-token");
}

TEST_F(EngineItems, OneFailedDownloadReportsOnceAndTheOthersStillFill) {
  // Registering a route again replaces its earlier answer. The inventory route keeps its good one.
  fake->On("GET", "/api/shop/deals", [](const HttpRequest&) { return FakeHttpTransport::Text(503, "down"); });
  fake->On("GET", "/api/config/gamedata/",
           [](const HttpRequest&) { return FakeHttpTransport::Text(500, "also down"); });
  // Two of the three downloads fail, but the failure callback runs once. It carries the 500 of the
  // game data and not the 503 of the deals.
  EXPECT_EQ(Start(), (std::vector<std::string>{"failure 500"}));
  // Each cache is filled on its own, so a failure elsewhere does not discard the inventory that
  // did arrive.
  EXPECT_TRUE(db->InventoryCacheInitialized());
  EXPECT_FALSE(db->DealsCacheInitialized());

  // A later call fetches all three again.
  fake->On("GET", "/api/shop/deals", [](const HttpRequest&) { return FakeHttpTransport::Json(200, kDeals); });
  fake->On("GET", "/api/config/gamedata/",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, kGameData); });
  // The inventory cache is already filled at this point, yet the count must rise by 3: a repeated
  // Initialize fetches everything again, not just what failed.
  const std::size_t before = fake->Requests().size();
  EXPECT_EQ(Start(), std::vector<std::string>{"success"});
  EXPECT_EQ(fake->Requests().size(), before + 3);
}

TEST_F(EngineItems, LockedCachesCompleteAtOnceWithoutRequests) {
  const std::vector<ClientItem> inventory = {Owned("item.weapon.smg", kGuidB)};
  const std::vector<ShopDeal> deals;
  // The caches have to be filled before the lock, because updates made after it are ignored. Empty
  // deals and an empty game data body are enough to count as filled.
  db->UpdateInventoryCache(&inventory);
  db->UpdateDealsCache(&deals);
  db->UpdateGameDataCache(std::make_shared<Shared::ResponseBodies::GetGameDataResponseBody>());
  db->LockCaches();
  std::vector<std::string> order;
  service->SubscribeInventoryUpdated(
      ClientEngine::InventoryChangedHandler([&] { order.push_back("event"); }));
  // With all caches locked there is nothing to wait for, so success runs inside this call. The
  // inventory event still goes through the dispatcher and appears after the drain. A null failure
  // callback is accepted.
  service->Initialize([&] { order.push_back("success"); }, nullptr);
  EXPECT_EQ(order, std::vector<std::string>{"success"}) << "on the calling thread";
  Drain();
  EXPECT_EQ(order, (std::vector<std::string>{"success", "event"}));
  EXPECT_TRUE(fake->Requests().empty());
  // Clear leaves locked caches in place, so the smg can still be read afterwards.
  service->Clear();
  IItemPtr item;
  EXPECT_TRUE(service->TryGetInventoryItem<ItemImplementer>("item.weapon.smg", item));
}

TEST_F(EngineItems, APurchaseWritesTheCacheBeforeSubscribersAndSuccessRun) {
  ASSERT_EQ(Start(), std::vector<std::string>{"success"});
  std::vector<std::string> order;
  // The handler reads back through the service, which makes the recorded text show whether the
  // cache was already written when the event ran.
  service->SubscribeInventoryUpdated(ClientEngine::InventoryChangedHandler([&] {
    IItemPtr rifle;
    order.push_back(service->TryGetInventoryItem<ItemImplementer>("item.weapon.rifle", rifle)
                        ? "event sees rifle"
                        : "event misses rifle");
  }));
  service->PurchaseDeal(
      service->GetDeal("deal.weapon.rifle"), 1, "default", false, nullptr,
      [&](const auto&) { order.push_back("success"); },
      [&](std::int32_t, const std::string&) { order.push_back("failure"); });
  Drain();
  // Both steps happen after the cache write, and the event runs first. A success callback can
  // therefore rely on subscribers having seen the new inventory.
  EXPECT_EQ(order, (std::vector<std::string>{"event sees rifle", "success"}));
  IItemPtr tokens;
  service->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", tokens);
  // 120 tokens less the price of 100.
  EXPECT_EQ(tokens->Quantity(), 20);

  // A view that is no deal record underneath is refused before anything is sent.
  class Pretend final : public ClientEngine::IShopDeal {
   public:
    // The purchase is refused for the object's type, so the values returned by this class do not
    // matter. The three text getters share one string because they return references and need a
    // member that outlives the call.
    const std::string& Id() const override { return m_id; }
    const std::string& Name() const override { return m_id; }
    const std::string& Description() const override { return m_id; }
    bool IsIap() const override { return false; }
    std::optional<Shared::Models::DateTime> StartTime() const override { return std::nullopt; }
    std::optional<Shared::Models::DateTime> EndTime() const override { return std::nullopt; }
    bool TryGetItems(const ClientEngine::ImplementerType&, ClientEngine::Sequence<IItemPtr>&) const override {
      return false;
    }
    bool TryGetChanceItems(const ClientEngine::ImplementerType&,
                           std::vector<std::shared_ptr<ClientEngine::IChanceItem>>&) const override {
      return false;
    }
    bool TryGetPriceItemsUsingSubstitutePrice(const ClientEngine::ImplementerType&, const std::string&,
                                              std::int32_t,
                                              ClientEngine::Sequence<IItemPtr>&) const override {
      return false;
    }
    bool TryGetPriceItems(const ClientEngine::ImplementerType&, const std::string&, bool,
                          ClientEngine::Sequence<IItemPtr>&) const override {
      return false;
    }
    bool TryGetIapProductId(std::string&) const override { return false; }
    bool TryGetRequirements(std::shared_ptr<ClientEngine::IDealRequirements>&) const override {
      return false;
    }
    bool TryGetPriceData(const std::string&, ClientEngine::Sequence<Item>&) const override { return false; }
    std::vector<Item> GetGainedItemsData(const std::vector<RollInfo>*) const override { return {}; }

   private:
    std::string m_id = "deal.pretend";
  };
  // Taken after the successful purchase, so the comparison at the end covers both refused calls
  // together.
  const std::size_t sent = fake->Requests().size();
  try {
    // The error is thrown out of the call itself and does not arrive through the failure callback,
    // so callers need to handle both ways of failing.
    service->PurchaseDeal(
        std::make_shared<Pretend>(), 1, "default", false, nullptr, [](const auto&) {},
        [](std::int32_t, const std::string&) {});
    FAIL();
  } catch (const Zr::InvalidCastException& e) {
    // The message is matched in two halves, leaving the text inside the parentheses out of the
    // check.
    EXPECT_NE(e.Message().find("'deal ("), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find(")' is not of type 'ShopDeal'"), std::string::npos) << e.Message();
  }
  // Unlike Initialize and UpdateInventory, which accept a null failure callback, a purchase
  // without a success callback is refused before it is sent.
  EXPECT_THROW(service->PurchaseDeal(service->GetDeal("deal.weapon.rifle"), 1, "default", false, nullptr,
                                     nullptr, [](std::int32_t, const std::string&) {}),
               Zr::ArgumentNullException);
  EXPECT_EQ(fake->Requests().size(), sent);
}

TEST_F(EngineItems, AClaimLeavesTheCachesUntilTheNextInventoryUpdate) {
  ASSERT_EQ(Start(), std::vector<std::string>{"success"});
  // The answer reports 500 tokens while the cache still holds 120, so the two values tell the
  // claim's answer and the cached state apart.
  fake->On("POST", "/api/match/bonus/claim", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200, R"({"updated_inventory":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
             R"("def_id":"item.currency.zibbletoken","properties":{"quantity":500}}]})");
  });
  int engineEvents = 0, clientEvents = 0;
  // The type of the handler selects the event. This one follows changes to the engine's cached
  // inventory, the next one follows answers received by the client.
  service->SubscribeInventoryUpdated(ClientEngine::InventoryChangedHandler([&] { ++engineEvents; }));
  service->SubscribeInventoryUpdated(
      Client::Abstractions::InventoryUpdatedHandler([&](const auto&) { ++clientEvents; }));
  bool claimed = false;
  service->ClaimMatchRewardBonus([&] { claimed = true; }, [](std::int32_t, const std::string&) {});
  Drain();
  EXPECT_TRUE(claimed);
  // A claim raises the client event alone and leaves the cache unwritten, so the tokens still read
  // 120. Code that needs the new amount has to call UpdateInventory.
  EXPECT_EQ(engineEvents, 0);
  EXPECT_EQ(clientEvents, 1);
  IItemPtr tokens;
  service->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", tokens);
  EXPECT_EQ(tokens->Quantity(), 120);

  fake->On("GET", "/api/inventory/", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200, R"({"items":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e",)"
             R"("def_id":"item.currency.zibbletoken","properties":{"quantity":500}}]})");
  });
  bool updated = false;
  service->UpdateInventory([&] { updated = true; }, nullptr);
  Drain();
  EXPECT_TRUE(updated);
  // The pointer was fetched before the refresh and is not looked up again. The entry has the same
  // instance id, so the new quantity of 500 is written into the object already held.
  EXPECT_EQ(tokens->Quantity(), 500) << "the refresh rewrote the same instance";
  EXPECT_EQ(engineEvents, 1);
  // Refused as unsupported even though both callbacks are null, so the result does not depend on
  // the arguments.
  EXPECT_THROW(service->ClaimBonusMatchReward(nullptr, nullptr), Zr::NotSupportedException);
}

TEST_F(EngineItems, ABadInventoryAnswerFailsAndKeepsTheCachedInventory) {
  ASSERT_EQ(Start(), std::vector<std::string>{"success"});
  // The status is 200 and the body is well-formed JSON, but def_id is a number where text is
  // expected. The failure therefore comes from reading the body, not from the transport.
  fake->On("GET", "/api/inventory/",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, R"({"items":[{"def_id":17}]})"); });
  std::string error;
  service->UpdateInventory(
      [] {}, [&](std::int32_t status, const std::string& e) { error = std::to_string(status) + " " + e; });
  Drain();
  // The status passed on is 0, not the 200 that was received. Failure handlers must not assume an
  // HTTP error code.
  EXPECT_NE(error.find("0 Failed to deserialize response body."), std::string::npos) << error;
  IItemPtr tokens;
  ASSERT_TRUE(service->TryGetInventoryItem<CurrencyImplementer>("item.currency.zibbletoken", tokens));
  // The old quantity is still there, so the cache is not emptied before the new answer has been
  // read successfully.
  EXPECT_EQ(tokens->Quantity(), 120);
}
