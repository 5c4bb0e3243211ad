// The services of the platform and of outside services: crash reporting, telemetry, the
// dispatcher, identity, items, the store, the entity store and the presentation settings.
#include "Rows.h"

#include <string>

#include "Engine/DeviceInfo.h"
#include "Engine/World.h"
#include "Kelvora/CrashReporting/ExceptionHandler.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/ECS/EntityDB.hpp"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Analytics/PlatformAdapters.h"
#include "ZibbleRaiders/Analytics/TelemetryServices.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/Purchasing/LocalStorePlatform.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/EnginePorts.h"
#include "Zr/Preferences.h"
#include "Zr/Services/Http.h"
#include "Zr/Services/Platform/CrashReportingService.h"
#include "Zr/Services/Platform/Identity.h"

namespace ZibbleRaiders::App::Rows {

namespace DI = Kelvora::DependencyInjection;
using DI::Abstractions::IServiceProvider;
namespace Id = Kelvora::Identity::Client::Abstractions;
namespace IdEngine = Kelvora::Identity::Client::Engine;
namespace ItemsEngine = Items::Client::Engine;

namespace {

// The engine's device (as installed now) with an id of its own: a desktop has none, and every
// telemetry event needs one. It is made once per installation and kept in the preferences.
class DeviceWithId final : public Zr::Engine::IDeviceInfo {
 public:
  Zr::Engine::NetworkReachability InternetReachability() const override {
    return Device().InternetReachability();
  }
  float ScreenDpi() const override { return Device().ScreenDpi(); }
  int ScreenWidth() const override { return Device().ScreenWidth(); }
  int ScreenHeight() const override { return Device().ScreenHeight(); }
  int GraphicsMemorySizeMb() const override { return Device().GraphicsMemorySizeMb(); }
  std::string GraphicsDeviceName() const override { return Device().GraphicsDeviceName(); }
  int SystemMemorySizeMb() const override { return Device().SystemMemorySizeMb(); }
  int ProcessorCount() const override { return Device().ProcessorCount(); }
  int ProcessorFrequencyMhz() const override { return Device().ProcessorFrequencyMhz(); }
  float BatteryLevel() const override { return Device().BatteryLevel(); }
  Zr::Engine::BatteryStatus BatteryStatus() const override { return Device().BatteryStatus(); }
  // The device's own id wins. If it is empty and preferences are installed, the stored id is
  // loaded or a new one made; without preferences the result stays empty, since there would be
  // nowhere to keep it.
  std::string DeviceUniqueIdentifier() const override {
    std::string id = Device().DeviceUniqueIdentifier();
    if (id.empty() && Zr::HasPreferences()) id = Zr::Services::LoadOrCreateDeviceId(Zr::GetPreferences());
    return id;
  }
  std::string DeviceModel() const override { return Device().DeviceModel(); }
  std::string OperatingSystem() const override { return Device().OperatingSystem(); }
  std::string Platform() const override { return Device().Platform(); }
  std::string SystemLanguage() const override { return Device().SystemLanguage(); }
  std::string CultureName() const override { return Device().CultureName(); }
  std::string InstallerName() const override { return Device().InstallerName(); }
  std::chrono::system_clock::time_point Now() const override { return Device().Now(); }

