// The local items service over loopback HTTP: accounts from verified tokens, purchases that take
// the price and grant the items or change nothing, concurrent purchases, a kill mid-purchase,
// match rewards and the bonus, injected faults seen through the client, and the executable.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Inventory.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "LocalServices/Store/StoreService.h"
#include "ZibbleRaiders/Items/Client/ItemsServiceClient.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/Http.h"
#include "Zr/Services/Tokens.h"

// POSIX leaves this declaration to the program. The process test passes it to posix_spawn so that
// the child inherits the environment.
extern char** environ;

using namespace LocalServices::Items;
using namespace ZibbleRaiders::Items;
using namespace ZibbleRaiders::Items::Shared::Models;
using Zr::Services::HttpResponse;

namespace {

// Made on first use and kept for the whole run: generating RSA keys is slow, and tokens must be
// signed with the same pair whose public half the services receive.
const Zr::Services::RsaKey& IdentityKey() {
  static const Zr::Services::RsaKey key = Zr::Services::RsaKey::Generate(2048);
  return key;
}

// `sub` is pasted into the JSON as it is, so "42" becomes a number and "\"not-a-number\"" a
// string. The defaults give a token that is valid for an hour; another key or issuer gives one the
// service must refuse.
std::string TokenFor(const std::string& sub, const Zr::Services::RsaKey& key = IdentityKey(),
                     const std::string& issuer = "zr-identity") {
  const auto exp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      3600;
  return Zr::Services::SignToken(key, R"({"iss":")" + issuer + R"(","sub":)" + sub +
                                          R"(,"username":"tester","exp":)" + std::to_string(exp) + "}");
}

// Returns an existing, empty folder. The process id separates parallel runs, and the name
// separates tests within one run.
std::filesystem::path FreshFolder(const std::string& name) {
  auto folder =
      std::filesystem::temp_directory_path() / ("zr-items-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// StorePublicKey stays unset here. The fixture adds it, and the receipt test builds a service
// without it to see receipts refused.
ItemsServiceOptions Options(const std::filesystem::path& folder) {
  ItemsServiceOptions options;
  options.DataDirectory = folder;
  options.IdentityPublicKey = IdentityKey().PublicKey();
  options.MatchResultKey = "room-server-key";
  options.Seed = 7;
  return options;
}

// The test's thread is the main thread: completions run while it pumps.
class Caller {
 public:
  // The client is given the dispatcher to post its completions through, so callbacks run inside
  // Pump on the calling thread.
  explicit Caller(const std::string& baseAddress)
      : m_dispatcher(std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>()),
        m_http(std::make_shared<Zr::Services::HttpClient>(Zr::Services::CreateCurlTransport(),
                                                          Zr::Services::PostThrough(m_dispatcher))) {
    m_http->SetBaseAddress(baseAddress);
  }
  // Turns the asynchronous client into a blocking call. An empty token sends no Authorization
  // header at all, which is how the tests make an anonymous request.
  HttpResponse Send(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body = "") {
    Zr::Services::HttpRequest request;
    request.Method = method;
    request.Url = path;
    request.Body = body;
    if (!token.empty()) request.Headers.Add("Authorization", "Bearer " + token);
    if (method == "POST") request.Headers.Add("Content-Type", "application/json");
    std::optional<HttpResponse> answer;
    // The callback writes to a local by reference, so Send must not return before it has run; Pump
    // waits for that.
    m_http->Send(request, [&](HttpResponse r) { answer = std::move(r); });
    Pump([&] { return answer.has_value(); });
    return *answer;
  }
  template <class Pred>
  void Pump(Pred done) {
    // The steady clock keeps the 20-second limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      m_dispatcher->Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more drain picks up a completion that was queued after the loop's last one, so an answer
    // that arrives right at the deadline still counts.
    m_dispatcher->Drain();
    ASSERT_TRUE(done()) << "no answer in time";
  }
  const std::shared_ptr<Zr::Services::HttpClient>& Http() const { return m_http; }

 private:
  std::shared_ptr<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher> m_dispatcher;
  std::shared_ptr<Zr::Services::HttpClient> m_http;
};

// `extraDeal` is raw JSON placed inside the deal object after its id, so it has to begin with a
// comma; `receipt` is raw JSON too. PurchaseBody("deal.headwear.cap") gives
// {"number_of_times":1,"deal":{"id":"deal.headwear.cap"},"price_name":"default","use_substitute_price":false,"iap_receipt":null}.
std::string PurchaseBody(const std::string& dealId, int times = 1, const std::string& priceName = "default",
                         bool substitute = false, const std::string& extraDeal = "",
                         const std::string& receipt = "null") {
  return R"({"number_of_times":)" + std::to_string(times) + R"(,"deal":{"id":")" + dealId + "\"" + extraDeal +
         R"(},"price_name":")" + priceName + R"(","use_substitute_price":)" +
         (substitute ? "true" : "false") + R"(,"iap_receipt":)" + receipt + "}";
}

// Counts with the function from Inventory.h, so a test need not know how an owned quantity is
// stored.
std::int64_t OwnedOf(const std::vector<ClientItem>& items, const std::string& defId) {
  return LocalServices::Items::Owned(items, defId);
}

// Each test gets its own folder, store service and items service, plus a client and a token for
// account 42, the account that Inventory reads.
class ItemsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    LocalServices::Store::StoreServiceOptions storeOptions;
    storeOptions.DataDirectory = folder / "store";
    store = std::make_unique<LocalServices::Store::StoreService>(storeOptions);
    store->Start();
    auto options = Options(folder);
    // The store has to exist first: the items service checks receipts with the public key the
    // store hands out here.
    options.StorePublicKey = store->PublicKey();
    service = std::make_unique<ItemsService>(std::move(options));
    service->Start();
    client = std::make_unique<Caller>(service->BaseAddress());
    token = TokenFor("42");
  }
  // Takes things down in the reverse order of SetUp, and deletes the folder only when both
  // services that keep data in it are gone.
  void TearDown() override {
    client.reset();
    service.reset();
    store.reset();
    std::filesystem::remove_all(folder);
  }
  // Asks the service object directly instead of going over HTTP, so a test sees what is stored
  // whatever the answer said.
  std::vector<ClientItem> Inventory() { return service->InventoryOf(42); }
  // The receipt the local store hands over for a payment of `product` by `account`, in the
  // items service's body form.
  std::string PaidReceipt(const std::string& product, const std::string& account = "42") {
    // The store listens at an address of its own, so it needs its own caller; a payment there is
    // sent without a token.
    Caller storeCaller(store->BaseAddress());
    HttpResponse paid =
        storeCaller.Send("POST", "/api/store/purchases", "",
                         R"({"ProductId":")" + product + R"(","AccountId":")" + account + "\"}");
    EXPECT_EQ(paid.Status, 200) << paid.Body;
    // The receipt is JSON text held in a string member of the JSON answer, hence two parses. Its
    // members are then renamed, for example TransactionID to transaction_id, to fit the purchase
    // body.
    const auto receipt =
        nlohmann::json::parse(nlohmann::json::parse(paid.Body).at("Receipt").get<std::string>());
    return nlohmann::json{{"store", receipt.at("Store")},
                          {"transaction_id", receipt.at("TransactionID")},
                          {"payload", receipt.at("Payload")}}
        .dump();
  }

  std::filesystem::path folder;
  std::unique_ptr<LocalServices::Store::StoreService> store;
  std::unique_ptr<ItemsService> service;
  std::unique_ptr<Caller> client;
  std::string token;
};

}  // namespace

