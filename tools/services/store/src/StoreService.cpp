/*
 * Sells the configured products over HTTP and keeps a record of each purchase in one SQLite table.
 * A purchase gets a fresh id, is signed into a receipt and stored as pending before the answer
 * goes out; a later confirm by the same account takes it off the pending list.
 * VerifyReceiptPayload is the reading side of that receipt and needs just the public key, so it
 * also works where no StoreService exists. Impl sets up folder, key, database and routes in its
 * constructor, so all of them are ready before Start can be called.
 */
#include "LocalServices/Store/StoreService.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "EmbeddedProducts.h"
#include "Zr/Exceptions.h"
#include "Zr/ReflectionJson.h"
#include "Zr/Sqlite.h"

namespace LocalServices::Store {

using Zr::Services::ServiceError;
using Zr::Services::ServiceRequest;
using Zr::Services::ServiceResponse;

namespace {

// The receipt text as the platform hands it over: its transaction field in capitals.
struct ReceiptText {
  // The purchase route fills these fields by position. All three are strings, so a changed order
  // would still compile and put the values under the wrong names.
  std::string Store;
  std::string TransactionID;
  std::string Payload;
  static void Reflect(Zr::ClassBuilder<ReceiptText>& c) {
    c.Name("LocalServices.Store.ReceiptText")
        .Field<&ReceiptText::Store>("Store")
        .Field<&ReceiptText::TransactionID>("TransactionID")
        .Field<&ReceiptText::Payload>("Payload");
  }
};

// The signed payload's claims.
struct ReceiptClaims {
  // Also filled by position in the purchase route. This one must carry ReceiptIssuer, because the
  // validator in VerifyReceiptPayload is set to that issuer.
  std::string iss;
  std::string store;
  std::string txn;
  std::string product;
  // The buying account; it comes back as VerifiedReceipt::AccountId.
  std::string sub;
  static void Reflect(Zr::ClassBuilder<ReceiptClaims>& c) {
    c.Name("LocalServices.Store.ReceiptClaims")
        .Field<&ReceiptClaims::iss>("iss")
        .Field<&ReceiptClaims::store>("store")
        .Field<&ReceiptClaims::txn>("txn")
        .Field<&ReceiptClaims::product>("product")
        .Field<&ReceiptClaims::sub>("sub");
  }
};

// Writing and reading share these options, so a receipt signed here is read back under the same
// field names. The static is built once, on the first call, even when several threads arrive
// together.
const Zr::Json::Options& Wire() {
  static const Zr::Json::Options options = Zr::Json::Options::Wire(Zr::Json::Naming::AsDeclared);
  return options;
}

// Joins "LS-" and four random numbers, each padded to eight hex digits, which makes 35 characters;
// a draw of 255 adds "000000ff". The lock is there because request handlers share the one random
// device. Should an id ever repeat, the table's primary key refuses the second row.
std::string NewTransactionId() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  std::string id = "LS-";
  for (int i = 0; i < 4; ++i) id += fmt::format("{0:08x}", device());
  return id;
}

}  // namespace

// These names are the JSON keys of both the built-in product list and the products response, so
// renaming one changes both formats.
void StoreProduct::Reflect(Zr::ClassBuilder<StoreProduct>& c) {
  c.Name("LocalServices.Store.StoreProduct")
      .Field<&StoreProduct::ProductId>("ProductId")
      .Field<&StoreProduct::LocalizedPriceString>("LocalizedPriceString")
      .Field<&StoreProduct::IsoCurrencyCode>("IsoCurrencyCode")
      .Field<&StoreProduct::LocalizedPrice>("LocalizedPrice");
}
void ProductsBody::Reflect(Zr::ClassBuilder<ProductsBody>& c) {
  c.Name("LocalServices.Store.ProductsBody").Field<&ProductsBody::Products>("Products");
}
void PurchaseRequestBody::Reflect(Zr::ClassBuilder<PurchaseRequestBody>& c) {
  c.Name("LocalServices.Store.PurchaseRequestBody")
      .Field<&PurchaseRequestBody::ProductId>("ProductId")
      .Field<&PurchaseRequestBody::AccountId>("AccountId");
}
void StorePurchase::Reflect(Zr::ClassBuilder<StorePurchase>& c) {
  c.Name("LocalServices.Store.StorePurchase")
      .Field<&StorePurchase::TransactionId>("TransactionId")
      .Field<&StorePurchase::ProductId>("ProductId")
      .Field<&StorePurchase::Receipt>("Receipt");
}
void PendingPurchasesBody::Reflect(Zr::ClassBuilder<PendingPurchasesBody>& c) {
  c.Name("LocalServices.Store.PendingPurchasesBody").Field<&PendingPurchasesBody::Purchases>("Purchases");
}

