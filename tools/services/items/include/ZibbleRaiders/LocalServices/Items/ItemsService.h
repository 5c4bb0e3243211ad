#pragma once
// The local items service: the catalogue's item limits, an inventory per account (the account
// named by the verified bearer token, never by a request body), deals and purchases priced in the
// virtual currencies, match rewards and the match bonus, all in one SQLite database. Every
// purchase, claim and match result is one transaction: it takes the price and grants the items,
// or changes nothing. Runs in process (tests, the client's embedded default) or as
// zr-items-service. The host's test controls inject failures per route.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZibbleRaiders/Items/Shared/Models.h"
#include "ZibbleRaiders/Items/Shared/Options.h"
#include "ZibbleRaiders/Items/Shared/ResponseBodies.h"
#include "Zr/Services/ServiceHost.h"
#include "Zr/Services/Tokens.h"

namespace LocalServices::Items {

using ZibbleRaiders::Items::Shared::Models::ClientItem;
using ZibbleRaiders::Items::Shared::Models::DateTime;
using ZibbleRaiders::Items::Shared::Models::Item;
using ZibbleRaiders::Items::Shared::Models::ShopDeal;

// What the service sells and grants. Default() is the authored content under content/items,
// built into the service.
struct ItemsServiceContent {
  // The catalogue text "items" (only the item data is read: single instance, limits).
  std::string Catalogue;
  std::vector<ShopDeal> Deals;  // in the service's order
  std::shared_ptr<ZibbleRaiders::Items::Shared::ResponseBodies::GetGameDataResponseBody> GameData;
  std::vector<Item> StartingInventory;  // what a new account owns
  ZibbleRaiders::Items::Shared::Options::MatchRewardOptions MatchRewards;
  // Items that last one day: the daily drop (midnight UTC of the service clock) takes them.
  std::vector<std::string> DailyItems;

  static const ItemsServiceContent& Default();
  // The same records from their JSON texts (HTTP encoding); FormatException names what is wrong.
  static ItemsServiceContent FromText(std::string catalogue, const std::string& deals,
                                      const std::string& gameData, const std::string& service);
};

struct ItemsServiceOptions {
  // Where "items.db" lives; created when missing.
  std::filesystem::path DataDirectory;
  // The identity service's public key: every request's bearer token must verify with it, and
  // name the identity service as its issuer.
  Zr::Services::RsaKey IdentityPublicKey;
  Zr::Services::TokenValidationOptions TokenValidation{.Issuer = "zr-identity"};
  // The credential the room server's match-result plugin sends as its bearer token; match
  // results are refused while it is empty.
  std::string MatchResultKey;
  // The local store's public key: a real-money deal is granted only for a receipt whose payload
  // that store signed for this account and this deal's product. Empty: real-money deals are
  // refused, since no receipt can be verified.
  Zr::Services::RsaKey StorePublicKey;
  // The service's clock (deal windows, daily limits); the system clock when empty.
  std::function<DateTime()> Now;
  // Seeds the rolls of chance items; random when absent.
  std::optional<std::uint64_t> Seed;
  ItemsServiceContent Content = ItemsServiceContent::Default();
  // Runs inside each purchase transaction after its writes, before the commit (tests stop the
  // process there to show that nothing half-done survives).
  std::function<void()> BeforePurchaseCommit;
  // Its host's limits; `Host.TestRoutes` serves the control route (tests only).
  Zr::Services::ServiceHostOptions Host{};
};

class ItemsService {
 public:
  // Opens the database; throws InvalidOperationException when it cannot, ArgumentException
  // without a public key or an issuer to check.
  explicit ItemsService(ItemsServiceOptions options);
  ~ItemsService();
  ItemsService(const ItemsService&) = delete;
  ItemsService& operator=(const ItemsService&) = delete;

  // Serves on 127.0.0.1 (a free port when 0).
  void Start(std::uint16_t port = 0);
  void Stop();
  std::string BaseAddress() const;
  Zr::Services::ServiceHost& Host();

  // The account's inventory as stored (created with the starting inventory on first use).
  std::vector<ClientItem> InventoryOf(std::uint64_t userId);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The executable's main: --port, --data, --identity-key FILE (the identity service's public key,
// XML key value or PEM), --match-result-key-file FILE, --store-key FILE (the local store's public
// key, "store-public-key.xml" in its data folder).
int RunItemsServiceMain(int argc, char** argv);

}  // namespace LocalServices::Items