TEST_F(ItemsServiceTest, EveryRequestNeedsAVerifiedTokenAndServesOnlyItsAccount) {
  EXPECT_EQ(client->Send("GET", "/api/inventory/", "").Status, 401);
  EXPECT_EQ(client->Send("GET", "/api/shop/deals", "not.a.token").Status, 401);
  // This token is well formed and names a real account; only its signature does not match the
  // service's key.
  static const Zr::Services::RsaKey stranger = Zr::Services::RsaKey::Generate(2048);
  EXPECT_EQ(client->Send("GET", "/api/inventory/", TokenFor("42", stranger)).Status, 401);
  // The signature holds, but the subject is a string that names no account number, so the answer
  // is still 401.
  EXPECT_EQ(client->Send("GET", "/api/inventory/", TokenFor("\"not-a-number\"")).Status, 401);
  // Signed with the right key, but not by the identity service.
  EXPECT_EQ(client->Send("GET", "/api/inventory/", TokenFor("42", IdentityKey(), "elsewhere")).Status, 401);
  // Signed with the right key but without an `iss` member: a missing issuer is refused just like a
  // wrong one.
  EXPECT_EQ(client
                ->Send("GET", "/api/inventory/",
                       Zr::Services::SignToken(IdentityKey(), R"({"sub":42,"exp":4102444800})"))
                .Status,
            401);
  // The issuer check cannot be switched off: a service whose options name no issuer refuses to be
  // constructed.
  auto unchecked = Options(folder);
  unchecked.TokenValidation.Issuer.reset();
  EXPECT_THROW(ItemsService{std::move(unchecked)}, Zr::ArgumentException);
  // A body past the host's limit is refused before it is read.
  EXPECT_EQ(client->Send("POST", "/api/shop/purchase", token, std::string(2 * 1024 * 1024, ' ')).Status, 413);

  HttpResponse mine = client->Send("GET", "/api/inventory/", token);
  ASSERT_EQ(mine.Status, 200) << mine.Body;
  const auto body = nlohmann::json::parse(mine.Body);
  EXPECT_EQ(body.at("user_id"), 42);
  EXPECT_FALSE(body.at("items").empty()) << "a new account starts with the starting inventory";
  // Naming an account in the query is accepted as long as it is the token's own.
  EXPECT_EQ(client->Send("GET", "/api/inventory/?user_id=42", token).Status, 200);
  // Here the token is good but the account is not its own, so the answer is 403 and not 401.
  HttpResponse other = client->Send("GET", "/api/inventory/?user_id=7", token);
  EXPECT_EQ(other.Status, 403);
  EXPECT_EQ(client->Send("GET", "/api/config/gamedata/", token).Status, 200);
  HttpResponse deals = client->Send("GET", "/api/shop/deals", token);
  ASSERT_EQ(deals.Status, 200);
  EXPECT_TRUE(nlohmann::json::parse(deals.Body).at("deals").contains("deal.headwear.cap"));
}

