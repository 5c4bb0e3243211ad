/*
 * Runs an HTTP service that keeps what each account owns in an SQLite database and changes it
 * through purchases, match results and bonus claims. A request is first tied to an account by its
 * token, or to the room server by a shared key. The work then runs in a database transaction:
 * LoadInventory reads the account's entries into a vector, Grant and Take change that vector, and
 * SaveInventory writes it back whole. Match results leave a row in pending_bonus that a later
 * claim consumes, and two tables keyed by the UTC day drive the daily reset and the daily limits.
 * ServiceModule must have run before authored JSON is read, because it registers the types that
 * JSON is read into.
 */
#include "ZibbleRaiders/LocalServices/Items/ItemsService.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "EmbeddedContent.h"
#include "Inventory.h"
#include "LocalServices/Store/StoreService.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Items/Shared/RequestBodies.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Sqlite.h"

namespace LocalServices::Items {

using namespace ZibbleRaiders::Items::Shared;
using namespace ZibbleRaiders::Items::Shared::Models;
using namespace ZibbleRaiders::Items::Shared::ResponseBodies;
using RequestBodies::MatchResultRequestBody;
using RequestBodies::PurchaseDealRequestBody;
using Zr::Services::ServiceError;
using Zr::Services::ServiceRequest;
using Zr::Services::ServiceResponse;

namespace {

// The authored files of the service.
struct DealsFile {
  std::vector<ShopDeal> Deals;
  static void Reflect(Zr::ClassBuilder<DealsFile>& c) {
    c.Name("LocalServices.Items.DealsFile").Field<&DealsFile::Deals>("Deals");
  }
};
// FromText moves these three members one by one into ItemsServiceContent, so a new setting needs a
// field here, a line in Reflect and a move there.
struct ServiceFile {
  std::vector<Item> StartingInventory;
  Options::MatchRewardOptions MatchRewards;
  // Item ids compared exactly with an entry's DefId; ResetDailyItems removes the matching entries
  // when the day changes.
  std::vector<std::string> DailyItems;
  static void Reflect(Zr::ClassBuilder<ServiceFile>& c) {
    c.Name("LocalServices.Items.ServiceFile")
        .Field<&ServiceFile::StartingInventory>("StartingInventory")
        .Field<&ServiceFile::MatchRewards>("MatchRewards")
        .Field<&ServiceFile::DailyItems>("DailyItems");
  }
};

// Both FromText and the ItemsService constructor call this first, so the types are registered
// whichever of them a program reaches first.
const Zr::Module& ServiceModule() {
  return Zr::Registry::Instance().DefineModule("LocalServices.Items",
                                               {&Zr::BaseModule(), &ZibbleRaiders::Items::Shared::Module()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<DealsFile>().Class<ServiceFile>();
                                                 Zr::Json::RegisterContainer<std::vector<ShopDeal>>();
                                                 RegisterCatalogueTypes(m);
                                               });
}

// Reads one authored text into T and names the text in the error, so a broken file can be told
// from the others.
template <class T>
T Read(const std::string& text, const char* what) {
  try {
    auto value = Zr::Json::FromText<T>(text, HttpEncoding());
    // Thrown inside the try on purpose: the handler below catches it too and adds the prefix,
    // giving for example "The items service's deals: it is empty".
    if (!value) throw Zr::FormatException("it is empty");
    return std::move(*value);
  } catch (const Zr::FormatException& e) {
    throw Zr::FormatException(fmt::format("The items service's {0}: {1}", what, e.Message()));
  }
}

// Also bounds the work of one request, as Purchase runs its grant loop once for each time bought
// while it holds the transaction.
constexpr std::uint16_t kMostTimesPerPurchase = 100;

// Compares a presented credential with the configured one in time that does not depend on where
// they differ; an empty configured credential matches nothing.
bool SameSecret(std::string_view presented, std::string_view expected) {
  // Besides refusing an unset key, this keeps the modulo in the loop from dividing by zero.
  if (expected.empty()) return false;
  // A difference in length has to be recorded up front, because the index into the expected text
  // wraps around. With "ab" expected and "abab" presented, every XOR below gives 0 and only this 1
  // makes the result false.
  unsigned char diff = presented.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < presented.size(); ++i)
    diff |= static_cast<unsigned char>(presented[i] ^ expected[i % expected.size()]);
  return diff == 0;
}

// The UTC day as fixed-width text, such as 2024-03-07. It is a key in daily_items and
// daily_earnings, so changing the format would make stored days stop matching: daily items would
// be reset and daily limits would start again from zero.
std::string DayOf(DateTime now) {
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

}  // namespace

// ---- content ----

ItemsServiceContent ItemsServiceContent::FromText(std::string catalogue, const std::string& deals,
                                                  const std::string& gameData, const std::string& service) {
  // Must come before the Read calls, which need DealsFile and ServiceFile to be registered.
  ServiceModule();
  ItemsServiceContent content;
  // The result is dropped; the call is here so that an unreadable catalogue throws while the
  // content is loaded, not when the service is constructed. It has to precede the move on the next
  // line.
  Catalogue::FromText(catalogue);  // checked now, read again by the service
  content.Catalogue = std::move(catalogue);
  content.Deals = Read<DealsFile>(deals, "deals").Deals;
  content.GameData =
      std::make_shared<GetGameDataResponseBody>(Read<GetGameDataResponseBody>(gameData, "game data"));
  ServiceFile file = Read<ServiceFile>(service, "settings");
  content.StartingInventory = std::move(file.StartingInventory);
  content.MatchRewards = std::move(file.MatchRewards);
  content.DailyItems = std::move(file.DailyItems);
  return content;
}

const ItemsServiceContent& ItemsServiceContent::Default() {
  // Built at the first call and shared afterwards; the language makes this initialisation safe
  // between threads. If FromText throws, the object stays uninitialised and the next call tries
  // again.
  static const ItemsServiceContent content =
      FromText(EmbeddedContent::Catalogue(), EmbeddedContent::Deals(), EmbeddedContent::GameData(),
               EmbeddedContent::Service());
  return content;
}

// ---- the service ----

struct ItemsService::Impl {
  // Members are initialised in the order they are declared, with options first, so the others read
  // the options member and not the parameter, which has been moved from. A given Seed makes the
  // sequence of rolls repeatable; without one the generator is seeded from random_device.
  explicit Impl(ItemsServiceOptions o)
      : options(std::move(o)),
        catalogue(Catalogue::FromText(options.Content.Catalogue)),
        validator(options.IdentityPublicKey, options.TokenValidation),
        host("items", options.Host),
        db(PrepareDirectory(options.DataDirectory) / "items.db", "Items", Zr::Sqlite::FileAccess::OwnerOnly),
        random(options.Seed ? *options.Seed : std::random_device{}()) {
    // IF NOT EXISTS keeps the data of an earlier run, but it also means that a column changed here
    // does not reach a table that already exists. The key of inventory forbids the same instance
    // id twice in one account. The key of receipts is the transaction id alone, so a payment
    // counts once across all accounts.
    db.Exec(R"(CREATE TABLE IF NOT EXISTS accounts (user_id INTEGER PRIMARY KEY);
                   CREATE TABLE IF NOT EXISTS inventory (user_id INTEGER NOT NULL, position INTEGER NOT NULL, instance_id TEXT NOT NULL,
                       def_id TEXT NOT NULL, properties TEXT, PRIMARY KEY (user_id, instance_id));
                   CREATE TABLE IF NOT EXISTS receipts (transaction_id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, deal_id TEXT NOT NULL);
                   CREATE TABLE IF NOT EXISTS pending_bonus (user_id INTEGER PRIMARY KEY, rewards TEXT NOT NULL);
                   CREATE TABLE IF NOT EXISTS daily_earnings (user_id INTEGER NOT NULL, day TEXT NOT NULL, def_id TEXT NOT NULL,
                       amount INTEGER NOT NULL, PRIMARY KEY (user_id, day, def_id));
                   CREATE TABLE IF NOT EXISTS daily_items (user_id INTEGER PRIMARY KEY, day TEXT NOT NULL);)");
    Routes();
  }

