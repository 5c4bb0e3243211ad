#pragma once
// The composition root's registrations by area; BuildServices calls them in the start-up's
// order. Each area's file includes the headers of its own libraries only.
#include <filesystem>
#include <memory>

#include "ZibbleRaiders/App/CompositionRoot.h"

namespace Zr {
class Module;
namespace Services {
class DesktopCrashReportingService;
}
}  // namespace Zr

namespace ZibbleRaiders::App::Rows {

// What every area reads: the world and input the services live in, the options, the process's
// one HTTP transport and the crash-report store.
struct Context {
  Zr::Engine::World& World;
  Zr::Engine::Input::InputSystem& Input;
  const ClientOptions& Options;
  std::shared_ptr<Zr::Services::IHttpTransport> Transport;
  std::shared_ptr<Zr::Services::DesktopCrashReportingService> CrashService;
};

using Services = Kelvora::DependencyInjection::EngineServiceCollection;

// ServiceRows.cpp: crash reporting (1), telemetry and the platform services (4, with 11, 18-22
// and 35), the dispatcher, identity, items, store and entity store (5-9), the presentation
// settings (31-34).
std::shared_ptr<Zr::Services::DesktopCrashReportingService> MakeCrashService(
    const std::filesystem::path& dataFolder);
void AddCrashReporting(Services& services, const Context& c);
void AddTelemetry(Services& services, const Context& c);
void AddServiceClients(Services& services, const Context& c);
void AddPresentationSettings(Services& services, const Context& c);
// The crash handler's watch on the world's log ends before the world.
void StopCrashReporting();
// ShellRows.cpp: the state machine and routine runner (2-3), the tutorial, input, the match
// session, audio and the setting groups (10, 12-17, 23-30), and the engine controls the settings
// drive.
void InstallEngineControls();
void AddStateMachine(Services& services, const Context& c, const Zr::Module& app);
void AddShellSystems(Services& services, const Context& c);
// After the world: the state machine's root provider and the economy utility's services go.
// PortRows.cpp: the shell's ports and what telemetry, reminders and new-item tracking read.
void AddPorts(Services& services, const Context& c);

}  // namespace ZibbleRaiders::App::Rows