TEST_F(ItemsServiceTest, APurchaseTakesThePriceAndGrantsOrChangesNothing) {
  const auto before = Inventory();
  ASSERT_EQ(OwnedOf(before, "item.currency.zibbletoken"), 100);

  // The client's copy of the deal carries a price of nothing: the service charges its own.
  HttpResponse bought =
      client->Send("POST", "/api/shop/purchase", token,
                   PurchaseBody("deal.headwear.cap", 1, "default", false,
                                R"(,"prices":{"default":[]},"items":[{"def_id":"item.headwear.crown"}])"));
  ASSERT_EQ(bought.Status, 200) << bought.Body;
  const auto answer = nlohmann::json::parse(bought.Body);
  auto after = Inventory();
  // The cap costs 60, so 100 - 60 = 40 remain. Had the body's empty price list counted, 100 would
  // be left; the crown it lists is not granted either.
  EXPECT_EQ(OwnedOf(after, "item.currency.zibbletoken"), 40);
  EXPECT_EQ(OwnedOf(after, "item.headwear.cap"), 1);
  EXPECT_EQ(OwnedOf(after, "item.headwear.crown"), 0);
  // The answer carries the whole inventory after the purchase, not just the entries that changed.
  EXPECT_EQ(answer.at("updated_inventory").size(), after.size());

  // Too little of the currency: refused, and nothing changed.
  HttpResponse tooPoor = client->Send("POST", "/api/shop/purchase", token, PurchaseBody("deal.outfit.camo"));
  EXPECT_EQ(tooPoor.Status, 400);
  EXPECT_EQ(tooPoor.Body, "Not enough item.currency.zibbletoken");
  // Price and grant are both checked, and the entry count as well, so a leftover empty item would
  // show up too.
  auto unchanged = Inventory();
  EXPECT_EQ(OwnedOf(unchanged, "item.currency.zibbletoken"), 40);
  EXPECT_EQ(OwnedOf(unchanged, "item.outfit.camo"), 0);
  EXPECT_EQ(unchanged.size(), after.size());

  // Other refusals, none of which changes anything.
  const std::pair<std::string, std::string> refused[] = {
      {PurchaseBody("deal.headwear.cap"), "is not for owners of item.headwear.cap"},
      {PurchaseBody("deal.nonexistent"), "Unknown deal 'deal.nonexistent'"},
      {PurchaseBody("deal.headwear.beanie", 1, "nosuchprice"), "has no price 'nosuchprice'"},
      {PurchaseBody("deal.headwear.beanie", 0), "number_of_times"},
      {PurchaseBody("deal.iap.currency.small"), "needs the store's receipt"},
      {R"({"number_of_times":1})", "names no deal"},
      {R"({"number_of_times":"many"})", "number_of_times"},
  };
  // The reason is searched for as a part of the answer. The first row depends on the cap bought
  // above: its deal excludes owners, so running these rows before that purchase would change the
  // result.
  for (const auto& [body, reason] : refused) {
    HttpResponse r = client->Send("POST", "/api/shop/purchase", token, body);
    EXPECT_EQ(r.Status, 400) << body;
    EXPECT_NE(r.Body.find(reason), std::string::npos) << r.Body;
  }
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.zibbletoken"), 40);
}

TEST_F(ItemsServiceTest, MedalsPayFirstAndReceiptsBuyOnce) {
  // 250 medals against a 1000-medal substitute: 250 medals and 75 of the 100 tokens.
  HttpResponse road = client->Send("POST", "/api/shop/purchase", token,
                                   PurchaseBody("deal.zibbleroad.weapon.rifle", 1, "default", true));
  ASSERT_EQ(road.Status, 200) << road.Body;
  auto inventory = Inventory();
  // The 250 medals cover a quarter of the 1000, and the missing three quarters are charged in
  // tokens: 75 of 100, which leaves 25.
  EXPECT_EQ(OwnedOf(inventory, "item.currency.battlebond"), 0);
  EXPECT_EQ(OwnedOf(inventory, "item.currency.zibbletoken"), 25);
  EXPECT_EQ(OwnedOf(inventory, "item.weapon.rifle"), 1);

  const std::string receipt = PaidReceipt("zr.tokens.small");
  HttpResponse pack = client->Send("POST", "/api/shop/purchase", token,
                                   PurchaseBody("deal.iap.currency.small", 1, "default", false, "", receipt));
  ASSERT_EQ(pack.Status, 200) << pack.Body;
  // The pack adds 100 tokens to the 25 left by the purchase above.
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.zibbletoken"), 125);
  // The same payment again buys nothing, and says it was granted already.
  HttpResponse again =
      client->Send("POST", "/api/shop/purchase", token,
                   PurchaseBody("deal.iap.currency.small", 1, "default", false, "", receipt));
  // The receipt is still genuine and rightly signed; it is refused because its transaction has
  // been used.
  EXPECT_EQ(again.Status, 400);
  EXPECT_NE(again.Body.find("Entitlement Already Granted"), std::string::npos) << again.Body;
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.zibbletoken"), 125);

  // A spin rolls one prize and says which.
  HttpResponse spin = client->Send("POST", "/api/shop/purchase", token, PurchaseBody("deal.wheel.free"));
  ASSERT_EQ(spin.Status, 200) << spin.Body;
  EXPECT_EQ(nlohmann::json::parse(spin.Body).at("roll_info").size(), 1u);
  // The spin is paid with the one ticket of the starting inventory, so none is left.
  EXPECT_EQ(OwnedOf(Inventory(), "item.ticket.freewheelspin"), 0);
}

TEST_F(ItemsServiceTest, MadeUpOrBorrowedReceiptsBuyNothing) {
  static const Zr::Services::RsaKey forger = Zr::Services::RsaKey::Generate(2048);
  // The balance is noted first, and each refusal below must leave it as it is.
  const std::int64_t tokens = OwnedOf(Inventory(), "item.currency.zibbletoken");
  // This receipt is not redeemed in this test, so a refusal of one of its variants comes from the
  // changed member and not from an earlier use.
  auto genuine = nlohmann::json::parse(PaidReceipt("zr.tokens.small"));
  // Copies the genuine receipt and replaces a single member, which keeps the cases apart from one
  // another.
  auto with = [&](const char* member, const std::string& value) {
    auto r = genuine;
    r[member] = value;
    return r.dump();
  };
  // The claims repeat the genuine transaction, product and account, so the signing key is what
  // gives this payload away.
  const std::string forgedPayload =
      Zr::Services::SignToken(forger, R"({"iss":"zr-store","store":"LocalStore","txn":")" +
                                          genuine.at("transaction_id").get<std::string>() +
                                          R"(","product":"zr.tokens.small","sub":"42"})");
  const std::pair<std::string, std::string> refused[] = {
      {R"({"store":"Fake","transaction_id":"T-1","payload":"{}"})", "made up"},
      {with("payload", forgedPayload), "signed by another key"},
      {with("transaction_id", "LS-another"), "another transaction's payload"},
      {with("store", "Elsewhere"), "another store"},
      {PaidReceipt("zr.tokens.small", "43"), "paid by another account"},
      {PaidReceipt("zr.tokens.large"), "paid for another product"},
  };
  // `what` only labels a failing row. The service gives the same reason for all of these, so the
  // rows cannot be told apart by the answer.
  for (const auto& [receipt, what] : refused) {
    HttpResponse r = client->Send("POST", "/api/shop/purchase", token,
                                  PurchaseBody("deal.iap.currency.small", 1, "default", false, "", receipt));
    EXPECT_EQ(r.Status, 400) << what;
    EXPECT_NE(r.Body.find("receipt is not valid"), std::string::npos) << what << ": " << r.Body;
  }
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.zibbletoken"), tokens);

  // Without the store's key no receipt is worth anything.
  service.reset();
  // Opened on the same folder once the old service is gone, this time without a store key.
  // Identity key and account are unchanged, so the token still works.
  service = std::make_unique<ItemsService>(Options(folder));
  service->Start();
  // The new service has its own address, so the old caller cannot be used any longer.
  client = std::make_unique<Caller>(service->BaseAddress());
  // The untouched receipt has bought nothing so far, which leaves the missing key as the reason
  // for this refusal.
  HttpResponse unverifiable =
      client->Send("POST", "/api/shop/purchase", token,
                   PurchaseBody("deal.iap.currency.small", 1, "default", false, "", genuine.dump()));
  EXPECT_EQ(unverifiable.Status, 400);
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.zibbletoken"), tokens);
}