  // Static because it runs while the members are still being initialised. An empty path means the
  // current directory.
  static std::filesystem::path PrepareDirectory(const std::filesystem::path& directory) {
    if (directory.empty()) return std::filesystem::current_path();
    return Zr::Services::CreateDataFolder(directory);
  }

  // The one clock for deal windows, daily resets and daily limits, so a replaced options.Now moves
  // all of them together.
  DateTime Now() const {
    if (options.Now) return options.Now();
    return std::chrono::time_point_cast<DateTime::duration>(std::chrono::system_clock::now());
  }

  // ---- accounts and storage (inside a transaction) ----

  std::uint64_t Account(const ServiceRequest& request) const {
    // Callers that only want the token checked ignore the result; a request whose token names no
    // usable account leaves by exception with a 401.
    const Zr::Services::TokenClaims claims = Zr::Services::RequireBearer(request, validator);
    // The subject may be a number or a decimal string. Zero and negative numbers are not accepted
    // as ids and fall through to the text form.
    if (auto number = claims.GetInteger("sub"); number && *number > 0)
      return static_cast<std::uint64_t>(*number);
    if (auto text = claims.GetString("sub")) {
      std::uint64_t id = 0;
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), id);
      // The whole text must be digits that fit 64 bits: "42" is accepted, while "42x", "0" and an
      // empty string end in the 401 below.
      if (ec == std::errc() && end == text->data() + text->size() && id > 0) return id;
    }
    throw ServiceError(401, "The token names no account");
  }

  // Call it inside a transaction even when only reading, because it can write: it creates an
  // account at first sight and saves the inventory when the daily reset removed something.
  std::vector<ClientItem> LoadInventory(std::uint64_t user) {
    auto account = db.Prepare("SELECT 1 FROM accounts WHERE user_id = ?1");
    // The database column is a signed 64-bit integer. The cast keeps different ids different, so
    // an id above the signed range is stored as a negative number; every query has to cast the
    // same way to find it.
    account.Bind(static_cast<std::int64_t>(user));
    if (!account.Step()) {
      // A new account starts with the starting inventory.
      db.Prepare("INSERT INTO accounts (user_id) VALUES (?1)").Bind(static_cast<std::int64_t>(user)).Run();
      std::vector<ClientItem> items;
      for (const Item& item : options.Content.StartingInventory) Grant(items, item, 1, catalogue);
      SaveInventory(user, items);
      // Records today as the account's current day. Without it the next load would find no day,
      // treat the account as due for a reset and remove starting items that are listed as daily
      // items.
      MarkDailyItems(user, DayOf(Now()));
      return items;
    }
    std::vector<ClientItem> items;
    auto rows = db.Prepare(
        "SELECT instance_id, def_id, properties FROM inventory WHERE user_id = ?1 ORDER BY position");
    rows.Bind(static_cast<std::int64_t>(user));
    while (rows.Step()) {
      ClientItem entry;
      entry.ItemInstanceId = Guid::Parse(rows.Text(0));
      entry.DefId = rows.Text(1);
      // A NULL column leaves Properties null, so an entry without properties stays distinct from
      // one with an empty map, just as SaveInventory wrote it.
      if (!rows.IsNull(2)) entry.Properties = Zr::Json::FromText<PropertyMap>(rows.Text(2), HttpEncoding());
      items.push_back(std::move(entry));
    }
    if (ResetDailyItems(user, items)) SaveInventory(user, items);
    return items;
  }

  // The daily drop (midnight UTC) takes the day's items (the daily wins and the marks of the
  // rewards claimed for them), so a new day starts its chain from nothing. True when any went.
  bool ResetDailyItems(std::uint64_t user, std::vector<ClientItem>& items) {
    const std::string today = DayOf(Now());
    auto day = db.Prepare("SELECT day FROM daily_items WHERE user_id = ?1");
    day.Bind(static_cast<std::int64_t>(user));
    // A missing row counts as another day, so an account without a mark is reset and marked. When
    // the day matches, nothing is written, and later loads on the same day stay cheap.
    if (day.Step() && day.Text(0) == today) return false;
    // The mark is written even if no daily item is found, so the check is not repeated with a
    // write at the next load. The caller must save the vector when this method returns true, since
    // only the vector is changed here.
    MarkDailyItems(user, today);
    const auto& daily = options.Content.DailyItems;
    return std::erase_if(items, [&](const ClientItem& entry) {
             return std::find(daily.begin(), daily.end(), entry.DefId) != daily.end();
           }) > 0;
  }

  void MarkDailyItems(std::uint64_t user, const std::string& day) {
    db.Prepare("INSERT OR REPLACE INTO daily_items (user_id, day) VALUES (?1, ?2)")
        .Bind(static_cast<std::int64_t>(user), day)
        .Run();
  }

  // Replaces all of the account's rows instead of working out differences, so the vector must hold
  // the complete inventory: entries left out are deleted. The delete and the inserts belong in one
  // transaction, or a failure between them would lose items.
  void SaveInventory(std::uint64_t user, const std::vector<ClientItem>& items) {
    db.Prepare("DELETE FROM inventory WHERE user_id = ?1").Bind(static_cast<std::int64_t>(user)).Run();
    auto insert = db.Prepare(
        "INSERT INTO inventory (user_id, position, instance_id, def_id, properties) VALUES (?1, ?2, ?3, ?4, "
        "?5)");
    // The index becomes the position, which LoadInventory sorts by, so the order of entries
    // survives a save and a load.
    for (std::size_t i = 0; i < items.size(); ++i) {
      const ClientItem& entry = items[i];
      std::optional<std::string> properties;
      if (entry.Properties) properties = Zr::Json::ToText(*entry.Properties, HttpEncoding());
      insert
          .Bind(static_cast<std::int64_t>(user), static_cast<std::int64_t>(i),
                entry.ItemInstanceId.ToString(), entry.DefId, properties)
          .Run();
    }
  }

  // Returns a reference into options.Content.Deals, which Purchase goes on using throughout the
  // request, so that list must not change while the service runs. If two deals share an id, the
  // first is found.
  const ShopDeal& FindDeal(const std::string& id) const {
    for (const ShopDeal& deal : options.Content.Deals)
      if (deal.Id == id) return deal;
    throw ServiceError(400, fmt::format("Unknown deal '{0}'", id));
  }

  // ---- routes ----

  void Routes() {
    // The handlers capture this, so an Impl must stay at its address once constructed;
    // ItemsService holds it through a unique_ptr.
    host.Route("GET", "/api/config/gamedata/", [this](const ServiceRequest& r) {
      Account(r);
      return ServiceResponse::Json(*options.Content.GameData, HttpEncoding());
    });
    host.Route("GET", "/api/inventory/", [this](const ServiceRequest& r) { return GetInventory(r); });
    host.Route("GET", "/api/shop/deals", [this](const ServiceRequest& r) {
      Account(r);
      GetDealsResponseBody body(std::make_shared<std::map<std::string, ShopDeal>>());
      // emplace keeps the first deal of a repeated id, the same one FindDeal would sell.
      for (const ShopDeal& deal : options.Content.Deals) body.Deals->emplace(deal.Id, deal);
      return ServiceResponse::Json(body, HttpEncoding());
    });
    host.Route("POST", "/api/shop/purchase", [this](const ServiceRequest& r) { return Purchase(r); });
    host.Route("POST", "/api/match/bonus/claim", [this](const ServiceRequest& r) { return ClaimBonus(r); });
    host.Route("POST", "/api/match/result", [this](const ServiceRequest& r) { return MatchResult(r); });
  }

  ServiceResponse GetInventory(const ServiceRequest& request) {
    const std::uint64_t user = Account(request);
    // The account is the token's: a request that names another one is refused.
    for (const char* name : {"user_id", "userId", "userid"})
      if (auto named = request.Query.find(name);
          named != request.Query.end() && named->second != std::to_string(user))
        throw ServiceError(403, "An account may read only its own inventory");
    GetInventoryResponseBody body;
    // The answer's field has 32 bits. A larger id is reported as 0, not cut down to a number that
    // could belong to another account.
    body.UserId = user <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(user) : 0;
    body.Items =
        std::make_shared<std::vector<ClientItem>>(db.Transaction([&] { return LoadInventory(user); }));
    // The daily drop comes at the next midnight of the service's clock (UTC).
    body.NextDropTimes = std::make_shared<std::map<std::string, DateTime>>();
    (*body.NextDropTimes)["daily"] = std::chrono::floor<std::chrono::days>(Now()) + std::chrono::days(1);
    return ServiceResponse::Json(body, HttpEncoding());
  }

  // Everything that can be judged without the inventory is checked first; the transaction then
  // covers the checks that depend on what is owned, the payment, the grants and the save.
  ServiceResponse Purchase(const ServiceRequest& request) {
    const std::uint64_t user = Account(request);
    const auto body = Zr::Services::ReadJsonBody<PurchaseDealRequestBody>(request, HttpEncoding());
    if (!body.Deal || body.Deal->Id.empty()) throw ServiceError(400, "The purchase names no deal");
    // The client's copy only names the deal: prices, items and rolls are the service's own.
    const ShopDeal& deal = FindDeal(body.Deal->Id);
    const DateTime now = Now();
    // The start is included and the end is not: a deal from 10:00 to 12:00 sells at exactly 10:00
    // and is refused at exactly 12:00.
    if ((deal.StartTime && now < *deal.StartTime) || (deal.EndTime && now >= *deal.EndTime))
      throw ServiceError(400, fmt::format("The deal '{0}' is not available", deal.Id));
    if (body.NumberOfTimes == 0 || body.NumberOfTimes > kMostTimesPerPurchase)
      throw ServiceError(400,
                         fmt::format("number_of_times must be between 1 and {0}", kMostTimesPerPurchase));
    const bool isIap = !deal.PriceIapProductId.empty();
    if (isIap) {
      const auto& receipt = body.IapReceipt;
      if (!receipt || receipt->Store.empty() || receipt->TransactionId.empty())
        throw ServiceError(400, "A real-money deal needs the store's receipt");
      if (body.NumberOfTimes != 1) throw ServiceError(400, "A receipt buys a real-money deal once");
      // Only a receipt the store signed, for this caller and this deal's product, is worth anything.
      const auto verified = LocalServices::Store::VerifyReceiptPayload(
          options.StorePublicKey, receipt->Payload, receipt->TransactionId);
      // The test for a missing result must stay ahead of the two comparisons that read it. A
      // genuine receipt is still refused when it was issued for another product or another
      // account.
      if (receipt->Store != LocalServices::Store::StoreName || !verified ||
          verified->ProductId != deal.PriceIapProductId || verified->AccountId != std::to_string(user))
        throw ServiceError(400, "The store receipt is not valid");
    }
    // The substitute price depends on how much the account owns at that moment, whereas Pay
    // multiplies one price by the number of times, which would be wrong for a mix worked out for a
    // single purchase.
    if (body.UseSubstitutePrice && body.NumberOfTimes != 1)
      throw ServiceError(400, "A substitute price buys one at a time");

    PurchaseDealResponseBody response = db.Transaction([&] {
      std::vector<ClientItem> inventory = LoadInventory(user);
      // Requirements are judged once, on the inventory before payment and grants, and not again
      // for each repeat.
      CheckRequirements(deal, inventory);
      if (isIap) {
        auto used = db.Prepare("SELECT user_id FROM receipts WHERE transaction_id = ?1");
        used.Bind(body.IapReceipt->TransactionId);
        // The same payment presented again (its first answer was lost): the client confirms it.
        if (used.Step()) throw ServiceError(400, "Entitlement Already Granted");
        // Recorded in the same transaction as the grants, so the receipt and the items it paid for
        // belong to one unit of work.
        db.Prepare("INSERT INTO receipts (transaction_id, user_id, deal_id) VALUES (?1, ?2, ?3)")
            .Bind(body.IapReceipt->TransactionId, static_cast<std::int64_t>(user), deal.Id)
            .Run();
      } else {
        // Takes the whole price before anything is granted, so items from the deal cannot help to
        // pay for it.
        Pay(PriceOf(deal, body.PriceName, body.UseSubstitutePrice, inventory), body.NumberOfTimes, inventory);
      }
      PurchaseDealResponseBody answer;
      // Each round works on the inventory the earlier rounds left. If the first round rolls an
      // item that may be owned once, rolling it again in the second counts as a duplicate.
      for (std::uint16_t time = 0; time < body.NumberOfTimes; ++time) {
        if (deal.Items)
          for (const Item& item : *deal.Items) Grant(inventory, item, 1, catalogue);
        if (deal.ChanceItems) Roll(*deal.ChanceItems, inventory, answer.RollInfo);
      }
      SaveInventory(user, inventory);
      // The hook runs after the purchase's writes but still inside the transaction, so an
      // exception from it leaves the same way as a refused purchase.
      if (options.BeforePurchaseCommit) options.BeforePurchaseCommit();
      // Moves the vector away, so it has to follow SaveInventory.
      answer.UpdatedInventory = std::make_shared<std::vector<ClientItem>>(std::move(inventory));
      return answer;
    });
    return ServiceResponse::Json(response, HttpEncoding());
  }

  static void CheckRequirements(const ShopDeal& deal, const std::vector<ClientItem>& inventory) {
    if (!deal.Requirements) return;
    if (deal.Requirements->MustHave)
      for (const Item& item : *deal.Requirements->MustHave)
        if (Owned(inventory, item.DefId) < item.GetQuantity())
          throw ServiceError(
              400, fmt::format("The deal '{0}' needs {1} of {2}", deal.Id, item.GetQuantity(), item.DefId));
    // The quantity is a threshold: 1 refuses any owner, while 5 still admits an account that owns
    // 4.
    if (deal.Requirements->MustNotHave)
      for (const Item& item : *deal.Requirements->MustNotHave)
        if (Owned(inventory, item.DefId) >= item.GetQuantity())
          throw ServiceError(400,
                             fmt::format("The deal '{0}' is not for owners of {1}", deal.Id, item.DefId));
  }

  // The price of one purchase under a price name; none for a free deal.
  static std::vector<Item> PriceOf(const ShopDeal& deal, const std::string& priceName,
                                   bool useSubstitutePrice, const std::vector<ClientItem>& inventory) {
    // A deal without prices is free whatever price name was sent. The empty list makes Pay do
    // nothing.
    if (!deal.Prices) return {};
    auto list = deal.Prices->find(priceName);
    if (list == deal.Prices->end())
      throw ServiceError(400, fmt::format("The deal '{0}' has no price '{1}'", deal.Id, priceName));
    if (!useSubstitutePrice) return list->second ? *list->second : std::vector<Item>{};
    // Both the substitute and the regular price must be present and hold at least one item. The
    // tests run from left to right, so at() and front() are reached only after the entry is known
    // to exist.
    if (!deal.SubstitutePrices || !deal.SubstitutePrices->contains(priceName) ||
        !deal.SubstitutePrices->at(priceName) || deal.SubstitutePrices->at(priceName)->empty() ||
        !list->second || list->second->empty())
      throw ServiceError(400,
                         fmt::format("The deal '{0}' has no substitute price '{1}'", deal.Id, priceName));
    const Item& substitute = deal.SubstitutePrices->at(priceName)->front();
    // The amount owned is 64-bit but the price calculation takes 32 bits, so it is capped; a plain
    // cast could turn a large holding into a negative one.
    const std::int64_t owned =
        std::min<std::int64_t>(Owned(inventory, substitute.DefId), std::numeric_limits<std::int32_t>::max());
    try {
      return deal.GetPriceItemsWithSubstitutePrice(priceName, static_cast<std::int32_t>(owned));
    } catch (const Zr::Exception& e) {
      throw ServiceError(400, e.Message());
    }
  }

  // Checks the whole price before taking any of it, which meets Take's precondition and leaves the
  // inventory untouched on refusal.
  static void Pay(const std::vector<Item>& price, std::int64_t times, std::vector<ClientItem>& inventory) {
    std::map<std::string, std::int64_t> total;
    // Adds up by item id first, because a price may list the same item twice. Entries of 50 and 30
    // bought 2 times need 160; checked separately, an account owning 100 would pass both tests.
    for (const Item& item : price) total[item.DefId] += static_cast<std::int64_t>(item.GetQuantity()) * times;
    for (const auto& [defId, amount] : total)
      if (amount < 0 || Owned(inventory, defId) < amount)
        throw ServiceError(400, fmt::format("Not enough {0}", defId));
    for (const auto& [defId, amount] : total) Take(inventory, defId, amount);
  }

  // Picks one entry with a probability proportional to its Chance. With chances 70, 0 and 30 the
  // pick lies in 0 to 99: 69 falls below zero at the first entry, and 75 goes to 5, stays 5, then
  // drops to -25 at the third. An entry with chance 0 cannot be picked.
  void Roll(const std::vector<ChanceItem>& entries, std::vector<ClientItem>& inventory,
            std::vector<RollInfo>& rolls) {
    std::int64_t total = 0;
    for (const ChanceItem& entry : entries) total += std::max(entry.Chance, 0);
    // With no positive chance there is nothing to draw and no roll is reported. The range 0 to
    // total - 1 below would also be invalid.
    if (total <= 0) return;
    std::int64_t pick = std::uniform_int_distribution<std::int64_t>(0, total - 1)(random);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      pick -= std::max(entries[i].Chance, 0);
      if (pick >= 0) continue;
      const ChanceItem& entry = entries[i];
      RollInfo roll{static_cast<std::int32_t>(i), false};
      // The replacement applies only if the entry names one. At the limit without a replacement,
      // the item itself goes to Grant, which holds the quantity of a single-instance item at the
      // limit.
      if (entry.Item && entry.Duplicate && AtLimit(inventory, entry.Item->DefId, catalogue)) {
        roll.Duplicate = true;
        Grant(inventory, *entry.Duplicate, 1, catalogue);
      } else if (entry.Item) {
        Grant(inventory, *entry.Item, 1, catalogue);
      }
      // Reported even when the entry has no item and nothing was granted, so the client can show
      // which entry came up.
      rolls.push_back(roll);
      return;
    }
  }

  // Pays out the row MatchResult left for the account, taking the ticket price first if one is
  // configured. The rewards come from the stored row, but the price comes from the current
  // settings.
  ServiceResponse ClaimBonus(const ServiceRequest& request) {
    const std::uint64_t user = Account(request);
    ClaimBonusRewardResponseBody response = db.Transaction([&] {
      std::vector<ClientItem> inventory = LoadInventory(user);
      auto pending = db.Prepare("SELECT rewards FROM pending_bonus WHERE user_id = ?1");
      pending.Bind(static_cast<std::int64_t>(user));
      if (!pending.Step()) throw ServiceError(400, "There is no match bonus to claim");
      const auto rewards = Zr::Json::FromText<std::vector<Item>>(pending.Text(0), HttpEncoding());
      const Item& price = options.Content.MatchRewards.AdBonusPriceItem;
      if (!price.DefId.empty()) {
        // Checked before the rewards are granted, so a reward of the same item cannot pay for its
        // own claim.
        if (Owned(inventory, price.DefId) < price.GetQuantity())
          throw ServiceError(400, "No match bonus tickets left");
        Take(inventory, price.DefId, price.GetQuantity());
      }
      if (rewards)
        for (const Item& item : *rewards) Grant(inventory, item, 1, catalogue);
      // Removing the row is what makes a bonus claimable once; a second claim finds none and gets
      // a 400.
      db.Prepare("DELETE FROM pending_bonus WHERE user_id = ?1").Bind(static_cast<std::int64_t>(user)).Run();
      SaveInventory(user, inventory);
      ClaimBonusRewardResponseBody answer;
      answer.UpdatedInventory = std::make_shared<std::vector<ClientItem>>(std::move(inventory));
      return answer;
    });
    return ServiceResponse::Json(response, HttpEncoding());
  }

  // The room server's match-result plugin: grants each player's match rewards and keeps the
  // advertisement bonus for a later claim.
  ServiceResponse MatchResult(const ServiceRequest& request) {
    const auto presented = Zr::Services::BearerToken(request);
    // This route identifies the room server and not a player, so Account is not used. With no
    // MatchResultKey configured, all match results are refused.
    if (!presented || !SameSecret(*presented, options.MatchResultKey))
      throw ServiceError(401, "Match results come from the room server only");
    const auto body = Zr::Services::ReadJsonBody<MatchResultRequestBody>(request, HttpEncoding());
    const Options::MatchRewardOptions& rules = options.Content.MatchRewards;
    // Taken once, so every player's daily earnings in this result are counted on the same day even
    // if midnight passes during the work.
    const std::string day = DayOf(Now());
    MatchResultResponseBody response = db.Transaction([&] {
      MatchResultResponseBody answer;
      for (const RequestBodies::UserScore& score : body.UserScores) {
        if (score.UserId == 0) throw ServiceError(400, "A score names no account");
        // Loaded and saved inside the loop, so if a result names the same account twice, the
        // second pass builds on what the first one stored.
        std::vector<ClientItem> inventory = LoadInventory(score.UserId);
        UserReward reward(score.UserId);
        std::vector<Item> earned = rules.MatchRewards;
        // Placement rewards join the same list as the general ones, so both are subject to the
        // daily limits.
        if (auto podium = rules.PodiumRewards.find(score.PodiumPlacement);
            podium != rules.PodiumRewards.end())
          earned.insert(earned.end(), podium->second.begin(), podium->second.end());
        reward.MatchRewards = std::make_shared<ItemList>();
        for (Item item : earned) {
          const std::int32_t granted = WithinDailyLimit(score.UserId, day, item, rules, reward);
          if (granted <= 0) continue;
          // Properties is held through a shared pointer, so the item is cloned before its quantity
          // is set; otherwise the write could reach the configured rewards and change them for
          // later matches.
          item = item.DeepClone();
          if (!item.Properties) item.Properties = std::make_shared<PropertyMap>();
          (*item.Properties)["quantity"] = granted;
          Grant(inventory, item, 1, catalogue);
          reward.MatchRewards->push_back(item);
        }
        for (const RequestBodies::ClassScore& classScore : score.ClassScores) {
          // A class the account does not own is skipped, since granting its counters would add the
          // class to the inventory.
          if (Owned(inventory, classScore.DefId) <= 0) continue;
          // All of a class's statistics are added before LevelUp runs, so levels are worked out
          // from the combined experience.
          for (const Item& stats : classScore.ItemStats) GrantClassStats(inventory, classScore.DefId, stats);
          reward.LevelUpRewards[classScore.DefId] = LevelUp(inventory, classScore.DefId);
        }
        PropertyMap counters{{"completed_matches", 1}};
        if (score.PodiumPlacement == 1) counters["matches_won"] = 1;
        Grant(inventory, Item::With("item.account.stats", counters), 1, catalogue);
        SaveInventory(score.UserId, inventory);
        reward.BonusRewards = std::make_shared<BonusMatchRewardObject>(rules.AdBonusRewards);
        // Replaces a bonus that was not claimed, so only the latest match can be claimed and
        // bonuses do not pile up. Storing the rewards fixes what a later claim pays, even if the
        // settings change in between.
        db.Prepare("INSERT OR REPLACE INTO pending_bonus (user_id, rewards) VALUES (?1, ?2)")
            .Bind(static_cast<std::int64_t>(score.UserId),
                  Zr::Json::ToText(rules.AdBonusRewards, HttpEncoding()))
            .Run();
        answer.UserRewards.push_back(std::move(reward));
      }
      return answer;
    });
    return ServiceResponse::Json(response, HttpEncoding());
  }

  // Adds a class's match counters and experience to its item. The service keeps the levels: a
  // result cannot set one, and a negative counter is a malformed result.
  void GrantClassStats(std::vector<ClientItem>& inventory, const std::string& classId,
                       const Item& stats) const {
    if (!stats.Properties) return;
    auto counters = std::make_shared<PropertyMap>();
    for (const auto& [key, value] : *stats.Properties) {
      // The sign is tested before the key is filtered, so a negative level or quantity also fails
      // the result although neither value would be used.
      if (value < 0)
        throw ServiceError(400,
                           fmt::format("The score of '{0}' is malformed: '{1}' is {2}", classId, key, value));
      if (key != "level" && key != "quantity") (*counters)[key] = value;
    }
    if (!counters->empty()) Grant(inventory, Item(classId, counters), 1, catalogue);
  }

  // Turns a class's experience into levels along the game data's levelling: each level reached
  // takes its "exp" and grants its rewards. Answers the level and experience reached and the
  // rewards per level.
  Reward LevelUp(std::vector<ClientItem>& inventory, const std::string& classId) {
    // Experience is spent level by level, not compared with a running total. With level 1, 250
    // experience and costs of 100, 120 and 200 for levels 2 to 4, it pays 100 and 120, then stops
    // at level 3 with 30 left.
    Reward reward;
    reward.RewardsByLevel = std::make_shared<std::map<std::int32_t, ItemListPtr>>();
    auto owned = std::find_if(inventory.begin(), inventory.end(),
                              [&](const ClientItem& e) { return e.DefId == classId; });
    if (owned == inventory.end()) return reward;
    // The level and experience are written through this pointer below, also when the class has no
    // levelling data.
    if (!owned->Properties) owned->Properties = std::make_shared<PropertyMap>();
    std::int32_t level = owned->GetPropertyValue("level").value_or(1);
    std::int32_t exp = owned->GetPropertyValue("exp").value_or(0);
    const Options::LevelingOptions* leveling = nullptr;
    if (const auto& gameData = options.Content.GameData) {
      auto found = gameData->Leveling.ItemLeveling.find(classId);
      if (found != gameData->Leveling.ItemLeveling.end()) leveling = &found->second;
    }
    std::vector<Item> granted;
    if (leveling)
      // Each step moves to a listed level, so the table bounds the walk.
      while (level < std::numeric_limits<std::int32_t>::max()) {
        const Options::LevelOptions* next = leveling->GetLevelOptions(level + 1);
        if (!next || exp < next->Exp) break;
        // A negative cost is treated as 0, so gaining a level cannot add experience.
        exp -= std::max(next->Exp, 0);
        ++level;
        auto items = std::make_shared<ItemList>();
        if (next->Rewards)
          for (const Item& item : *next->Rewards) {
            // The answer gets its own copy, separate from the configured reward.
            items->push_back(item.DeepClone());
            granted.push_back(item);
          }
        (*reward.RewardsByLevel)[level] = std::move(items);
      }
    (*owned->Properties)["level"] = level;
    (*owned->Properties)["exp"] = exp;
    for (const Item& item : granted)
      Grant(inventory, item, 1, catalogue);  // after the walk: it may move entries
    reward.Level = level;
    reward.Experience = exp;
    return reward;
  }

  // How much of `item` fits under its daily limit today; records it and the limit's state.
  std::int32_t WithinDailyLimit(std::uint64_t user, const std::string& day, const Item& item,
                                const Options::MatchRewardOptions& rules, UserReward& reward) {
    const std::int32_t wanted = item.GetQuantity();
    auto limit = std::find_if(rules.DailyLimits.begin(), rules.DailyLimits.end(),
                              [&](const ItemLimit& l) { return l.DefId == item.DefId; });
    if (limit == rules.DailyLimits.end()) return wanted;
    auto earned =
        db.Prepare("SELECT amount FROM daily_earnings WHERE user_id = ?1 AND day = ?2 AND def_id = ?3");
    earned.Bind(static_cast<std::int64_t>(user), day, item.DefId);
    const std::int64_t before = earned.Step() ? earned.Int64(0) : 0;
    // With a limit of 100 and 80 earned today, a reward of 50 is cut to 20. If the limit was
    // lowered below what was already earned, the difference is negative and the clamp gives 0.
    const std::int32_t granted =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(limit->Limit - before, 0, wanted));
    // Adds to the day's row if there is one, so several rewards of one item in the same match
    // share the limit. When 0 is granted the state is still reported, which lets the client show a
    // limit that has been reached.
    db.Prepare(
          "INSERT INTO daily_earnings (user_id, day, def_id, amount) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT (user_id, day, def_id) DO UPDATE SET amount = amount + excluded.amount")
        .Bind(static_cast<std::int64_t>(user), day, item.DefId, static_cast<std::int64_t>(granted))
        .Run();
    reward.DailyLimits[item.DefId] = {static_cast<std::int32_t>(before + granted), limit->Limit};
    return granted;
  }

  // Must stay the first member, because the ones below are constructed from it.
  ItemsServiceOptions options;
  Catalogue catalogue;
  Zr::Services::TokenValidator validator;
  Zr::Services::ServiceHost host;
  Zr::Sqlite::Database db;
  std::mt19937_64 random;  // used inside transactions only, which run one at a time
};

