/*
 * Registers the telemetry services as singletons in a service collection. Values from the
 * configuration are copied into the factories, which may run long after the configuration is gone.
 * The desktop services share the engine's preferences, and callbacks that need the main thread are
 * posted through the dispatcher. The dispatcher, the telemetry and notification sources and the
 * localization are resolved but not registered here, so they must be in the provider by the time a
 * factory asks for them.
 */
#include "ZibbleRaiders/Analytics/TelemetryServices.h"

#include "Engine/DeviceInfo.h"
#include "Engine/Localization.h"
#include "Kelvora/Analytics/Analytics.h"
#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"
#include "Kelvora/Engine/Services/Country/CountryService.h"
#include "ZibbleRaiders/Analytics/CloudServicesHandler.h"
#include "ZibbleRaiders/Analytics/SessionManager.h"
#include "ZibbleRaiders/Analytics/TelemetrySources.h"
#include "ZibbleRaiders/PushNotifications/LocalPushNotifications.h"
#include "Zr/Preferences.h"
#include "Zr/Services/Platform/Consent.h"
#include "Zr/Services/Platform/CrashReportingService.h"
#include "Zr/Services/Platform/LocalNotifications.h"

namespace ZibbleRaiders::Analytics {

using Kelvora::DependencyInjection::Abstractions::IServiceProvider;

namespace {
// The installed preferences, shared without owning them (the engine keeps them).
std::shared_ptr<Zr::IPreferences> Preferences() { return {std::shared_ptr<void>(), &Zr::GetPreferences()}; }
}  // namespace

void AddTelemetryServices(Kelvora::DependencyInjection::Abstractions::IServiceCollection& services,
                          const TelemetryConfiguration& c) {
  // Checked before the first registration, so a bad configuration leaves the collection unchanged.
  if (!c.Transport) throw Zr::ArgumentNullException("Transport");
  if (!c.Device) throw Zr::ArgumentNullException("Device");
  // Copied for the factories below. An empty folder is allowed and turns off the parts that would
  // need a file path here.
  const auto folder = c.DataFolder;

  services.AddSingleton<Zr::Services::IConsentInformation, Zr::Services::DesktopConsentInformation>(
      [](IServiceProvider&) {
        // Preferences are looked up when the factory runs, not at registration. They must be
        // installed by then and must outlive the service, which holds no ownership of them.
        return std::make_shared<Zr::Services::DesktopConsentInformation>(Preferences());
      });
  services.AddSingleton<Zr::Services::ICloudServices, Zr::Services::DesktopCloudServices>(
      [](IServiceProvider&) { return std::make_shared<Zr::Services::DesktopCloudServices>(Preferences()); });
  services.AddSingleton<Zr::Services::IAttributionService, Zr::Services::DesktopAttributionService>(
      [](IServiceProvider&) {
        return std::make_shared<Zr::Services::DesktopAttributionService>(Preferences());
      });
  services.AddSingleton<Zr::Services::ICustomerSupportService, Zr::Services::DesktopCustomerSupportService>(
      [](IServiceProvider&) {
        return std::make_shared<Zr::Services::DesktopCustomerSupportService>(Preferences());
      });
  services.AddSingleton<Zr::Services::IAppUpdateService, Zr::Services::DesktopAppStore>(
      [](IServiceProvider& p) {
        // The store's answers go through the dispatcher, so code waiting for them, such as the
        // update routines, is not called from another thread.
        return std::make_shared<Zr::Services::DesktopAppStore>(Zr::Services::PostThrough(
            p.Resolve<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher>()));
      });
  services.AddSingleton<Zr::Services::INotificationCenter, Zr::Services::DesktopNotificationCenter>(
      [folder](IServiceProvider&) {
        return std::make_shared<Zr::Services::DesktopNotificationCenter>(Preferences(), folder);
      });
  // A reporter from the configuration wins over the desktop one. It is settled here and not in the
  // factory. The empty folder is tested because joining it with the name would give a relative
  // path in the current working directory.
  auto crash = c.CrashReporting ? c.CrashReporting
                                : std::make_shared<Zr::Services::DesktopCrashReportingService>(
                                      folder.empty() ? std::filesystem::path() : folder / "crash-reports");
  // The interface stands in both places because the concrete type depends on the configuration.
  services.AddSingleton<Zr::Services::ICrashReportingService, Zr::Services::ICrashReportingService>(
      [crash](IServiceProvider&) { return crash; });
  // Relies on the cloud and crash reporting services registered above. The handler still has to be
  // started through UseCloudServices.
  Kelvora::Engine::CloudServices::Extensions::AddCloudServices(services);

  services.AddSingleton<ApplicationEvents>();
  // One object is built now and handed to everyone who resolves it. The session manager refuses a
  // platform without a device, which the check at the top rules out.
  auto platform = std::make_shared<Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform>(
      Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform{c.Device, c.ApplicationVersion});
  services.AddSingleton<Kelvora::Engine::AnalyticsEvents::Events::AnalyticsPlatform>(
      [platform](IServiceProvider&) { return platform; });
  services.AddSingleton<Managers::AnalyticsManager>();
  // Local copies are captured, as a reference to the configuration could dangle when the factory
  // runs.
  const std::string address = c.TelemetryAddress;
  auto transport = c.Transport;
  services.AddSingleton<Kelvora::Analytics::Abstractions::IAnalytics, Kelvora::Analytics::Analytics>(
      [address, transport, folder](IServiceProvider& p) {
        Kelvora::Analytics::AnalyticsOptions options;
        options.Transport = transport;
        options.Post = Zr::Services::PostThrough(
            p.Resolve<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher>());
        // Without a folder the option keeps its default instead of pointing to a relative file.
        if (!folder.empty()) options.StoreFile = folder / "telemetry-outbox.db";
        return std::make_shared<Kelvora::Analytics::Analytics>(address, TelemetryEndpoint, options);
      });
  // The country service uses the same transport as the analytics client.
  Kelvora::Engine::Services::Country::Extension::AddCountryService(services, c.Transport);
  services.AddSingleton<Managers::SessionManager>();
  auto attribution = c.Attribution;
  // Built by hand because the settings are a plain value, not a service the provider could
  // resolve. The customer support manager below follows the same pattern.
  services.AddSingleton<Managers::AttributionManager>([attribution](IServiceProvider& p) {
    return std::make_shared<Managers::AttributionManager>(p.Resolve<Zr::Services::IAttributionService>(),
                                                          p.Resolve<Zr::Services::ICloudServices>(),
                                                          p.Resolve<ITelemetrySources>(), attribution);
  });
  auto support = c.Support;
  services.AddSingleton<Managers::CustomerSupportManager>([support](IServiceProvider& p) {
    return std::make_shared<Managers::CustomerSupportManager>(
        p.Resolve<Zr::Services::ICustomerSupportService>(), p.Resolve<ITelemetrySources>(), support);
  });
  auto device = c.Device;
  services.AddSingleton<PushNotifications::ILocalPushNotifications,
                        PushNotifications::LocalPushNotifications>([device](IServiceProvider& p) {
    // The clock is passed as a function, so each use reads the current time. The function shares
    // ownership of the device and keeps it alive.
    return std::make_shared<PushNotifications::LocalPushNotifications>(
        p.Resolve<Zr::Services::INotificationCenter>(), p.Resolve<PushNotifications::INotificationSources>(),
        p.Resolve<Zr::Engine::Localization>(), [device] { return device->Now(); });
  });
}

}  // namespace ZibbleRaiders::Analytics