TEST_F(ItemsServiceTest, ConcurrentPurchasesOfTheLastUnitLetOneThrough) {
  // The starting inventory holds one free spin; eight buyers race for it.
  constexpr int kBuyers = 8;
  // Counted from several threads, hence atomic. `other` catches anything but 200 and 400, such as
  // a server error caused by the collision.
  std::atomic<int> succeeded{0}, refused{0}, other{0};
  std::vector<std::thread> buyers;
  const std::string base = service->BaseAddress();
  for (int i = 0; i < kBuyers; ++i)
    buyers.emplace_back([&] {
      // A Caller pumps its own dispatcher, so each thread needs one; with a shared dispatcher a
      // thread could run another's completion.
      Caller mine(base);
      const HttpResponse r = mine.Send("POST", "/api/shop/purchase", token, PurchaseBody("deal.wheel.free"));
      if (r.Status == 200)
        ++succeeded;
      else if (r.Status == 400)
        ++refused;
      else
        ++other;
    });
  // The threads use locals by reference and write the counters, so all must have ended before the
  // counts are read.
  for (auto& t : buyers) t.join();
  EXPECT_EQ(succeeded.load(), 1);
  // The seven losers must get an orderly refusal: the ticket check and its removal have to act as
  // one step, or two buyers could both see the single ticket.
  EXPECT_EQ(refused.load(), kBuyers - 1);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(OwnedOf(Inventory(), "item.ticket.freewheelspin"), 0);
}

TEST_F(ItemsServiceTest, MatchResultsComeFromTheRoomServerAndTheBonusIsClaimedOnce) {
  // One player, first on the podium, with counters for one class. The body names the account
  // itself, so the sender must prove to be the room server.
  const std::string result =
      R"({"user_scores":[{"user_id":42,"podium_placement":1,"class_scores":[)"
      R"({"def_id":"item.characterclass.medic","item_stats":[{"def_id":"stats","properties":{"stat.kill":3,"exp":120}}]}]}]})";
  EXPECT_EQ(client->Send("POST", "/api/match/result", "", result).Status, 401);
  EXPECT_EQ(client->Send("POST", "/api/match/result", token, result).Status, 401)
      << "a player's token is no room server";
  EXPECT_EQ(client->Send("POST", "/api/match/bonus/claim", token).Status, 400) << "no match yet";

  HttpResponse granted = client->Send("POST", "/api/match/result", "room-server-key", result);
  ASSERT_EQ(granted.Status, 200) << granted.Body;
  const auto reward = nlohmann::json::parse(granted.Body).at("user_rewards").at(0);
  // A win pays 25 medals for the match and 15 for the placement, and both count towards the day's
  // limit.
  EXPECT_EQ(reward.at("daily_limits").at("item.currency.battlebond").at("current"), 40);
  auto inventory = Inventory();
  EXPECT_EQ(OwnedOf(inventory, "item.currency.battlebond"), 250 + 40);
  for (const ClientItem& item : inventory)
    if (item.DefId == "item.characterclass.medic") {
      EXPECT_EQ(item.GetPropertyValue("stat.kill"), 3);
      EXPECT_EQ(item.GetPropertyValue("exp"), 120);
    }

  HttpResponse claim = client->Send("POST", "/api/match/bonus/claim", token);
  ASSERT_EQ(claim.Status, 200) << claim.Body;
  inventory = Inventory();
  // The bonus adds 25 medals to the 290 held. It does not count towards the daily cap, as the sum
  // at the end of this test shows.
  EXPECT_EQ(OwnedOf(inventory, "item.currency.battlebond"), 290 + 25);
  EXPECT_EQ(OwnedOf(inventory, "item.ticket.matchbonus"), 2);
  EXPECT_EQ(client->Send("POST", "/api/match/bonus/claim", token).Status, 400) << "claimed already";

  // The daily cap of 300 medals holds across matches.
  for (int i = 0; i < 10; ++i) client->Send("POST", "/api/match/result", "room-server-key", result);
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.battlebond"), 250 + 300 + 25 + 100)
      << "starting medals, the day's 300, the bonus, and level 2's reward (1320 experience in all)";
}

