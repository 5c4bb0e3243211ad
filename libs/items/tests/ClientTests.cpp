// The items service client over the in-memory transport: requests, headers, the completion
// cases and what each leaves in the last inventory and deals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/ItemsServiceClient.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace ZibbleRaiders::Items;
using namespace ZibbleRaiders::Items::Client;
using namespace ZibbleRaiders::Items::Shared::Models;
using Zr::Services::FakeHttpTransport;
using Zr::Services::HttpRequest;
using Zr::Services::HttpResponse;

namespace {

// One item with quantity 120 and one drop time. Later checks look for exactly these numbers to
// tell whether the stored inventory was replaced or left alone.
constexpr const char* kInventory =
    R"({"user_id":3,"items":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e","def_id":"item.currency.zibbletoken",)"
    R"("properties":{"quantity":120}}],"next_drop_times":{"zibbledrop":"2026-12-26T06:00:00Z"}})";
// Two deals, used where a test only needs a download that succeeds and can be counted.
constexpr const char* kDeals =
    R"({"deals":{"a":{"id":"deal.iap.currency.small","price_iap_product_id":"tokens.small"},)"
    R"("b":{"id":"deal.wheel.free","items":[{"def_id":"item.ticket.freewheelspin"}]}}})";

// What the callbacks of one call reported. Success and failure both raise Calls, so a count of 1
// shows that exactly one of them ran, and an empty Status then means it was the success.
struct Outcome {
  int Calls = 0;
  std::optional<int> Status;
  std::string Error;
};

// Runs a real client over a fake transport. Completions are posted to the dispatcher, so a test
// makes its calls, drains, and only then looks at the results.
class ItemsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Shared::Module();
    Client::Module();
    dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
    fake = std::make_shared<FakeHttpTransport>();
    // This hands completions to the dispatcher instead of running them where the transport
    // answers. Without a drain the callbacks of an answered request do not run.
    http = std::make_shared<Zr::Services::HttpClient>(fake, Zr::Services::PostThrough(dispatcher));
    // The address has a path of its own on purpose. The URLs checked in the first test lack it,
    // which shows that the client's paths start at the root of the host.
    http->SetBaseAddress("http://items.test/some/base/");
    // Comes after the address is set, because the client's constructor throws for an HttpClient
    // without one.
    client = std::make_shared<ItemsServiceClient>(http);
  }

  // Success counts as status nullopt.
  template <class... A>
  auto Succeed(Outcome& o) {
    return [&o](const A&...) { ++o.Calls; };
  }
  // The callback keeps a reference to the outcome, so the outcome has to live until the drain that
  // delivers the answer.
  Abstractions::Failure Fail(Outcome& o) {
    return [&o](std::int32_t status, const std::string& error) {
      ++o.Calls;
      o.Status = status;
      o.Error = error;
    };
  }
  void Drain() { dispatcher->Drain(); }

  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> dispatcher;
  std::shared_ptr<FakeHttpTransport> fake;
  std::shared_ptr<Zr::Services::HttpClient> http;
  std::shared_ptr<ItemsServiceClient> client;
};

}  // namespace

