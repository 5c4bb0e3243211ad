#pragma once
// The registrations of telemetry and the platform services in one call, for the shell's build
// step: the desktop stand-ins of the platform services, the cloud-services handler, the telemetry
// client and facade, the country lookup, play sessions, attribution, customer support and the
// local notifications. The shell registers the sources (ITelemetrySources over the identity, the
// items and the configuration; INotificationSources over the item service) and installs crash
// reporting first of all (Kelvora::CrashReporting::Extension::AddCrashReporting, with the crash
// service given to CrashCloudCrashReporter::SetService).
#include <filesystem>
#include <memory>
#include <string>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Zr/Services/Http.h>
#include <Zr/Services/Platform/CrashReportingService.h>

#include "ZibbleRaiders/Analytics/PlatformAdapters.h"

namespace Zr::Engine {
class IDeviceInfo;
}

namespace ZibbleRaiders::Analytics {

struct TelemetryConfiguration {
  // The telemetry service's base address; the country lookup asks the same host.
  std::string TelemetryAddress;
  std::shared_ptr<Zr::Services::IHttpTransport> Transport;
  // Where the unsent events, the scheduled notifications and the crash reports are kept.
  std::filesystem::path DataFolder;
  // With its DeviceUniqueIdentifier set: a desktop has none, so the shell gives it
  // Zr::Services::LoadOrCreateDeviceId (every event carries the id and is dropped without it).
  std::shared_ptr<const Zr::Engine::IDeviceInfo> Device;
  std::string ApplicationVersion;
  // The crash service CrashCloudCrashReporter forwards to; a desktop one when empty.
  std::shared_ptr<Zr::Services::ICrashReportingService> CrashReporting;
  Managers::AttributionSettings Attribution{};
  Managers::CustomerSupportSettings Support{};
};

inline constexpr const char* TelemetryEndpoint = "api/zr_client/telemetrics/client";
inline constexpr const char* CountryEndpoint = "api/country";

// Needs IMainThreadDispatcher, Engine::Localization, the sources and the installed preferences
// (Zr::GetPreferences) by the time the services are resolved.
void AddTelemetryServices(Kelvora::DependencyInjection::Abstractions::IServiceCollection& services,
                          const TelemetryConfiguration& configuration);

}  // namespace ZibbleRaiders::Analytics