namespace {
// One player's match result as the room server's plugin sends it: a placement and one class's
// experience and counters.
// The medals among a reward's match rewards (the match's and the placement's).
int MedalsOf(const nlohmann::json& reward) {
  // A win lists its medals in more than one entry, so the entries are added up: 25 + 15 = 40.
  int medals = 0;
  for (const auto& item : reward.at("match_rewards"))
    if (item.at("def_id") == "item.currency.battlebond")
      medals += item.at("properties").at("quantity").get<int>();
  return medals;
}
// `stats` is a finished JSON object that goes in unquoted. The doubled braces are fmt's way of
// writing a literal brace; only {0} to {3} are filled in.
std::string ResultOf(std::uint32_t user, std::uint32_t placement, const std::string& classId,
                     const std::string& stats) {
  return fmt::format(
      R"({{"user_scores":[{{"user_id":{0},"podium_placement":{1},"class_scores":[{{"def_id":"{2}","item_stats":[{{"def_id":"stats","properties":{3}}}]}}]}}]}})",
      user, placement, classId, stats);
}
// The pointer leads into the caller's vector and is valid only as long as that lives. It is null
// when the item is not held.
const ClientItem* Find(const std::vector<ClientItem>& items, const std::string& defId) {
  for (const ClientItem& item : items)
    if (item.DefId == defId) return &item;
  return nullptr;
}
}  // namespace

TEST_F(ItemsServiceTest, MatchRewardsWithinTheDailyLimitAndLevelUpsAlongTheCurve) {
  // The authored curve: level 2 at 500, 3 at 1500, 4 at 3000, 5 at 6000 more experience; each
  // level grants 100, 150, 200, 250 medals. A match grants 25 medals, a win 15 more; 300 a day.
  // (A win also counts one daily win, six a day.)
  struct Match {
    // 1 is a win; 0 is used for a match without a podium place, which pays no placement medals.
    std::uint32_t placement;
    int exp;
    int granted, dailyCurrent;  // medals of the match, and the day's count after it
    int level, levelExp;
    // Stays empty for a match that reaches no new level; one match can pass several.
    std::map<int, int> levelRewards;  // level -> medals
  };
  // The rows build on one another. After row one the class has 400; row two makes 1100, less 500
  // is level 2 with 600. Row three makes 10600, and taking off 1500, 3000 and 6000 leaves level 5
  // with 100.
  const Match matches[] = {
      {1, 400, 40, 40, 1, 400, {}},
      {0, 700, 25, 65, 2, 600, {{2, 100}}},
      {1, 10000, 40, 105, 5, 100, {{3, 150}, {4, 200}, {5, 250}}},  // the top level: the rest stays as
                                                                    // experience
      {0, 0, 25, 130, 5, 100, {}},
  };
  // Starts from the 250 medals of a new account and then runs 290, 415, 1055, 1080 as match and
  // level rewards come in.
  int medals = 250;
  for (const Match& m : matches) {
    HttpResponse r = client->Send("POST", "/api/match/result", "room-server-key",
                                  ResultOf(42, m.placement, "item.characterclass.medic",
                                           fmt::format(R"({{"exp":{0},"stat.kill":1}})", m.exp)));
    ASSERT_EQ(r.Status, 200) << r.Body;
    const auto reward = nlohmann::json::parse(r.Body).at("user_rewards").at(0);
    EXPECT_EQ(MedalsOf(reward), m.granted);
    EXPECT_EQ(reward.at("daily_limits").at("item.currency.battlebond").at("current"), m.dailyCurrent);
    EXPECT_EQ(reward.at("daily_limits").at("item.currency.battlebond").at("max"), 300);
    // The class appears here even when no level was gained; rewards_by_level is then empty.
    const auto& medic = reward.at("level_up_rewards").at("item.characterclass.medic");
    EXPECT_EQ(medic.at("level"), m.level);
    EXPECT_EQ(medic.at("experience"), m.levelExp);
    std::map<int, int> levelRewards;
    // JSON object keys are text, so the level is turned back into a number before the maps are
    // compared.
    for (const auto& [level, items] : medic.at("rewards_by_level").items())
      levelRewards[std::stoi(level)] = items.at(0).at("properties").at("quantity");
    EXPECT_EQ(levelRewards, m.levelRewards);
    medals += m.granted;
    for (const auto& [level, amount] : m.levelRewards) medals += amount;
    // The stored state is checked as well as the answer, since the two could differ if a reward
    // were reported but not saved.
    const auto inventory = Inventory();
    EXPECT_EQ(OwnedOf(inventory, "item.currency.battlebond"), medals);
    const ClientItem* item = Find(inventory, "item.characterclass.medic");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetPropertyValue("level"), m.level);
    EXPECT_EQ(item->GetPropertyValue("exp"), m.levelExp);
  }

  // The day's cap: what is left of it is granted, then nothing more (the level rewards are not
  // match rewards and are not capped).
  int daily = 130;
  while (daily < 300) {
    HttpResponse r = client->Send("POST", "/api/match/result", "room-server-key",
                                  ResultOf(42, 1, "item.characterclass.medic", "{}"));
    const auto reward = nlohmann::json::parse(r.Body).at("user_rewards").at(0);
    const int granted = std::min(40, 300 - daily);
    EXPECT_EQ(MedalsOf(reward), granted);
    daily += granted;
    EXPECT_EQ(reward.at("daily_limits").at("item.currency.battlebond").at("current"), daily);
  }
  // One more win after the cap: the request still succeeds, with an empty reward list and the
  // count standing at 300.
  HttpResponse capped = client->Send("POST", "/api/match/result", "room-server-key",
                                     ResultOf(42, 1, "item.characterclass.medic", "{}"));
  const auto reward = nlohmann::json::parse(capped.Body).at("user_rewards").at(0);
  EXPECT_TRUE(reward.at("match_rewards").empty()) << "the daily limit is reached";
  EXPECT_EQ(reward.at("daily_limits").at("item.currency.battlebond").at("current"), 300);
}