// Callers run this before they turn any of these types into JSON or back, since the conversion
// relies on the registration.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule("LocalServices.Store", {&Zr::BaseModule()},
                                               [](Zr::ModuleBuilder& m) {
                                                 m.Class<StoreProduct>()
                                                     .Class<ProductsBody>()
                                                     .Class<PurchaseRequestBody>()
                                                     .Class<StorePurchase>()
                                                     .Class<PendingPurchasesBody>()
                                                     .Class<ReceiptText>()
                                                     .Class<ReceiptClaims>();
                                                 // The list bodies hold vectors, and these container
                                                 // types are registered in addition to their element
                                                 // classes.
                                                 Zr::Json::RegisterContainer<std::vector<StoreProduct>>();
                                                 Zr::Json::RegisterContainer<std::vector<StorePurchase>>();
                                               });
}

// Checks signature and issuer through the validator, then store name and transaction here. Product
// and account are returned but not compared with anything, so the caller has to match them against
// what it expects.
std::optional<VerifiedReceipt> VerifyReceiptPayload(const Zr::Services::RsaKey& storePublicKey,
                                                    const std::string& payload,
                                                    const std::string& transactionId) {
  // May be the first call into this module in a process that only checks receipts.
  Module();
  if (storePublicKey.IsEmpty() || payload.empty()) return std::nullopt;
  try {
    // Lifetime is not checked because the claims hold no expiry: a purchase may stay pending for
    // any length of time and its receipt must still verify.
    const Zr::Services::TokenValidator validator(
        storePublicKey, {.ValidateLifetime = false, .Issuer = std::string(ReceiptIssuer)});
    const Zr::Services::TokenClaims claims = validator.Validate(payload);
    auto read = Zr::Json::FromText<ReceiptClaims>(claims.Json(), Wire());
    // The empty check matters when transactionId is empty too: "" equals "", so the comparison
    // alone would accept a payload that names no transaction.
    if (!read || read->store != StoreName || read->txn.empty() || read->txn != transactionId)
      return std::nullopt;
    return VerifiedReceipt{read->txn, read->product, read->sub};
  } catch (const Zr::Exception&) {
    // A payload the validator rejects is an expected outcome, so it ends as an empty result and
    // not as an exception for the caller.
    return std::nullopt;
  }
}

// If the built-in text yields no body, the list is empty, and a store with an empty list answers
// each purchase with 404.
std::vector<StoreProduct> DefaultProducts() {
  Module();
  auto body = Zr::Json::FromText<ProductsBody>(EmbeddedProducts(), Wire());
  return body ? body->Products : std::vector<StoreProduct>{};
}