ItemsService::ItemsService(ItemsServiceOptions options) {
  ServiceModule();
  // Both checks come before Impl is built, so incomplete options fail before the database file is
  // opened.
  if (options.IdentityPublicKey.IsEmpty())
    throw Zr::ArgumentException("The items service needs the identity service's public key");
  if (!options.TokenValidation.Issuer || options.TokenValidation.Issuer->empty())
    throw Zr::ArgumentException("The items service needs the issuer of the identity service's tokens");
  m_impl = std::make_unique<Impl>(std::move(options));
}

// Stopping comes before the members are destroyed: db is declared after host and so goes first,
// while the host's routes still refer to it.
ItemsService::~ItemsService() { Stop(); }

void ItemsService::Start(std::uint16_t port) { m_impl->host.Start(port); }
void ItemsService::Stop() {
  if (m_impl) m_impl->host.Stop();
}
std::string ItemsService::BaseAddress() const { return m_impl->host.BaseAddress(); }
Zr::Services::ServiceHost& ItemsService::Host() { return m_impl->host; }

// Goes through LoadInventory, so asking for an unknown id creates that account with the starting
// inventory, and a call on a new day applies the daily reset.
std::vector<ClientItem> ItemsService::InventoryOf(std::uint64_t userId) {
  return m_impl->db.Transaction([&] { return m_impl->LoadInventory(userId); });
}

}  // namespace LocalServices::Items