// Covers what is sent, not what comes back: most callbacks are null, which the client accepts, and
// the requests are read from the fake afterwards.
TEST_F(ItemsClient, RequestsGoToTheRootPathsWithTheTokenOfTheMomentAndJsonBodies) {
  ASSERT_THROW(ItemsServiceClient(
                   std::make_shared<Zr::Services::HttpClient>(fake, Zr::Services::PostThrough(dispatcher))),
               Zr::ArgumentNullException);
  EXPECT_THROW(client->SetAccessToken(nullptr), Zr::ArgumentNullException);

  client->GetInventory(nullptr, nullptr);  // before a token delegate: no header
  int token = 0;
  // Numbers each call of the delegate, so the header of a request shows how often the token had
  // been asked for by then.
  client->SetAccessToken([&] { return "token-" + std::to_string(++token); });
  client->GetGameData(nullptr, nullptr);
  client->GetDeals(nullptr, nullptr);
  client->ClaimBonusMatchReward(nullptr, nullptr);
  auto deal = std::make_shared<ShopDeal>();
  deal->Id = "deal.x";
  client->PurchaseDeal(deal, 3, "default", true, nullptr, nullptr, nullptr);
  deal->Id = "deal.changed";  // the body was encoded at the call
  Drain();

  // The entries are in the order of the calls above, which the table and the fixed indexes below
  // depend on.
  const auto requests = fake->Requests();
  ASSERT_EQ(requests.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"GET", "http://items.test/api/inventory/"},
                                                          {"GET", "http://items.test/api/config/gamedata/"},
                                                          {"GET", "http://items.test/api/shop/deals"},
                                                          {"POST", "http://items.test/api/match/bonus/claim"},
                                                          {"POST", "http://items.test/api/shop/purchase"}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(requests[i].Method, expected[i].first);
    EXPECT_EQ(requests[i].Url, expected[i].second);
  }
  EXPECT_FALSE(requests[0].Headers.Has("Authorization"));
  EXPECT_EQ(requests[1].Headers.Get("Authorization"), "Bearer token-1");
  // The purchase is the fourth request since the delegate was set. Reading token-4 shows that each
  // request asks once and that no token is kept from an earlier one.
  EXPECT_EQ(requests[4].Headers.Get("Authorization"), "Bearer token-4");
  EXPECT_EQ(requests[3].Body, "");
  // The claim has nothing to send, yet it is still marked as JSON.
  EXPECT_EQ(requests[3].Headers.Get("Content-Type"), "application/json");
  const auto body = nlohmann::json::parse(requests[4].Body);
  EXPECT_EQ(body.at("number_of_times"), 3);
  EXPECT_EQ(body.at("price_name"), "default");
  EXPECT_EQ(body.at("use_substitute_price"), true);
  // The lookup throws if the key is absent, so this demands a receipt written as an explicit null
  // and not left out.
  EXPECT_TRUE(body.at("iap_receipt").is_null());
  // The deal was renamed after the call but before the drain; the old id shows that the body does
  // not depend on the caller's object any more.
  EXPECT_EQ(body.at("deal").at("id"), "deal.x");
}

// The first answer replaces items and drop times together. The second has no items and shows that
// the two parts are then handled separately.
TEST_F(ItemsClient, InventoryIsReplacedWholeAndAnnouncedBeforeTheCallback) {
  fake->On("GET", "/api/inventory/",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, kInventory); });
  // The event handler and the success callback write to the same list, so their order can be
  // compared.
  std::vector<std::string> order;
  client->SubscribeInventoryUpdated(
      Abstractions::InventoryUpdatedHandler([&](const std::shared_ptr<Inventory>& inventory) {
        order.push_back("updated " + std::to_string(inventory->Items.size()));
      }));
  client->GetInventory(
      [&](const std::shared_ptr<Inventory>& inventory) {
        order.push_back("success " + inventory->Items[0].DefId);
      },
      nullptr);
  EXPECT_TRUE(order.empty()) << "never on the caller's stack";
  Drain();
  // The event comes first, so views that listen to it are up to date when the caller's own
  // callback runs.
  EXPECT_EQ(order, (std::vector<std::string>{"updated 1", "success item.currency.zibbletoken"}));
  EXPECT_EQ(client->Inventory()->Items[0].GetQuantity(), 120);
  EXPECT_EQ(client->Inventory()->NextDropTimes.size(), 1u);

  // Drop times without items: the items stay, no event, the times are replaced.
  fake->On("GET", "/api/inventory/", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200, R"({"next_drop_times":{"a":"2026-01-01T00:00:00Z","b":"2026-01-02T00:00:00Z"}})");
  });
  // The subscriber from the first half is still attached. If the second answer raised an event, an
  // entry would show up here.
  order.clear();
  Outcome o;
  client->GetInventory([&](const std::shared_ptr<Inventory>&) { ++o.Calls; }, Fail(o));
  Drain();
  EXPECT_EQ(o.Calls, 1);
  // One call and no status: an answer without items is a success, not a failure.
  EXPECT_FALSE(o.Status);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(client->Inventory()->Items.size(), 1u);
  // Two and not three: the earlier zibbledrop entry is gone, so the times are replaced and not
  // merged.
  EXPECT_EQ(client->Inventory()->NextDropTimes.size(), 2u);
}