// Members are initialised in the order they are declared at the end of the struct, and that order
// carries meaning: the options come first, then the folder, which the key and the database paths
// are built from.
struct StoreService::Impl {
  // The parameter is emptied by the move, so the later initialisers read the member.
  explicit Impl(StoreServiceOptions o)
      : options(std::move(o)),
        folder(Prepare(options.DataDirectory)),
        key(Zr::Services::RsaKey::LoadOrCreatePemFile(folder / "store-key.pem")),
        host("store", options.Host),
        db(folder / "store.db", "Store", Zr::Sqlite::FileAccess::OwnerOnly) {
    Module();
    if (options.Products.empty()) options.Products = DefaultProducts();
    // An existing table is left as it is, so purchases survive a restart on the same folder. The
    // confirmed column starts at 0, which is what makes a new row pending.
    db.Exec(
        R"(CREATE TABLE IF NOT EXISTS purchases (transaction_id TEXT PRIMARY KEY, account_id TEXT NOT NULL,
                   product_id TEXT NOT NULL, receipt TEXT NOT NULL, confirmed INTEGER NOT NULL DEFAULT 0,
                   position INTEGER NOT NULL);)");
    PublishPublicKey();
    Routes();
  }

  // Static because it runs while the members are still being set up. An empty directory means the
  // current working directory, which is used as it stands.
  static std::filesystem::path Prepare(const std::filesystem::path& directory) {
    if (directory.empty()) return std::filesystem::current_path();
    return Zr::Services::CreateDataFolder(directory);
  }

  // The public half beside the key, for an items service started as its own process.
  void PublishPublicKey() {
    // The text is written under a temporary name in the same folder and then renamed, so the
    // published path changes in one step and a reader does not meet a file still being written.
    const auto path = folder / "store-public-key.xml";
    const auto temporary = folder / "store-public-key.xml.tmp";
    {
      // The block closes the stream, and so flushes it, before the rename below.
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file << key.PublicKey().ToXml();
    }
    std::filesystem::rename(temporary, path);
  }

  // Matches the id exactly, and the first of two equal ids wins. The pointer leads into
  // options.Products, which must not change while it is in use; null means the product is not
  // sold.
  const StoreProduct* Find(const std::string& productId) const {
    for (const StoreProduct& p : options.Products)
      if (p.ProductId == productId) return &p;
    return nullptr;
  }

  // The handlers capture this Impl, so it has to outlive the serving of requests. They report a
  // refusal by throwing ServiceError with the HTTP status.
  void Routes() {
    host.Route("GET", "/api/store/products", [this](const ServiceRequest&) {
      ProductsBody body{options.Products};
      return ServiceResponse::Json(body, Wire());
    });
    host.Route("GET", "/api/store/public-key",
               [this](const ServiceRequest&) { return ServiceResponse::Text(200, key.PublicKey().ToXml()); });
    host.Route("POST", "/api/store/purchases", [this](const ServiceRequest& request) {
      const auto body = Zr::Services::ReadJsonBody<PurchaseRequestBody>(request, Wire());
      // Product and account are checked before an id is made or anything is signed, so a refused
      // request leaves no trace in the table.
      if (!Find(body.ProductId))
        throw ServiceError(404, fmt::format("Unknown product '{0}'", body.ProductId));
      if (body.AccountId.empty()) throw ServiceError(400, "The purchase names no account");
      StorePurchase purchase;
      purchase.TransactionId = NewTransactionId();
      purchase.ProductId = body.ProductId;
      ReceiptClaims claims{ReceiptIssuer, StoreName, purchase.TransactionId, body.ProductId, body.AccountId};
      // The transaction id stands both in the open receipt text and inside the signed payload;
      // VerifyReceiptPayload compares the signed one with the id it is given.
      ReceiptText receipt{StoreName, purchase.TransactionId,
                          Zr::Services::SignToken(key, Zr::Json::ToText(claims, Wire()))};
      purchase.Receipt = Zr::Json::ToText(receipt, Wire());
      // Stored before the answer is sent: if the insert throws, no receipt goes out, and if the
      // answer gets lost, the purchase is still found in the pending list.
      db.Transaction([&] {
        // The position is one above the highest so far: 1 in an empty table, then 2, 3 and so on.
        // Confirmed rows stay in the table and still count, so their positions are not given out
        // again.
        db.Prepare(
              "INSERT INTO purchases (transaction_id, account_id, product_id, receipt, position) VALUES (?1, "
              "?2, "
              "?3, ?4, (SELECT COALESCE(MAX(position), 0) + 1 FROM purchases))")
            .Bind(purchase.TransactionId, body.AccountId, purchase.ProductId, purchase.Receipt)
            .Run();
      });
      return ServiceResponse::Json(purchase, Wire());
    });
    host.Route("GET", "/api/store/purchases/pending", [this](const ServiceRequest& request) {
      const auto account = request.Query.find("account_id");
      if (account == request.Query.end() || account->second.empty())
        throw ServiceError(400, "account_id is missing");
      // The account must be passed on here, since Pending without one returns the purchases of all
      // accounts.
      PendingPurchasesBody body{Pending(account->second)};
      return ServiceResponse::Json(body, Wire());
    });
    host.Route("POST", "/api/store/purchases/{transaction}/confirm", [this](const ServiceRequest& request) {
      const std::string& transaction = request.Parameters.at("transaction");
      const auto account = request.Query.find("account_id");
      if (account == request.Query.end() || account->second.empty())
        throw ServiceError(400, "account_id is missing");
      // Only the buyer's client confirms: another caller cannot make a payment vanish.
      const int changed = db.Transaction([&] {
        // Does not ask for confirmed = 0, so a client that repeats a confirm matches the row again
        // and gets the same success.
        return db.Prepare("UPDATE purchases SET confirmed = 1 WHERE transaction_id = ?1 AND account_id = ?2")
            .Bind(transaction, account->second)
            .Run();
      });
      // An unknown id and another account's transaction both change no row and get the same
      // answer.
      if (changed == 0) throw ServiceError(404, "Unknown transaction");
      return ServiceResponse::Json(200, "{}");
    });
  }

  // With an account, returns its unconfirmed purchases; with nullopt, those of all accounts. Both
  // come oldest first by position.
  std::vector<StorePurchase> Pending(const std::optional<std::string>& account) {
    return db.Transaction([&] {
      std::vector<StorePurchase> purchases;
      // Both queries select the same three columns in the field order of StorePurchase, because
      // the rows fill it by position.
      auto rows = db.Prepare(account ? "SELECT transaction_id, product_id, receipt FROM purchases WHERE "
                                       "confirmed = 0 AND account_id = "
                                       "?1 ORDER BY position"
                                     : "SELECT transaction_id, product_id, receipt FROM purchases WHERE "
                                       "confirmed = 0 ORDER BY position");
      // Only the first query has a placeholder to bind.
      if (account) rows.Bind(*account);
      while (rows.Step()) purchases.push_back({rows.Text(0), rows.Text(1), rows.Text(2)});
      return purchases;
    });
  }

  StoreServiceOptions options;
  std::filesystem::path folder;
  Zr::Services::RsaKey key;
  Zr::Services::ServiceHost host;
  // Declared after the host, so it is destroyed before it, although the host's handlers use it.
  // The host must therefore be stopped before Impl goes.
  Zr::Sqlite::Database db;
};