TEST_F(ItemsServiceTest, LevelsReachedAtChosenExperience) {
  // The steps add up to 500, 2000, 5000 and 11000 in total, and each is tried one point below and
  // exactly on it. The last row shows that experience past the top level is kept: 50000 - 11000 =
  // 39000.
  const std::tuple<int, int, int> curve[] = {
      // experience granted to a new class at level 1 -> level, experience within it
      {0, 1, 0},       {499, 1, 499}, {500, 2, 0},      {1999, 2, 1499}, {2000, 3, 0},
      {4999, 3, 2999}, {5000, 4, 0},  {10999, 4, 5999}, {11000, 5, 0},   {50000, 5, 39000},
  };
  // Each row uses a new account, 101 to 110, so the class starts at level 1 without experience and
  // the rows do not add up.
  std::uint32_t user = 100;
  for (const auto& [exp, level, rest] : curve) {
    HttpResponse r =
        client->Send("POST", "/api/match/result", "room-server-key",
                     ResultOf(++user, 0, "item.characterclass.scout", fmt::format(R"({{"exp":{0}}})", exp)));
    ASSERT_EQ(r.Status, 200) << r.Body;
    const auto scout = nlohmann::json::parse(r.Body)
                           .at("user_rewards")
                           .at(0)
                           .at("level_up_rewards")
                           .at("item.characterclass.scout");
    EXPECT_EQ(scout.at("level"), level) << exp;
    EXPECT_EQ(scout.at("experience"), rest) << exp;
  }
}

TEST_F(ItemsServiceTest, AMalformedClassScoreChangesNothingAndLevelsAreTheServicesOwn) {
  const auto before = Inventory();
  // A single bad counter rejects the whole result, so the medals this win would have paid are not
  // granted either.
  HttpResponse bad = client->Send("POST", "/api/match/result", "room-server-key",
                                  ResultOf(42, 1, "item.characterclass.medic", R"({"exp":-500})"));
  EXPECT_EQ(bad.Status, 400);
  EXPECT_EQ(bad.Body, "The score of 'item.characterclass.medic' is malformed: 'exp' is -500");
  EXPECT_EQ(OwnedOf(Inventory(), "item.currency.battlebond"), OwnedOf(before, "item.currency.battlebond"))
      << "rolled back";

  // A level in the counters is no error: the result is accepted with 200 and the value has no
  // effect.
  HttpResponse levelled = client->Send("POST", "/api/match/result", "room-server-key",
                                       ResultOf(42, 0, "item.characterclass.medic", R"({"level":9})"));
  ASSERT_EQ(levelled.Status, 200);
  EXPECT_EQ(Find(Inventory(), "item.characterclass.medic")->GetPropertyValue("level"), 1)
      << "a result cannot set a level";

  // Counters saturate at the top of their range instead of wrapping.
  for (int i = 0; i < 2; ++i)
    client->Send("POST", "/api/match/result", "room-server-key",
                 ResultOf(42, 0, "item.characterclass.medic", R"({"stat.kill":2000000000})"));
  // Two results of 2000000000 would make 4000000000, more than the 2147483647 a 32-bit signed
  // integer holds.
  EXPECT_EQ(Find(Inventory(), "item.characterclass.medic")->GetPropertyValue("stat.kill"),
            std::numeric_limits<std::int32_t>::max());
}

TEST_F(ItemsServiceTest, FaultsReachTheCallerAsClearErrorsAndTheCacheStays) {
  ZibbleRaiders::Items::Shared::Module();
  ZibbleRaiders::Items::Client::ItemsServiceClient items(client->Http());
  // The client is given a function and not a fixed token; the lambda reads the fixture's member
  // each time it is called.
  items.SetAccessToken([this] { return token; });
  // Status keeps -1 unless the failure callback runs, so -1 stands for success. 0 is a failure
  // without a usable answer, such as a broken body or a lost connection; other values are HTTP
  // statuses.
  struct Outcome {
    int Calls = 0;
    int Status = -1;
    std::string Error;
  };
  // `start` gets a success and a failure callback, and the first one to be called ends the wait.
  // Both write to the local `o`, so it has to outlive the pump.
  auto run = [&](auto start) {
    Outcome o;
    start([&](const auto&) { ++o.Calls; },
          [&](std::int32_t status, const std::string& error) {
            ++o.Calls;
            o.Status = status;
            o.Error = error;
          });
    client->Pump([&] { return o.Calls > 0; });
    return o;
  };
  auto inventory = [&](auto ok, auto fail) { items.GetInventory(ok, fail); };
  // The first read fills the client's cache; `held` is what the failures below must leave in
  // place.
  ASSERT_EQ(run(inventory).Status, -1);
  const std::size_t held = items.Inventory()->Items.size();
  ASSERT_GT(held, 0u);

  // An injected fault is used up by one request: the inventory read at the end of this test
  // succeeds without anything being reset.
  auto& controls = service->Host().Controls();
  controls.Inject("GET", "/api/inventory/", {.Kind = Zr::Services::FaultKind::MalformedBody});
  Outcome malformed = run(inventory);
  EXPECT_EQ(malformed.Status, 0);
  EXPECT_NE(malformed.Error.find("Failed to deserialize response body."), std::string::npos)
      << malformed.Error;
  // A status fault passes its body on as the error text, which is how the caller sees the
  // service's own words.
  controls.Inject("GET", "/api/inventory/",
                  {.Kind = Zr::Services::FaultKind::Status, .Status = 503, .Body = "maintenance"});
  Outcome down = run(inventory);
  EXPECT_EQ(down.Status, 503);
  EXPECT_EQ(down.Error, "maintenance");
  EXPECT_EQ(items.Inventory()->Items.size(), held);

  // The connection drops after the purchase ran: the caller hears of a failure, its cached
  // inventory stays, and the service charged once.
  controls.Inject("POST", "/api/shop/purchase", {.Kind = Zr::Services::FaultKind::DropConnection});
  // Only the id is filled in, because the service looks up price and items in its own deals.
  auto deal = std::make_shared<ShopDeal>();
  deal->Id = "deal.headwear.cap";
  Outcome dropped =
      run([&](auto ok, auto fail) { items.PurchaseDeal(deal, 1, "default", false, nullptr, ok, fail); });
  EXPECT_EQ(dropped.Status, 0);
  EXPECT_EQ(items.Inventory()->Items.size(), held);
  // The cache still shows 100 although the service has already taken 60: the client changes it
  // only on an answer it could read.
  EXPECT_EQ(OwnedOf(items.Inventory()->Items, "item.currency.zibbletoken"), 100);
  // A fresh read brings the cache in line, with 100 - 60 = 40 and one cap. After a lost connection
  // the client must read again before it can tell whether the purchase ran.
  ASSERT_EQ(run(inventory).Status, -1);
  EXPECT_EQ(OwnedOf(items.Inventory()->Items, "item.currency.zibbletoken"), 40);
  EXPECT_EQ(OwnedOf(items.Inventory()->Items, "item.headwear.cap"), 1);
}