// Goes through failures at each stage, from no answer at all to entries that lack an id. Each must
// give one failure callback, no event and an untouched inventory.
TEST_F(ItemsClient, BadAnswersFailOnceAndLeaveTheInventoryAsItWas) {
  fake->On("GET", "/api/inventory/",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, kInventory); });
  // Stores a good inventory first, since "left as it was" could not be seen on an empty one.
  client->GetInventory(nullptr, nullptr);
  Drain();

  struct Case {
    const char* Name;
    HttpResponse Answer;
    // An HTTP error keeps its own code. Status 0 stands for failures without one, including 200
    // answers whose body cannot be used.
    int Status;
    // Only a part of the text is compared. For entries it names the position and the field, such
    // as items[0].def_id, so the message must lead to the faulty value.
    const char* ErrorPart;
  };
  const Case cases[] = {
      {"no answer",
       HttpResponse::NoAnswer(Zr::Services::HttpFailure::Transport, "Couldn't connect to server"), 0,
       "connect"},
      {"error status", FakeHttpTransport::Text(503, "maintenance"), 503, "maintenance"},
      {"malformed", FakeHttpTransport::Json(200, R"({"items":[)"), 0, "Failed to deserialize response body."},
      {"null body", FakeHttpTransport::Json(200, "null"), 0, "Failed to deserialize response body."},
      {"mistyped", FakeHttpTransport::Json(200, R"({"items":[{"def_id":5}]})"), 0, "items[0].def_id"},
      {"entry without id",
       FakeHttpTransport::Json(200,
                               R"({"items":[{"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e"}]})"),
       0, "items[0] has no def_id"},
      {"entry without instance", FakeHttpTransport::Json(200, R"({"items":[{"def_id":"item.weapon.smg"}]})"),
       0, "items[0] has no item_instance_id"},
  };
  for (const Case& c : cases) {
    // Adds the case name to failure output, as all cases share the same checks.
    SCOPED_TRACE(c.Name);
    // Registering the path again replaces the earlier answer. The response is captured by value,
    // so the handler does not refer to the table.
    fake->On("GET", "/api/inventory/", [answer = c.Answer](const HttpRequest&) { return answer; });
    Outcome o;
    int events = 0;
    // Kept in a variable because the same handler is needed to unsubscribe. It refers to a counter
    // of this round and must be removed before the round ends.
    Abstractions::InventoryUpdatedHandler count([&](const std::shared_ptr<Inventory>&) { ++events; });
    client->SubscribeInventoryUpdated(count);
    client->GetInventory([&](const std::shared_ptr<Inventory>&) { ++o.Calls; }, Fail(o));
    Drain();
    client->UnsubscribeInventoryUpdated(count);
    EXPECT_EQ(o.Calls, 1);
    // An empty Status is not equal to any number, so this also fails if the success callback ran
    // instead.
    EXPECT_EQ(o.Status, c.Status);
    EXPECT_NE(o.Error.find(c.ErrorPart), std::string::npos) << o.Error;
    EXPECT_EQ(events, 0);
    // Stops the test if the items are gone, so the next line does not read past the end of the
    // list.
    ASSERT_EQ(client->Inventory()->Items.size(), 1u);
    EXPECT_EQ(client->Inventory()->Items[0].GetQuantity(), 120);
  }
}

// Both calls answer with status 200, but only the purchase brings an updated inventory. The claim
// has to turn its empty object into a failure.
TEST_F(ItemsClient, PurchaseAndClaimReplaceTheInventoryOrSayWhatIsMissing) {
  fake->On("POST", "/api/shop/purchase", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200, R"({"roll_info":[{"rolled_index":0,"duplicate":false}],"updated_inventory":[)"
             R"({"item_instance_id":"0f8fad5b-d9cb-469f-a165-70867728950e","def_id":"item.weapon.smg"}]})");
  });
  fake->On("POST", "/api/match/bonus/claim",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, "{}"); });
  // Counts across both calls, so the final value of 1 also proves that the failed claim raised no
  // event.
  int events = 0;
  client->SubscribeInventoryUpdated(
      Abstractions::InventoryUpdatedHandler([&](const std::shared_ptr<Inventory>&) { ++events; }));
  Outcome bought, claimed;
  client->PurchaseDeal(
      std::make_shared<ShopDeal>(), 1, "default", false, nullptr,
      [&](const auto& response) {
        ++bought.Calls;
        // Checked inside the callback, because after the drain it could no longer be told whether
        // the event came before it.
        EXPECT_EQ(events, 1);
        EXPECT_EQ(response->RollInfo.size(), 1u);
      },
      Fail(bought));
  client->ClaimBonusMatchReward([&](const auto&) { ++claimed.Calls; }, Fail(claimed));
  Drain();
  EXPECT_EQ(bought.Calls, 1);
  EXPECT_FALSE(bought.Status);
  // The claim was handled in the same drain; the bought item still being there shows that its
  // failure did not clear the inventory.
  EXPECT_EQ(client->Inventory()->Items.at(0).DefId, "item.weapon.smg");
  EXPECT_EQ(claimed.Calls, 1);
  // The HTTP status was 200. The failure was found in the content, so 0 is reported.
  EXPECT_EQ(claimed.Status, 0);
  EXPECT_EQ(claimed.Error, "Failed to get updated inventory.");
  EXPECT_EQ(events, 1);
}