StoreService::StoreService(StoreServiceOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}
// Stops the host while the database its handlers use still exists. This also runs after an
// explicit Stop, or when Start was never called.
StoreService::~StoreService() { Stop(); }
void StoreService::Start(std::uint16_t port) { m_impl->host.Start(port); }
void StoreService::Stop() { m_impl->host.Stop(); }
std::string StoreService::BaseAddress() const { return m_impl->host.BaseAddress(); }
Zr::Services::ServiceHost& StoreService::Host() { return m_impl->host; }
Zr::Services::RsaKey StoreService::PublicKey() const { return m_impl->key.PublicKey(); }
std::vector<StorePurchase> StoreService::PendingPurchases() const { return m_impl->Pending(std::nullopt); }

// Returns the result of RunServiceMain, or 1 when a Zr::Exception ends setup or running. Products
// stay unset here, so the constructor takes the built-in list.
int RunStoreServiceMain(int argc, char** argv) {
  try {
    const Zr::Services::ServiceArguments arguments = Zr::Services::ParseServiceArguments(argc, argv);
    StoreServiceOptions options;
    options.DataDirectory = arguments.DataDirectory;
    StoreService service(std::move(options));
    return Zr::Services::RunServiceMain(service.Host(), arguments);
  } catch (const Zr::Exception& e) {
    std::fprintf(stderr, "zr-store-service: %s\n", e.Message().c_str());
    return 1;
  }
}

}  // namespace LocalServices::Store
