/*
 * Runs the client's backing servers inside its own process and points the client's options at
 * them. The constructor starts the chosen servers in order of need, since later ones take keys or
 * addresses from earlier ones. Configure then copies the live addresses out, and the destructor
 * stops the servers in reverse order. The pointers in the shared Impl record what was started, so
 * the later methods test those instead of the options.
 */
#include "ZibbleRaiders/Client/EmbeddedServices.h"

#include <random>

#include <fmt/format.h>

#include <LocalServices/Ads/AdsService.h>
#include <LocalServices/Identity/IdentityServer.h>
#include <LocalServices/Store/StoreService.h>
#include <LocalServices/TelemetryService.h>
#include <ZibbleRaiders/LocalServices/Items/ItemsService.h>
#include <Zr/SignIn/TestSignInProvider.h>
#include <room-server/RoomServer.h>

namespace ZibbleRaiders::Client {

namespace fs = std::filesystem;

namespace {
// The credential between the embedded room server and items service; it never leaves the process.
std::string NewMatchResultKey() {
  std::random_device device;
  std::string key;
  // Zero padding keeps short draws at full width: 0x2a becomes "0000002a". With a 32-bit unsigned
  // int, eight draws give 64 characters.
  for (int i = 0; i < 8; ++i) key += fmt::format("{0:08x}", device());
  return key;
}
}  // namespace

// A null member means that server was not started. The pointers own the servers, which are
// destroyed after the destructor body has stopped them.
struct EmbeddedServices::Impl {
  std::unique_ptr<LocalServices::Identity::IdentityServer> Identity;
  std::unique_ptr<LocalServices::Items::ItemsService> Items;
  std::unique_ptr<LocalServices::LocalTelemetryServer> Telemetry;
  std::unique_ptr<LocalServices::RoomServer> Room;
  std::unique_ptr<LocalServices::Store::StoreService> Store;
  std::unique_ptr<LocalServices::Ads::AdsService> Ads;
};

EmbeddedServices::EmbeddedServices(const Options& options) : m_impl(std::make_unique<Impl>()) {
  // The caller's key stands unless an embedded identity server starts below and replaces it with
  // its own.
  std::string key = options.IdentityKey;
  // Made once here because the items service and the room server must hold the same value.
  const std::string matchResultKey = NewMatchResultKey();
  if (options.Services) {
    LocalServices::Identity::IdentityServerOptions identity;
    identity.DataDirectory = options.Folder / "identity";
    m_impl->Identity = std::make_unique<LocalServices::Identity::IdentityServer>(identity);
    m_impl->Identity->Start();
    key = m_impl->Identity->PublicKeyXml();

    if (options.Store) {
      LocalServices::Store::StoreServiceOptions store;
      store.DataDirectory = options.Folder / "store";
      m_impl->Store = std::make_unique<LocalServices::Store::StoreService>(store);
      m_impl->Store->Start();
    }

    LocalServices::Items::ItemsServiceOptions items;
    items.DataDirectory = options.Folder / "items";
    items.IdentityPublicKey = m_impl->Identity->PublicKey();
    if (m_impl->Store) items.StorePublicKey = m_impl->Store->PublicKey();
    items.MatchResultKey = matchResultKey;
    // Both loops append to the inventory, so an id given in both lists gets two entries: one with
    // null data, one with a quantity.
    for (const auto& id : options.ExtraStartingItems)
      items.Content.StartingInventory.emplace_back(id, nullptr);
    for (const auto& [id, quantity] : options.ExtraStartingAmounts)
      items.Content.StartingInventory.push_back(
          ZibbleRaiders::Items::Shared::Models::Item::With(id, {{"quantity", quantity}}));
    items.Seed = options.ItemsSeed;
    m_impl->Items = std::make_unique<LocalServices::Items::ItemsService>(items);
    m_impl->Items->Start();

    m_impl->Telemetry =
        std::make_unique<LocalServices::LocalTelemetryServer>(options.Folder / "telemetry" / "telemetry.db");
    m_impl->Telemetry->Start();
    // The platforms' sign-in, served by the stand-in provider the embedded identity trusts: one
    // Google account for this machine's player; this is the Android build, without Apple's.
    const Zr::SignIn::TestPlayer player{"google-local-player", "Local Player"};
    // Both sign-ins are installed through free functions, outside Impl, so the destructor has to
    // clear them itself.
    Zr::SignIn::SetGamesSignIn(std::make_shared<Zr::SignIn::StandInGamesSignIn>(
        Zr::SignIn::FromProvider(m_impl->Identity->SignInProvider(), player)));
    Zr::SignIn::SetAppleSignIn(std::make_shared<Zr::SignIn::StandInAppleSignIn>(
        false, Zr::SignIn::FromProvider(m_impl->Identity->SignInProvider(), player)));

    // If any of the three ids is empty, no ads server starts and no error is raised; Ads() then
    // returns null.
    if (options.Ads && !options.AdAppKey.empty() && !options.RewardedAdUnitId.empty() &&
        !options.InterstitialAdUnitId.empty()) {
      LocalServices::Ads::AdsServiceOptions ads;
      ads.AppKey = options.AdAppKey;
      ads.AdUnits[options.RewardedAdUnitId] = LocalServices::Ads::AdFormat::Rewarded;
      ads.AdUnits[options.InterstitialAdUnitId] = LocalServices::Ads::AdFormat::Interstitial;
      m_impl->Ads = std::make_unique<LocalServices::Ads::AdsService>(ads);
      m_impl->Ads->Start();
    }
  }
  // The room server can run without the other services. It then uses the caller's key and gets no
  // match rewards hook.
  if (options.Room) {
    LocalServices::RoomServerOptions room;
    // Taken from default options, so a client that keeps the default app id names the same app as
    // this server.
    room.AppId = App::ClientOptions{}.RealtimeAppId;
    // Zero or a negative value keeps the room server's own default length.
    if (options.RoomMatchSeconds > 0) room.MatchSeconds = options.RoomMatchSeconds;
    // The server's result, not a client's claim, is what the items service grants from.
    if (m_impl->Items)
      room.MatchRewards =
          LocalServices::MakeItemsServiceMatchRewards(m_impl->Items->BaseAddress(), matchResultKey);
    // The issuer is the default one, which the embedded identity server also keeps, as only its
    // data directory is changed above. With an empty key the verifier is left unset.
    if (!key.empty())
      room.Verifier = std::make_shared<LocalServices::AccessTokenVerifier>(
          key, LocalServices::Identity::IdentityServerOptions{}.Issuer);
    m_impl->Room = std::make_unique<LocalServices::RoomServer>(room);
    m_impl->Room->RunInBackground();
  }
}

// The sign-ins were built on the identity server's provider, so they are cleared before it stops.
// The room server stops ahead of the items service it was given the address of.
EmbeddedServices::~EmbeddedServices() {
  if (m_impl->Identity) {
    Zr::SignIn::SetGamesSignIn(nullptr);
    Zr::SignIn::SetAppleSignIn(nullptr);
  }
  if (m_impl->Room) m_impl->Room->Stop();
  if (m_impl->Ads) m_impl->Ads->Stop();
  if (m_impl->Telemetry) m_impl->Telemetry->Stop();
  if (m_impl->Items) m_impl->Items->Stop();
  if (m_impl->Store) m_impl->Store->Stop();
  if (m_impl->Identity) m_impl->Identity->Stop();
}

// Overwrites just the fields of servers that are running. With the room server alone, RoomServer
// changes while IdentityAddress and the rest keep the caller's values.
void EmbeddedServices::Configure(App::ClientOptions& options) const {
  if (m_impl->Identity) {
    options.IdentityAddress = m_impl->Identity->BaseAddress();
    options.IdentityKey = m_impl->Identity->PublicKeyXml();
  }
  if (m_impl->Items) options.ItemsAddress = m_impl->Items->BaseAddress();
  if (m_impl->Telemetry) options.TelemetryAddress = m_impl->Telemetry->BaseAddress();
  if (m_impl->Store) options.StoreAddress = m_impl->Store->BaseAddress();
  if (m_impl->Ads) options.AdsAddress = m_impl->Ads->BaseAddress();
  if (m_impl->Room) options.RoomServer = fmt::format("127.0.0.1:{0}", m_impl->Room->Port());
}

// These accessors lend pointers that stay owned by this object: null when the server was not
// started, and dangling once this object is destroyed.
LocalServices::Identity::IdentityServer* EmbeddedServices::Identity() { return m_impl->Identity.get(); }
LocalServices::Items::ItemsService* EmbeddedServices::Items() { return m_impl->Items.get(); }
LocalServices::LocalTelemetryServer* EmbeddedServices::Telemetry() { return m_impl->Telemetry.get(); }
LocalServices::RoomServer* EmbeddedServices::Room() { return m_impl->Room.get(); }
LocalServices::Store::StoreService* EmbeddedServices::Store() { return m_impl->Store.get(); }
LocalServices::Ads::AdsService* EmbeddedServices::Ads() { return m_impl->Ads.get(); }

}  // namespace ZibbleRaiders::Client