TEST(ItemsServiceKill, AKillMidPurchaseLosesNothing) {
  const auto folder = FreshFolder("kill");
  // Makes the key before the fork, so that parent and child hold the same one.
  IdentityKey();
  // The temporary service is gone at the end of this statement, so it is not carried over the fork
  // into the child.
  const std::vector<ClientItem> before = ItemsService(Options(folder)).InventoryOf(42);
  ASSERT_EQ(OwnedOf(before, "item.currency.zibbletoken"), 100);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child buys and is killed after the purchase's writes, before they commit.
    auto options = Options(folder);
    // SIGKILL cannot be caught, so no destructor or handler gets to tidy up; only what the
    // database does by itself can protect the data.
    options.BeforePurchaseCommit = [] { ::kill(::getpid(), SIGKILL); };
    ItemsService doomed(std::move(options));
    doomed.Start();
    // The child is server and buyer in one. If the hook did not fire, it would leave through _exit
    // with 3 and not by a signal.
    Caller(doomed.BaseAddress())
        .Send("POST", "/api/shop/purchase", TokenFor("42"), PurchaseBody("deal.headwear.cap"));
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Death by SIGKILL shows that the hook was reached; a plain exit or another crash would prove
  // nothing about an interrupted commit.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed mid-purchase";

  // Opens the folder the dead process left behind. Neither half of the purchase may be there: 100
  // tokens and no cap.
  ItemsService revived(Options(folder));
  const auto after = revived.InventoryOf(42);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(OwnedOf(after, "item.currency.zibbletoken"), 100);
  EXPECT_EQ(OwnedOf(after, "item.headwear.cap"), 0);
  // Buying the same deal now must work, which shows that the interrupted attempt left neither a
  // lock nor a claim behind.
  revived.Start();
  EXPECT_EQ(Caller(revived.BaseAddress())
                .Send("POST", "/api/shop/purchase", TokenFor("42"), PurchaseBody("deal.headwear.cap"))
                .Status,
            200);
  EXPECT_EQ(OwnedOf(revived.InventoryOf(42), "item.headwear.cap"), 1);
  revived.Stop();
  std::filesystem::remove_all(folder);
}

TEST(ItemsServiceProcess, TheExecutableServesWithTheIdentityKeyItIsGiven) {
  const auto folder = FreshFolder("process");
  const auto keyFile = folder / "identity.xml";
  // The temporary stream is closed at the end of the statement, so the key is fully written before
  // a child process reads it.
  std::ofstream(keyFile) << IdentityKey().ToXml();
  // Without the flag the test routes are unknown; with it the control route answers.
  for (const bool testRoutes : {false, true}) {
    SCOPED_TRACE(testRoutes ? "--test-routes" : "no flag");
    int out[2];
    // The child picks its own port and prints the address, so the test has to read its standard
    // output through this pipe.
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Named strings, because `args` stores pointers into them; they have to live until the spawn
    // call is done.
    const std::string exe = ZR_ITEMS_SERVICE_EXE, data = (folder / "data").string(), key = keyFile.string();
    // Port 0 lets the system choose a free port, so runs side by side do not collide. Both passes
    // use the same data folder, so the second opens an existing database.
    std::vector<char*> args{const_cast<char*>(exe.c_str()),  const_cast<char*>("--port"),
                            const_cast<char*>("0"),          const_cast<char*>("--data"),
                            const_cast<char*>(data.c_str()), const_cast<char*>("--identity-key"),
                            const_cast<char*>(key.c_str())};
    if (testRoutes) args.push_back(const_cast<char*>("--test-routes"));
    // posix_spawn finds the end of the argument list by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // With the parent's write end closed, read returns 0 when the child dies without printing, so
    // the loop ends instead of waiting forever.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "items listening on ";
    // A search that may only match at position 0 tests for the prefix; what follows it is the base
    // address.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;

    Caller caller(line.substr(prefix.size()));
    EXPECT_EQ(caller.Send("GET", "/api/inventory/", "").Status, 401);
    EXPECT_EQ(caller.Send("GET", "/api/inventory/", TokenFor("9")).Status, 200);
    EXPECT_EQ(caller.Send("DELETE", "/_test/faults", "").Status, testRoutes ? 204 : 404);
    ::kill(pid, SIGTERM);
    // SIGTERM asks for an orderly stop: the process must end by itself with status 0, not be ended
    // by the signal.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The folder and the database it made are the owner's alone.
  namespace fs = std::filesystem;
  // Masking with perms::all keeps the nine read, write and execute bits, so a set-group-id bit,
  // for example, does not upset the comparison.
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(folder / "data"), fs::perms::owner_all);
  EXPECT_EQ(mode(folder / "data" / "items.db"), fs::perms::owner_read | fs::perms::owner_write);
  std::filesystem::remove_all(folder);
}