// A 400 means that the deals the player sees may be out of date, so the client downloads them
// again before it reports the refusal. The three rounds cover a good re-read, a failed one, and a
// status that causes none.
TEST_F(ItemsClient, ARefusedPurchaseReReadsTheDealsFirstOtherFailuresDoNot) {
  // The purchase handler captures this by reference, so changing it later changes the next answer
  // without a new registration.
  int status = 400;
  fake->On("POST", "/api/shop/purchase",
           [&](const HttpRequest&) { return FakeHttpTransport::Text(status, "Deal expired"); });
  fake->On("GET", "/api/shop/deals", [](const HttpRequest&) { return FakeHttpTransport::Json(200, kDeals); });
  std::vector<std::string> order;
  client->SubscribeDealsUpdated(Abstractions::DealsUpdatedHandler([&] { order.push_back("deals"); }));
  auto buy = [&] {
    client->PurchaseDeal(
        std::make_shared<ShopDeal>(), 1, "default", false, nullptr,
        [&](const auto&) { order.push_back("success"); },
        [&](std::int32_t s, const std::string& e) { order.push_back(std::to_string(s) + " " + e); });
    // One drain has to finish the purchase and the re-read that it starts from its own completion,
    // as the order is checked right after.
    Drain();
  };
  buy();
  // The event comes before the failure callback, so a caller reacting to the refusal already finds
  // the new deals.
  EXPECT_EQ(order, (std::vector<std::string>{"deals", "400 Deal expired"}));
  ASSERT_TRUE(client->Deals());
  EXPECT_EQ(client->Deals()->size(), 2u);

  // The re-read failing still reports the refusal.
  fake->On("GET", "/api/shop/deals", [](const HttpRequest&) { return FakeHttpTransport::Text(500, "down"); });
  order.clear();
  buy();
  // A failed re-read raises no event and its own error does not replace the one from the purchase.
  EXPECT_EQ(order, (std::vector<std::string>{"400 Deal expired"}));

  status = 500;
  order.clear();
  buy();
  EXPECT_EQ(order, (std::vector<std::string>{"500 Deal expired"}));
  // Two refused purchases with one re-read each make four requests, and the purchase answered with
  // 500 adds only itself.
  EXPECT_EQ(fake->Requests().size(), 5u);
}