 private:
  // Asked anew on every call instead of being stored, so a device installed after telemetry was
  // set up is picked up at once.
  static const Zr::Engine::IDeviceInfo& Device() { return Settings::EnginePlatform::Device(); }
};

}  // namespace

// An empty data folder is passed on empty. Joining it would give the relative path "crash-reports"
// and put the reports in the working directory; a folder named "save" gives "save/crash-reports".
std::shared_ptr<Zr::Services::DesktopCrashReportingService> MakeCrashService(
    const std::filesystem::path& data) {
  return std::make_shared<Zr::Services::DesktopCrashReportingService>(data.empty() ? data
                                                                                   : data / "crash-reports");
}

// With crash reporting off, nothing is registered here and the cloud reporter gets no service from
// this call.
void AddCrashReporting(Services& services, const Context& c) {
  const std::filesystem::path& data = c.Options.DataFolder;
  if (c.Options.CrashReporting) {  //  1
    // Set before the handler is added, so the reporter already has its service when the handler
    // starts. SetService is static: the service is shared by the whole process, not by one
    // provider.
    CrashCloud::CrashCloudCrashReporter::SetService(c.CrashService);
    Kelvora::CrashReporting::CrashReportingOptions crash;
    // Without a data folder the option keeps its default.
    if (!data.empty()) crash.CrashRecordFile = data / "crash-record.txt";
    Kelvora::CrashReporting::Extension::AddCrashReporting(
        services, Kelvora::CrashReporting::Scope::AllThreads, c.World, crash);
  }
}

// The handler comes from the extension's static accessor, not from a provider, so this needs no
// arguments. Without a handler nothing happens.
void StopCrashReporting() {
  if (auto handler = Kelvora::CrashReporting::Extension::Handler()) handler->Dispose();
}

// Fills one configuration and hands it over in a single call. Its values are read now, during
// registration, so later changes to the options or the app config do not reach it.
void AddTelemetry(Services& services, const Context& c) {
  const std::filesystem::path& data = c.Options.DataFolder;
  // 4: the cloud services, in one call with the rest of telemetry and the platform services:
  // 11 ILocalPushNotifications, 18 AnalyticsManager, 19 IAnalytics (the telemetry address and
  // "api/zr_client/telemetrics/client"), 20 AddCountryService, 21 SessionManager,
  // 22 AttributionManager and 35 CustomerSupportManager.
  Analytics::TelemetryConfiguration telemetry;
  // An empty address becomes one that fails at once, so telemetry is registered even when no
  // server is configured.
  telemetry.TelemetryAddress = ServiceAddress(c.Options.TelemetryAddress);
  telemetry.Transport = c.Transport;
  telemetry.DataFolder = data;
  // Telemetry alone gets the device with the generated id. The IDeviceInfo that AddPorts registers
  // is the engine's plain device, whose id may be empty.
  telemetry.Device = std::make_shared<DeviceWithId>();
  // The app config has to be loaded before BuildServices for the version to be filled in;
  // otherwise the field keeps its default.
  if (auto config = Settings::AppConfig::Instance()) telemetry.ApplicationVersion = config->Version;
  // The same instance that AddCrashReporting gives the cloud reporter, so both work on one crash
  // store.
  telemetry.CrashReporting = c.CrashService;
  Analytics::AddTelemetryServices(services, telemetry);
}

void AddServiceClients(Services& services, const Context& c) {
  Kelvora::Engine::MainThreadDispatcher::Extension::AddMainThreadDispatcher(services, c.World);  //  5
  // 6: the identity client, over the process's one HTTP transport.
  services.AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>(
      [transport = c.Transport](IServiceProvider&) { return transport; });
  // Takes only the collection, so the transport reaches it through the registration just above.
  // The item client below is handed the transport directly.
  IdEngine::AddEngineIdentity(services);
  ItemsEngine::Extension::AddEngineItems(services, ServiceAddress(c.Options.ItemsAddress), c.World.Assets(),
                                         c.Transport);  //  7
  // Address and transport are captured by copy because the factory runs after BuildServices'
  // context is gone.
  services.AddSingleton<Managers::StoreManager>([storeAddress = c.Options.StoreAddress,
                                                 transport = c.Transport](IServiceProvider& provider) {  //  8
    // The platform store is the local store when one is configured; none: no real-money deals.
    std::shared_ptr<Managers::IPurchasingPlatform> platform;
    // With no address, platform stays null and the store manager is built without one.
    if (!storeAddress.empty()) {
      // The store has its own client over the shared transport. The base address belongs to this
      // client, so setting it does not affect the other services, and the dispatcher brings its
      // work back to the main thread.
      auto http = std::make_shared<Zr::Services::HttpClient>(
          transport, Zr::Services::PostThrough(
                         provider.Resolve<Kelvora::Engine::MainThreadDispatcher::IMainThreadDispatcher>()));
      http->SetBaseAddress(storeAddress);
      // Held weakly, so the purchasing platform does not keep the identity service alive.
      std::weak_ptr<Id::IIdentityService> identity = provider.Resolve<Id::IIdentityService>();
      // The user id is passed as a function rather than a value, so each call reads the identity
      // of that moment. User 42 signed in gives "42"; signed out, or with the service gone, it
      // gives an empty string.
      platform = std::make_shared<Managers::LocalStorePlatform>(http, [identity]() -> std::string {
        auto id = identity.lock();
        if (!id || id->ServiceStatus() != Id::Status::SignedIn) return {};
        return std::to_string(id->GetIdentity().UserId);
      });
    }
    auto store =
        std::make_shared<Managers::StoreManager>(provider.Resolve<ItemsEngine::IEngineItemService>(),
                                                 provider.Resolve<Managers::AnalyticsManager>(), platform);
    // Attribution hears of every granted real-money purchase.
    std::weak_ptr<Managers::AttributionManager> attribution =
        provider.Resolve<Managers::AttributionManager>();
    // Subscribed before the store is returned, so no purchase made through it can be missed. The
    // handler lives inside the store and holds attribution weakly; a strong pointer would tie
    // attribution's lifetime to the store's.
    store->OnIapPurchaseSuccess() += Managers::StoreManager::IapPurchaseSuccess::Handler(
        [attribution](const Managers::IapPurchaseEventData& e) {
          // Once attribution is gone, the purchase itself still goes through and only this notice
          // is dropped.
          if (auto a = attribution.lock()) a->OnIapPurchaseSuccess(e.ProductId, e.DealId);
        });
    return store;
  });
  services.AddSingleton<Managers::IDealPurchases>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IDealPurchases> {
        // Resolves the store registered above instead of making another, so both types lead to one
        // object with one state.
        return provider.Resolve<Managers::StoreManager>();
      });
  // The economy's ids, server clock and stored road choices over the identity and the items.
  services.AddSingleton<ZrUtility>();
  services.AddSingleton<Kelvora::Engine::ECS::IEntityDB>(
      [](IServiceProvider&) -> std::shared_ptr<Kelvora::Engine::ECS::IEntityDB> {  //  9
        // Starts as a new, empty entity store.
        return std::make_shared<Kelvora::Engine::ECS::EntityDB>();
      });
}

// Only options that are set replace an address. The others keep the defaults of
// PresentationSettingsAddresses, which an unconditional copy would overwrite with empty strings:
// with just RaritySettings given, Rarities changes and the item types, team colors and deals stay
// as they are.
void AddPresentationSettings(Services& services, const Context& c) {
  ItemsEngine::PresentationSettingsAddresses presentation;  // 31-34
  if (!c.Options.RaritySettings.empty()) presentation.Rarities = c.Options.RaritySettings;
  if (!c.Options.ItemTypeSettings.empty()) presentation.ItemTypes = c.Options.ItemTypeSettings;
  if (!c.Options.TeamColorSettings.empty()) presentation.TeamColors = c.Options.TeamColorSettings;
  if (!c.Options.DealConfiguration.empty()) presentation.Deals = c.Options.DealConfiguration;
  ItemsEngine::Extension::AddPresentationSettings(services, c.World.Assets(), presentation);
}

}  // namespace ZibbleRaiders::App::Rows
