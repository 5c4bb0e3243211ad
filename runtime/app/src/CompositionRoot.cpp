#include "ZibbleRaiders/App/CompositionRoot.h"

#include <string>
#include <vector>

// First: the state machine's headers name the engine as Engine:: from inside namespace Kelvora,
// which the input and routine-runner headers' Kelvora::Engine would shadow.
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Managers/AppManager.h"

#include "Engine/DeviceInfo.h"
#include "Engine/Input.h"
#include "Engine/Localization.h"
#include "Engine/Module.h"
#include "Engine/World.h"
#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/CrashReporting/ExceptionHandler.h"
#include "Kelvora/DependencyInjection/Abstractions/IServiceProvider.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/AnalyticsEvents/Events/AnalyticsEventBase.h"
#include "Kelvora/Engine/ECS/EntityDB.hpp"
#include "Kelvora/Engine/ECS/Module.hpp"
#include "Kelvora/Engine/Input/Extensions.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "Kelvora/Events/EventManager.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "Kelvora/Identity/Client/Extensions/DependencyInjection.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/Time.h"
#include "Kelvora/Identity/Requests/Module.h"
#include "Kelvora/Logging/Abstractions/Logger.h"
#include "Kelvora/Reflection/Extensions/Reflection.h"
#include "ZibbleRaiders/Analytics/MatchTracking.h"
#include "ZibbleRaiders/Analytics/Module.h"
#include "ZibbleRaiders/Analytics/TelemetryServices.h"
#include "ZibbleRaiders/App/ClientSources.h"
#include "ZibbleRaiders/App/ShellServices.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Events/SessionEvents.h"
#include "ZibbleRaiders/HSM/FlowModule.h"
#include "ZibbleRaiders/HSM/Identity/Module.h"
#include "ZibbleRaiders/InputActions/InputActions.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/Module.h"
#include "ZibbleRaiders/Items/Client/ItemsServiceClient.h"
#include "ZibbleRaiders/Items/Shared/Encoding.h"
#include "ZibbleRaiders/Managers/AudioStandIns.h"
#include "ZibbleRaiders/Managers/GameplayManager.h"
#include "ZibbleRaiders/Managers/InputManager.h"
#include "ZibbleRaiders/Managers/Module.h"
#include "ZibbleRaiders/Managers/ServerManager.h"
#include "ZibbleRaiders/Managers/StoreManager.h"
#include "ZibbleRaiders/Managers/AnalyticsManager.h"
#include "ZibbleRaiders/Managers/PlatformAdapters.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/EnginePorts.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SettingGroups.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/StandIns/StandIns.h"
#include "ZibbleRaiders/TermsOfService/ConsentGates.h"
#include "ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h"
#include "ZibbleRaiders/UI/Module.h"
#include "ZibbleRaiders/UI/Shell/Module.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "ZibbleRaiders/Utils/JsonHelper.h"
#include "Zr/Preferences.h"
#include "Zr/Services/CurlHttpTransport.h"
#include "Zr/Services/Platform/CrashReportingService.h"
#include "Zr/Services/Platform/Identity.h"
#include "Zr/Services/Platform/Module.h"