TEST(ItemsServiceContent, DealsAndGrantsNameOnlyCatalogueItems) {
  const ItemsServiceContent& content = ItemsServiceContent::Default();
  const auto catalogue = LocalServices::Items::Catalogue::FromText(content.Catalogue);
  // Collects the names rather than stopping at the first, so one run reports each wrong id.
  std::vector<std::string> unknown;
  auto check = [&](const Item& item) {
    if (!catalogue.Contains(item.DefId)) unknown.push_back(item.DefId);
  };
  // A list may be absent, and then there is nothing to check.
  auto checkList = [&](const ItemListPtr& list) {
    if (list)
      for (const Item& item : *list) check(item);
  };
  for (const ShopDeal& deal : content.Deals) {
    EXPECT_EQ(deal.Id.rfind("deal.", 0), 0u) << deal.Id;
    checkList(deal.Items);
    if (deal.ChanceItems)
      for (const ChanceItem& entry : *deal.ChanceItems) {
        if (entry.Item) check(*entry.Item);
        if (!entry.Duplicate) continue;
        check(*entry.Duplicate);
        // The reward screens pay a duplicate back in Zibble tokens and refuse anything else.
        EXPECT_EQ(entry.Duplicate->DefId, "item.currency.zibbletoken") << deal.Id;
      }
    // Ordinary and substitute prices have the same shape: a price name leading to a list of items,
    // where only the list is checked.
    for (const auto& prices : {deal.Prices, deal.SubstitutePrices})
      if (prices)
        for (const auto& [name, list] : *prices) checkList(list);
    if (deal.Requirements) {
      checkList(deal.Requirements->MustHave);
      checkList(deal.Requirements->MustNotHave);
    }
  }
  for (const Item& item : content.StartingInventory) check(item);
  for (const Item& item : content.MatchRewards.MatchRewards) check(item);
  for (const Item& item : content.MatchRewards.AdBonusRewards) check(item);
  check(content.MatchRewards.AdBonusPriceItem);
  // These blocks name deals and not items, so their ids are looked up among the deals.
  for (const auto& block : content.GameData->ZibbleRoad) {
    if (!block.Additions) continue;
    for (const std::string& id : *block.Additions) {
      EXPECT_TRUE(std::any_of(content.Deals.begin(), content.Deals.end(), [&](const ShopDeal& d) {
        return d.Id == id;
      })) << id;
    }
  }
  // Compared with an empty list, and not by size, so that a failure prints the unknown names.
  EXPECT_EQ(unknown, std::vector<std::string>{});
}

// A win counts one daily win; each step of the daily-win chain is bought once a day, and the
// daily drop (midnight UTC) starts the chain over.
TEST_F(ItemsServiceTest, DailyWinsAndTheirRewardsLastOneDay) {
  using namespace std::chrono;
  // Two hours before midnight UTC, so that a small step of the clock reaches the next day.
  DateTime now = sys_days{year{2026} / 3 / 1} + hours(22);
  // A subfolder of its own, because the fixture's service is already running on the parent folder.
  auto options = Options(folder / "clock");
  // The service reads the test's variable by reference, so changing `now` moves its day without
  // waiting. It is changed only between requests.
  options.Now = [&now] { return now; };
  ItemsService daily(std::move(options));
  daily.Start();
  Caller caller(daily.BaseAddress());
  // Sends a match without experience, so levels do not interfere; placement 1 is a win and 0 a
  // loss.
  auto result = [&](std::uint32_t placement) {
    HttpResponse r = caller.Send("POST", "/api/match/result", "room-server-key",
                                 ResultOf(42, placement, "item.characterclass.medic", "{}"));
    ASSERT_EQ(r.Status, 200) << r.Body;
  };
  auto buy = [&](const std::string& deal) {
    return caller.Send("POST", "/api/shop/purchase", token, PurchaseBody(deal)).Status;
  };
  result(0);
  EXPECT_EQ(OwnedOf(daily.InventoryOf(42), "item.ticket.daily.win"), 0) << "a loss is no win";
  result(1);
  EXPECT_EQ(OwnedOf(daily.InventoryOf(42), "item.ticket.daily.win"), 1);
  // One win is held, so the third step is refused while the first can be bought.
  EXPECT_EQ(buy("deal.daily.winreward3"), 400) << "three wins are not there yet";
  EXPECT_EQ(buy("deal.daily.winreward1"), 200);
  EXPECT_EQ(buy("deal.daily.winreward1"), 400) << "once a day";
  auto inventory = daily.InventoryOf(42);
  EXPECT_EQ(OwnedOf(inventory, "item.ticket.zibbledrop"), 1);

  // The next day: the wins and the claims are gone, the key stays; the next drop is the next
  // midnight.
  now += hours(3);
  HttpResponse read = caller.Send("GET", "/api/inventory/", token);
  ASSERT_EQ(read.Status, 200);
  const auto body = nlohmann::json::parse(read.Body);
  // 22:00 on 1 March plus three hours is 01:00 on 2 March, so the next midnight is the one that
  // begins 3 March.
  EXPECT_EQ(body.at("next_drop_times").at("daily"), "2026-03-03T00:00:00Z");
  inventory = daily.InventoryOf(42);
  EXPECT_EQ(OwnedOf(inventory, "item.ticket.daily.win"), 0);
  // This ticket marks the step as claimed. It has to vanish with the wins, or the chain could not
  // start again.
  EXPECT_EQ(OwnedOf(inventory, "item.ticket.daily.winreward1"), 0);
  EXPECT_EQ(OwnedOf(inventory, "item.ticket.zibbledrop"), 1);
  // With the claim mark gone, the missing win is what blocks this purchase; the win that follows
  // opens it again.
  EXPECT_EQ(buy("deal.daily.winreward1"), 400) << "no win today yet";
  result(1);
  EXPECT_EQ(buy("deal.daily.winreward1"), 200);
  // The first day's key was kept and the second day's is added: 1 + 1 = 2.
  EXPECT_EQ(OwnedOf(daily.InventoryOf(42), "item.ticket.zibbledrop"), 2);
}
