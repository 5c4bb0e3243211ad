// Registration and start-up of the items client, and the component-asset loader over the engine's
// asset database.
#include <nlohmann/json.hpp>

#include "Engine/Assets.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"
#include "Zr/Services/CurlHttpTransport.h"

namespace ZibbleRaiders::Items::Client::Engine {

using Kelvora::DependencyInjection::Abstractions::IServiceCollection;
using Kelvora::DependencyInjection::Abstractions::IServiceProvider;

namespace {

// Turns a null result into an exception that carries the given name, so a service that cannot be
// resolved is reported here and not as a null dereference later. The name serves only the message
// and has to be kept in step with T by hand.
template <class T>
std::shared_ptr<T> ResolveRequired(IServiceProvider& provider, const char* name) {
  auto value = provider.Resolve<T>();
  if (!value) throw Zr::Exception(std::string("Failed to resolve '") + name + "'");
  return value;
}

// A settings asset by address, waiting for its load.
template <class T>
std::shared_ptr<T> LoadSettings(Zr::Engine::AssetDatabase& assets, const std::string& address) {
  // The wait blocks the calling thread until the load has ended, so the settings factories below
  // return a finished asset and never a pending one.
  auto asset = assets.LoadAsync<Zr::Engine::ObjectAsset>(address).WaitForCompletion();
  if (!asset) throw Zr::InvalidOperationException("Failed to load settings asset '" + address + "'");
  return asset->As<T>();
}

}  // namespace

// Only registers; the services become usable after UseEngineItems or UseEngineItemsOffline has
// loaded the catalogue. The asset database is held by reference in a factory, so it must outlive
// the provider built from this collection.
void Extension::AddEngineItems(IServiceCollection& serviceCollection, const std::string& address,
                               Zr::Engine::AssetDatabase& assets,
                               std::shared_ptr<Zr::Services::IHttpTransport> transport) {
  // The "/" is just a probe path: an empty result means the address cannot serve as a base. The
  // check comes before the first registration, so a bad address leaves the collection unchanged.
  if (Zr::Services::HttpClient::ResolveUrl(address, "/").empty())
    throw Zr::ArgumentException("The items service address must be an absolute http or https address");
  // A caller may hand in its own transport; null selects the curl one.
  if (!transport) transport = Zr::Services::CreateCurlTransport();

  serviceCollection.AddSingleton<EngineItemService>();
  // Address and transport are captured by value because the factory can run long after this
  // method's arguments are gone.
  serviceCollection.AddSingleton<ItemsServiceClient>([address, transport](IServiceProvider& provider) {
    auto dispatcher = provider.Resolve<IMainThreadDispatcher>();
    auto http = std::make_shared<Zr::Services::HttpClient>(transport, Zr::Services::PostThrough(dispatcher));
    http->SetBaseAddress(address);
    return std::make_shared<ItemsServiceClient>(http);
  });
  // Forwards to the concrete singleton and does not construct one, so callers of either interface
  // share the single EngineItemService that UseEngineItems initializes.
  serviceCollection.AddSingleton<Abstractions::IItemService, EngineItemService>(
      [](IServiceProvider& p) { return ResolveRequired<EngineItemService>(p, "EngineItemService"); });
  serviceCollection.AddSingleton<IEngineItemService, EngineItemService>(
      [](IServiceProvider& p) { return ResolveRequired<EngineItemService>(p, "EngineItemService"); });
  serviceCollection.AddSingleton<ItemEntityDb>();
  // This and the next three registrations hand out the same ItemEntityDb. Data written through one
  // cache interface is therefore what the others read; a separate instance for each would leave
  // them empty.
  serviceCollection.AddSingleton<IItemEntityDb, ItemEntityDb>(
      [](IServiceProvider& p) { return ResolveRequired<ItemEntityDb>(p, "ItemEntityDb"); });
  serviceCollection.AddSingleton<IItemCache, ItemEntityDb>(
      [](IServiceProvider& p) { return ResolveRequired<ItemEntityDb>(p, "ItemEntityDb"); });
  serviceCollection.AddSingleton<IDealsCache, ItemEntityDb>(
      [](IServiceProvider& p) { return ResolveRequired<ItemEntityDb>(p, "ItemEntityDb"); });
  serviceCollection.AddSingleton<IGameDataCache, ItemEntityDb>(
      [](IServiceProvider& p) { return ResolveRequired<ItemEntityDb>(p, "ItemEntityDb"); });
  // The address given here is also the prefix under which RegisterBundle adds the bundle's
  // members.
  serviceCollection.AddSingleton<IItemAssetLoader, AssetDatabaseItemAssetLoader>(
      [&assets](IServiceProvider&) {
        return std::make_shared<AssetDatabaseItemAssetLoader>(assets, "items/components");
      });
}

// Loads the catalogue before the service is started, so a catalogue that fails to parse throws
// while the service is still uninitialized.
void Extension::UseEngineItems(IServiceProvider& serviceProvider, const std::string& serializedItems,
                               Abstractions::GetAccessToken getAccessToken) {
  ResolveRequired<ItemEntityDb>(serviceProvider, "ItemEntityDb")->Initialize(serializedItems);
  ResolveRequired<EngineItemService>(serviceProvider, "EngineItemService")
      ->Initialize(std::move(getAccessToken));
}

// Serves items from the given data alone: the caches are filled once and then locked, and
// EngineItemService is not initialized here.
void Extension::UseEngineItemsOffline(IServiceProvider& serviceProvider, const std::string& serializedItems,
                                      const std::vector<ClientItem>* inventory,
                                      const std::vector<ShopDeal>* deals,
                                      std::shared_ptr<GetGameDataResponseBody> gamedata) {
  auto db = ResolveRequired<ItemEntityDb>(serviceProvider, "ItemEntityDb");
  db->Initialize(serializedItems);
  // UpdateInventoryCache throws on null, so a missing inventory is passed as an empty list, which
  // also marks the cache as set. The caches copy their input, so these locals may end with the
  // method.
  const std::vector<ClientItem> noItems;
  const std::vector<ShopDeal> noDeals;
  db->UpdateInventoryCache(inventory ? inventory : &noItems);
  db->UpdateDealsCache(deals ? deals : &noDeals);
  // A default body stands in for null, so GetGameData has an object to return.
  db->UpdateGameDataCache(gamedata ? std::move(gamedata) : std::make_shared<GetGameDataResponseBody>());
  // Has to come last, because the update methods return without storing anything once the caches
  // are locked.
  db->LockCaches();
}

// Each factory copies its address but refers to the asset database, so the addresses struct may be
// temporary while the database may not.
void Extension::AddPresentationSettings(IServiceCollection& serviceCollection,
                                        Zr::Engine::AssetDatabase& assets,
                                        const PresentationSettingsAddresses& addresses) {
  using namespace Items::Settings;
  serviceCollection.AddSingleton<IRaritySettings, RaritySettings>(
      [&assets, a = addresses.Rarities](IServiceProvider&) {
        return LoadSettings<RaritySettings>(assets, a);
      });
  serviceCollection.AddSingleton<IItemTypeSettings, ItemTypeSettings>(
      [&assets, a = addresses.ItemTypes](IServiceProvider&) {
        return LoadSettings<ItemTypeSettings>(assets, a);
      });
  serviceCollection.AddSingleton<ITeamColors, TeamColorSettings>(
      [&assets, a = addresses.TeamColors](IServiceProvider&) {
        return LoadSettings<TeamColorSettings>(assets, a);
      });
  serviceCollection.AddSingleton<IDealConfig, DealConfig>(
      [&assets, a = addresses.Deals](IServiceProvider&) { return LoadSettings<DealConfig>(assets, a); });
}

// ---- AssetDatabaseItemAssetLoader ----

AssetDatabaseItemAssetLoader::AssetDatabaseItemAssetLoader(Zr::Engine::AssetDatabase& assets,
                                                           std::string bundleAddress)
    : m_assets(assets), m_bundleAddress(std::move(bundleAddress)) {}

// Splits one JSON object into separate text assets. With the bundle address "items/components", a
// member "abc" is added as "items/components/abc" with "abc" as the last argument, the form in
// which LoadSettingsAsset asks for it.
void AssetDatabaseItemAssetLoader::RegisterBundle() {
  // Set before the early returns, so a missing or malformed bundle is tried once and not again on
  // every asset load.
  m_bundleRegistered = true;
  if (m_bundleAddress.empty() || !m_assets.Exists(m_bundleAddress)) return;
  auto bundle = m_assets.LoadAsync<Zr::Engine::TextAsset>(m_bundleAddress).WaitForCompletion();
  if (!bundle) return;
  // The false argument turns off parse exceptions; malformed text gives a discarded value, which
  // fails the object test below and is logged.
  const nlohmann::json entries = nlohmann::json::parse(bundle->Text(), nullptr, false);
  if (!entries.is_object()) {
    Zr::LogError("The component asset bundle '" + m_bundleAddress + "' is not a JSON object");
    return;
  }
  for (auto it = entries.begin(); it != entries.end(); ++it)
    m_assets.AddText(m_bundleAddress + "/" + it.key(), it.value().dump(), it.key());
}

// The bundle is registered on the first request and not in the constructor, so creating the loader
// costs no asset load. A guid that yields no asset gives a null pointer, which
// ItemEntityDb::LoadComponents reports and skips.
Zr::ObjectPtr AssetDatabaseItemAssetLoader::LoadSettingsAsset(const std::string& guid) {
  if (!m_bundleRegistered) RegisterBundle();
  auto asset = m_assets.LoadAsync<Zr::Engine::ObjectAsset>(guid).WaitForCompletion();
  return asset ? asset->Value() : Zr::ObjectPtr();
}

}  // namespace ZibbleRaiders::Items::Client::Engine