namespace ZibbleRaiders::App {

namespace {

// The engine's device (as installed now) with an id of its own: a desktop has none, and every
// telemetry event needs one. It is made once per installation and kept in the preferences.
class DeviceWithId final : public ::Engine::IDeviceInfo {
 public:
  ::Engine::NetworkReachability InternetReachability() const override { return Device().InternetReachability(); }
  float ScreenDpi() const override { return Device().ScreenDpi(); }
  int ScreenWidth() const override { return Device().ScreenWidth(); }
  int ScreenHeight() const override { return Device().ScreenHeight(); }
  int GraphicsMemorySizeMb() const override { return Device().GraphicsMemorySizeMb(); }
  std::string GraphicsDeviceName() const override { return Device().GraphicsDeviceName(); }
  int SystemMemorySizeMb() const override { return Device().SystemMemorySizeMb(); }
  int ProcessorCount() const override { return Device().ProcessorCount(); }
  int ProcessorFrequencyMhz() const override { return Device().ProcessorFrequencyMhz(); }
  float BatteryLevel() const override { return Device().BatteryLevel(); }
  ::Engine::BatteryStatus BatteryStatus() const override { return Device().BatteryStatus(); }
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
  static const ::Engine::IDeviceInfo& Device() { return Settings::EnginePlatform::Device(); }
};

// Lower layers first, each library after the ones it builds on.
std::vector<const Zr::Module*> ClientModules() {
  namespace DI = Kelvora::DependencyInjection;
  return {
      &Zr::BaseModule(),
      &::Engine::EngineModule(),
      &DI::Abstractions::Module(),
      &DI::Module(),
      &DI::EngineModule(),
      &Kelvora::Events::Abstractions::Module(),
      &Kelvora::Events::Module(),
      &Kelvora::Logging::Abstractions::Module(),
      &Kelvora::Engine::MainThreadDispatcher::Module(),
      &Kelvora::Engine::RoutineRunner::Module(),
      &Kelvora::Engine::Input::Module(),
      &Kelvora::HSM::Module(),
      &Utils::Module(),
      &InputActions::Module(),
      &UI::Module(),
      &Zr::Services::PlatformModule(),
      &Kelvora::CrashReporting::Module(),
      &CrashCloud::Module(),
      &Kelvora::Identity::Requests::Module(),
      &Kelvora::Identity::Client::Module(),
      &Kelvora::Identity::Client::Engine::Module(),
      &Kelvora::Engine::ECS::Module(),
      &Items::Shared::Module(),
      &Items::Client::Module(),
      &Items::Client::Engine::Module(),
      &Kelvora::Analytics::Module(),
      &Kelvora::Engine::AnalyticsEvents::Module(),
      &Kelvora::Engine::Services::Country::Module(),
      &TermsOfService::Module(),
      &PushNotifications::Module(),
      &Analytics::Module(),
      &Events::Module(),
      &Settings::Module(),
      &Economy::Module(),
      &Managers::Module(),
      &Analytics::MatchModule(),
      &UI::LoadingScreen::Module(),
      &Managers::ShellModule(),
      &UI::Shell::Module(),
      &ZibbleRaiders::HSMModule(),
      &HSM::Identity::Module(),
      &HSM::FlowModule(),
      &StandIns::Module(),
  };
}
}  // namespace

// Requests to a service without an address fail at once.
std::string ServiceAddress(const std::string& configured) { return configured.empty() ? "http://127.0.0.1:1/" : configured; }

const Zr::Module& Module() {
  Zr::Registry& registry = Zr::Registry::Instance();
  const Zr::Module& app =
      registry.DefineModule("ZibbleRaiders.App", ClientModules(), [](Zr::ModuleBuilder&) {});
  registry.SetEntryModule(&app);
  return app;
}

std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    ::Engine::World& world, ::Engine::Input::InputSystem& input, const Configure& configure) {
  return BuildServices(world, input, ClientOptions{}, configure);
}

