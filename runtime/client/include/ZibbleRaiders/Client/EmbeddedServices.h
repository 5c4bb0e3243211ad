#pragma once
// The embedded default: the local identity, items, telemetry and country services, the local store
// and ad service, and the local room server in this process, each on a free loopback port, with their data
// under one folder. The items service and the room server accept the access tokens of this identity service
// only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ZibbleRaiders/App/CompositionRoot.h>

namespace LocalServices {
class LocalTelemetryServer;
class RoomServer;
namespace Identity {
class IdentityServer;
}
namespace Items {
class ItemsService;
}
namespace Store {
class StoreService;
}
namespace Ads {
class AdsService;
}
}  // namespace LocalServices

namespace ZibbleRaiders::Client {

class EmbeddedServices {
 public:
  struct Options {
    // The identity, items, telemetry and country services; their keys and storage live under
    // `Folder`, so a later start finds the same accounts.
    bool Services = true;
    std::filesystem::path Folder;
    // The room server; it checks access tokens against the embedded identity's key, else
    // against `IdentityKey` (XML or PEM), and refuses every connection without either.
    bool Room = true;
    std::string IdentityKey;
    // The room server's longest match in seconds; 0 keeps its own default.
    int RoomMatchSeconds = 0;
    // The local store (its receipts are what the items service grants real-money deals for) and
    // the local ad service with the build's app key and ad units; the ad service starts only
    // with all three.
    bool Store = true;
    bool Ads = true;
    std::string AdAppKey, RewardedAdUnitId, InterstitialAdUnitId;
    // Items a new account owns besides the content's starting inventory (tests).
    std::vector<std::string> ExtraStartingItems;
    // Amounts a new account owns besides those (tests): item id and quantity.
    std::vector<std::pair<std::string, std::int32_t>> ExtraStartingAmounts;
    // Seeds the items service's rolls of chance items (tests); random when absent.
    std::optional<std::uint64_t> ItemsSeed;
  };
  // Starts what `options` asks for. Throws when a service cannot start.
  explicit EmbeddedServices(const Options& options);
  // Stops the room server first, then the services, the identity last.
  ~EmbeddedServices();
  EmbeddedServices(const EmbeddedServices&) = delete;
  EmbeddedServices& operator=(const EmbeddedServices&) = delete;

  // The addresses (and the identity's public key) of what runs here, for the client's options.
  void Configure(App::ClientOptions& options) const;

  // Null for what was not started.
  LocalServices::Identity::IdentityServer* Identity();
  LocalServices::Items::ItemsService* Items();
  LocalServices::LocalTelemetryServer* Telemetry();
  LocalServices::RoomServer* Room();
  LocalServices::Store::StoreService* Store();
  LocalServices::Ads::AdsService* Ads();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace ZibbleRaiders::Client