// One unreadable field costs only that field, while a body without usable structure fails the
// whole call and keeps the previous deals.
TEST_F(ItemsClient, DealsSkipWhatCannotBeReadAndFindProductsOfTheLastDownload) {
  // Before the first download a lookup finds nothing; it neither fails nor starts a request of its
  // own that the test would have to answer.
  EXPECT_FALSE(client->GetDealFromIapProductId("tokens.small"));
  std::vector<std::string> logged;
  // The handler is shared by the whole process and refers to a local list, so it has to be reset
  // before this test ends.
  Zr::SetLogHandler([&](Zr::LogLevel, std::string_view text) { logged.emplace_back(text); });
  fake->On("GET", "/api/shop/deals", [](const HttpRequest&) {
    return FakeHttpTransport::Json(
        200,
        R"({"deals":{"a":{"id":"deal.iap.currency.small","price_iap_product_id":"tokens.small","start_time":"yesterday"},)"
        R"("b":{"id":"deal.wheel.free","items":[{"def_id":"item.ticket.freewheelspin"}]}}})");
  });
  Outcome o;
  // Adds the number of deals and not 1, so the 2 expected below means that both deals survived in
  // a single success.
  client->GetDeals([&](const auto& body) { o.Calls += static_cast<int>(body->Deals->size()); }, Fail(o));
  Drain();
  Zr::SetLogHandler(nullptr);
  EXPECT_EQ(o.Calls, 2);
  ASSERT_EQ(logged.size(), 1u);
  // The log entry gives the path down to the field, with the deal's key in brackets.
  EXPECT_NE(logged[0].find("deals[a].start_time"), std::string::npos) << logged[0];
  auto found = client->GetDealFromIapProductId("tokens.small");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Id, "deal.iap.currency.small");
  // The deal is kept and can be found by its product; only the start time that could not be read
  // is left empty.
  EXPECT_FALSE(found->StartTime);
  EXPECT_FALSE(client->GetDealFromIapProductId("tokens.large"));

  // An object without deals, an array instead of an object, and JSON that breaks off.
  for (const char* body : {R"({"other":1})", "[]", "{"}) {
    fake->On("GET", "/api/shop/deals",
             [body](const HttpRequest&) { return FakeHttpTransport::Json(200, body); });
    Outcome bad;
    client->GetDeals([&](const auto&) { ++bad.Calls; }, Fail(bad));
    Drain();
    EXPECT_EQ(bad.Calls, 1);
    EXPECT_EQ(bad.Error, "Failed to deserialize response body.") << body;
    // Still the two deals of the good download, so a bad answer does not empty the list.
    EXPECT_EQ(client->Deals()->size(), 2u);
  }
}

// Three ways in which the normal path is cut short: a subscriber throws, the token delegate
// throws, and the client is destroyed while a call is open. The caller still hears exactly once
// each time.
TEST_F(ItemsClient, EveryCallEndsInOneCallbackEvenWhenHandlersFailOrTheClientGoes) {
  fake->On("GET", "/api/inventory/",
           [](const HttpRequest&) { return FakeHttpTransport::Json(200, kInventory); });
  // Swallows log output caused by the throwing handler.
  Zr::SetLogHandler([](Zr::LogLevel, std::string_view) {});
  client->SubscribeInventoryUpdated(Abstractions::InventoryUpdatedHandler(
      [](const std::shared_ptr<Inventory>&) { throw Zr::InvalidOperationException("view gone"); }));
  Outcome o;
  client->GetInventory([&](const auto&) { ++o.Calls; }, Fail(o));
  Drain();
  Zr::SetLogHandler(nullptr);
  EXPECT_EQ(o.Calls, 1);
  // The exception does not leave the drain. It is turned into a failure with status 0 and its text
  // is passed on.
  EXPECT_EQ(o.Status, 0);
  EXPECT_NE(o.Error.find("view gone"), std::string::npos);
  // The answer did contain a drop time. Its absence shows that the times are stored after the
  // event, a step this call did not reach.
  EXPECT_TRUE(client->Inventory()->NextDropTimes.empty()) << "the handling ended at the failed handler";

  // A token delegate that fails reports at once.
  client->SetAccessToken([]() -> std::string { throw Zr::InvalidOperationException("no session"); });
  Outcome claim;
  client->ClaimBonusMatchReward([&](const auto&) { ++claim.Calls; }, Fail(claim));
  // Checked without a drain: a request that cannot be built is reported during the call itself,
  // unlike answers, which wait for the dispatcher.
  EXPECT_EQ(claim.Calls, 1);
  EXPECT_NE(claim.Error.find("no session"), std::string::npos);

  // Pending calls of a client that goes away still end once, with a failure.
  client->SetAccessToken([] { return std::string("t"); });
  // Holds the answer back so the request is still open when the client is released below.
  fake->Hold(true);
  Outcome pending;
  client->GetGameData([&](const auto&) { ++pending.Calls; }, Fail(pending));
  // The test gives up both of its references, while the dispatcher and the fake live on and can
  // still deliver.
  client.reset();
  http.reset();
  // Drained before and after the held answer is let go. A failure sent when the client goes and a
  // late answer must not add up to two callbacks.
  Drain();
  fake->Release();
  Drain();
  EXPECT_EQ(pending.Calls, 1);
  EXPECT_EQ(pending.Status, 0);
}