std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    ::Engine::World& world, ::Engine::Input::InputSystem& input, const ClientOptions& options, const Configure& configure) {
  namespace DI = Kelvora::DependencyInjection;
  using DI::Abstractions::IServiceProvider;
  namespace Id = Kelvora::Identity::Client::Abstractions;
  namespace IdEngine = Kelvora::Identity::Client::Engine;
  namespace ItemsEngine = Items::Client::Engine;
  const Zr::Module& app = Module();
  DI::EngineServiceCollection services(&world);
  const auto transport = options.Transport ? options.Transport : Zr::Services::CreateCurlTransport();
  const std::filesystem::path& data = options.DataFolder;
  auto crashService = std::make_shared<Zr::Services::DesktopCrashReportingService>(data.empty() ? data : data / "crash-reports");

  // The settings drive our engine's render pipeline (drawn by the GL backend when the client has
  // a window).
  Settings::EnginePlatform::Install(nullptr, std::make_shared<Settings::EngineRenderingControls>());

  // The start-up's registration order. Parts that are not built yet leave a gap at their place,
  // named in a comment; the shell reaches them through its ports (ShellServices), whose stand-ins
  // runtime/standins holds.
  if (options.CrashReporting) {                                                                 //  1
    CrashCloud::CrashCloudCrashReporter::SetService(crashService);
    Kelvora::CrashReporting::CrashReportingOptions crash;
    if (!data.empty()) crash.CrashRecordFile = data / "crash-record.txt";
    Kelvora::CrashReporting::Extension::AddCrashReporting(services, Kelvora::CrashReporting::Scope::AllThreads, world, crash);
  }
  Kelvora::HSM::AddHSM(services, &app);                                                        //  2
  Kelvora::Engine::RoutineRunner::Extension::AddRoutineRunner(services, world);                //  3
  // 4: the cloud services, in one call with the rest of telemetry and the platform services:
  // 11 ILocalPushNotifications, 18 AnalyticsManager, 19 IAnalytics (the telemetry address and
  // "api/zr_client/telemetrics/client"), 20 AddCountryService, 21 SessionManager,
  // 22 AttributionManager and 35 CustomerSupportManager.
  Analytics::TelemetryConfiguration telemetry;
  telemetry.TelemetryAddress = ServiceAddress(options.TelemetryAddress);
  telemetry.Transport = transport;
  telemetry.DataFolder = data;
  telemetry.Device = std::make_shared<DeviceWithId>();
  if (auto config = Settings::AppConfig::Instance()) telemetry.ApplicationVersion = config->Version;
  telemetry.CrashReporting = crashService;
  Analytics::AddTelemetryServices(services, telemetry);
  Kelvora::Engine::MainThreadDispatcher::Extension::AddMainThreadDispatcher(services, world);  //  5
  // 6: the identity client, over the process's one HTTP transport.
  services.AddSingleton<Zr::Services::IHttpTransport, Zr::Services::IHttpTransport>([transport](IServiceProvider&) { return transport; });
  IdEngine::AddEngineIdentity(services);
  ItemsEngine::Extension::AddEngineItems(services, ServiceAddress(options.ItemsAddress), world.Assets(), transport);  //  7
  services.AddSingleton<Managers::StoreManager>([](IServiceProvider& provider) {                //  8
    auto store = std::make_shared<Managers::StoreManager>(provider.Resolve<ItemsEngine::IEngineItemService>(),
                                                          provider.Resolve<Managers::AnalyticsManager>());
    // Attribution hears of every granted real-money purchase.
    std::weak_ptr<Managers::AttributionManager> attribution = provider.Resolve<Managers::AttributionManager>();
    store->OnIapPurchaseSuccess() += Managers::StoreManager::IapPurchaseSuccess::Handler([attribution](const Managers::IapPurchaseEventData& e) {
      if (auto a = attribution.lock()) a->OnIapPurchaseSuccess(e.ProductId, e.DealId);
    });
    return store;
  });
  services.AddSingleton<Managers::IDealPurchases>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IDealPurchases> { return provider.Resolve<Managers::StoreManager>(); });
  services.AddSingleton<Kelvora::Engine::ECS::IEntityDB>([](IServiceProvider&) -> std::shared_ptr<Kelvora::Engine::ECS::IEntityDB> {  //  9
    return std::make_shared<Kelvora::Engine::ECS::EntityDB>();
  });
  services.AddSingleton<ITutorialManager, StandIns::TutorialManager>();                        // 10
  // 12: the engine's input system itself, for behaviours that read it (the back key, taps), and
  // the input actions, searched in our libraries, the default script module and the game.
  services.AddSingleton<::Engine::Input::InputSystem>([&input](IServiceProvider&) {
    return std::shared_ptr<::Engine::Input::InputSystem>(std::shared_ptr<void>(), &input);
  });
  Kelvora::Engine::Input::Extensions::AddInputSystem(
      services, input,
      std::vector<std::string>{
          "Kelvora", std::string(Kelvora::Reflection::Extensions::Reflection::DefaultScriptModuleName),
          "ZibbleRaiders"});
  services.AddSingleton<Managers::IServerManager, Managers::ServerManager>(                     // 13
      [&world, options](IServiceProvider& provider) {
        Managers::ServerManagerOptions o;
        o.RealtimeSettings.AppIdRealtime = options.RealtimeAppId;
        if (auto config = Settings::AppConfig::Instance()) o.RealtimeSettings.AppVersion = config->Version;
        o.RealtimeSettings.Server = options.RoomServer;
        o.EngineClockMicros = [&world] { return static_cast<int64_t>(world.Time().UnscaledTime * 1e6); };
        return std::make_shared<Managers::ServerManager>(provider.Resolve<Id::IIdentityService>(),
                                                         provider.Resolve<Managers::IServerManagerServices>(),
                                                         provider.Resolve<Managers::IGameplayManager>(), o);
      });
  // 14 AddAdMediationManager: the economy
  services.AddSingleton<Managers::IInputManager, Managers::InputManager>();                   // 15
  services.AddSingleton<GameplayActionContext>();                                             // 16
  services.AddSingleton<MenuActionContext>();                                                 // 17
  services.AddSingleton<Audio::IAudioPlayer, Audio::AudioPlayer>();                          // 23
  services.AddSingleton<Audio::UIAudioSystem>();                                             // 24
  services.AddSingleton<UI::IUIAudio>([](IServiceProvider& provider) -> std::shared_ptr<UI::IUIAudio> {
    return provider.Resolve<Audio::UIAudioSystem>();
  });
  services.AddSingleton<Managers::IGameplayManager, Managers::GameplayManager>(                // 25
      [](IServiceProvider& provider) {
        auto inputManager = std::dynamic_pointer_cast<Managers::IInputContextState>(provider.Resolve<Managers::IInputManager>());
        return std::make_shared<Managers::GameplayManager>(provider.Resolve<Id::IIdentityService>(), inputManager,
                                                           provider.Resolve<GameplayActionContext>());
      });
  services.AddSingleton<Settings::IControlsSettings, Settings::ControlsSettings>();          // 26
  services.AddSingleton<Settings::IGraphicsSettings, Settings::GraphicsSettings>();          // 27
  services.AddSingleton<Settings::IAudioSettings, Settings::AudioSettings>();                // 28
  services.AddSingleton<Settings::IServerSettings, Settings::ServerSettings>();              // 29
  services.AddSingleton<Settings::INewItemSettings, Settings::NewItemSettings>();            // 30
  ItemsEngine::PresentationSettingsAddresses presentation;                          // 31-34
  if (!options.RaritySettings.empty()) presentation.Rarities = options.RaritySettings;
  if (!options.ItemTypeSettings.empty()) presentation.ItemTypes = options.ItemTypeSettings;
  if (!options.TeamColorSettings.empty()) presentation.TeamColors = options.TeamColorSettings;
  if (!options.DealConfiguration.empty()) presentation.Deals = options.DealConfiguration;
  ItemsEngine::Extension::AddPresentationSettings(services, world.Assets(), presentation);

  // What the services above and the screens need beyond the list: the shell's ports, what
  // telemetry, the reminders and new-item tracking read of the identity and the item service,
  // the device, the localisation tables of the world's content (the locale kept in the installed
  // preferences, if any).
  services.AddSingleton<ShellServices>([&world, &input, options](IServiceProvider& provider) {
    auto shell = std::make_shared<ShellServices>(world, input, options);
    shell->ResolveFrom(provider);
    return shell;
  });
  services.AddSingleton<Managers::IAppManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IAppManagerServices> { return provider.Resolve<ShellServices>(); });
  services.AddSingleton<Managers::IServerManagerServices>(
      [](IServiceProvider& provider) -> std::shared_ptr<Managers::IServerManagerServices> { return provider.Resolve<ShellServices>(); });
  services.AddSingleton<ClientSources>([](IServiceProvider& provider) {
    return std::make_shared<ClientSources>(provider.Resolve<Id::IIdentityService>(), provider.Resolve<IdEngine::IIdentityTime>(),
                                           provider.Resolve<ItemsEngine::IEngineItemService>(), provider.Resolve<::Engine::Localization>());
  });
  services.AddSingleton<Analytics::ITelemetrySources>(
      [](IServiceProvider& provider) -> std::shared_ptr<Analytics::ITelemetrySources> { return provider.Resolve<ClientSources>(); });
  services.AddSingleton<PushNotifications::INotificationSources>(
      [](IServiceProvider& provider) -> std::shared_ptr<PushNotifications::INotificationSources> { return provider.Resolve<ClientSources>(); });
  services.AddSingleton<Settings::INewItemSource>(
      [](IServiceProvider& provider) -> std::shared_ptr<Settings::INewItemSource> { return provider.Resolve<ClientSources>(); });
  services.AddSingleton<Analytics::FramerateSampling::IGraphicsSettingsValues>(
      [](IServiceProvider&) -> std::shared_ptr<Analytics::FramerateSampling::IGraphicsSettingsValues> {
        return std::make_shared<Analytics::StoredGraphicsSettings>();
      });
  services.AddSingleton<::Engine::IDeviceInfo>([](IServiceProvider&) -> std::shared_ptr<::Engine::IDeviceInfo> {
    return std::shared_ptr<::Engine::IDeviceInfo>(std::shared_ptr<void>(), const_cast<::Engine::IDeviceInfo*>(&Settings::EnginePlatform::Device()));
  });
  services.AddSingleton<::Engine::Localization>([&world](IServiceProvider&) {
    return std::make_shared<::Engine::Localization>(world.Log(), world.Assets(),
                                                    Zr::HasPreferences() ? &Zr::GetPreferences() : nullptr);
  });
  if (configure) configure(services);
  return services.BuildProvider();
}

void ReleaseServices() {
  Kelvora::HSM::StaticReferences::ServiceProvider().reset();
  ZrUtility::Reset();
}

void StopServices(Kelvora::DependencyInjection::EngineServiceProvider& provider) {
  // The identity client's workers wait on the network and its clock; they go first.
  if (auto session = provider.Resolve<Kelvora::Identity::Client::SessionHandler>()) session->Dispose();
  if (auto time = provider.Resolve<Kelvora::Identity::Client::Time>()) time->Dispose();
  if (auto handler = Kelvora::CrashReporting::Extension::Handler()) handler->Dispose();
}

}  // namespace ZibbleRaiders::App
