/*
 * Assembles the client's services: it registers the app module over its libraries, fills a service
 * collection area by area and builds the provider. BuildServices defines the module first, then
 * gathers the world, input, options, HTTP transport and crash store into one Rows::Context, which
 * the Add functions read as they register. Factories look up what they need in the provider handed
 * to them, so a service can be registered ahead of those it depends on. The world and the input
 * system are held by reference and have to outlive the provider. StopServices runs on that
 * provider at the end, while the world still exists.
 */
#include "ZibbleRaiders/App/CompositionRoot.h"

#include <vector>

#include "Engine/Transform.h"
#include "Kelvora/DependencyInjection/EngineServiceProvider.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Identity/Client/SessionHandler.h"
#include "Kelvora/Identity/Client/Time.h"
#include "Rows.h"
#include "ZibbleRaiders/Tutorial/TutorialManager.h"
#include "Zr/Services/CurlHttpTransport.h"

// The libraries' module functions, declared here rather than through their headers, which bring
// in each library whole.
namespace Zr::Engine {
// No header checks these declarations against the definitions. A wrong namespace or function name
// shows up only when linking, and a wrong return type may not show up at all, so keep them in step
// by hand. A new library needs its declaration here and its entry in ClientModules.
const Zr::Module& EngineModule();
}
namespace Kelvora::DependencyInjection {
const Zr::Module& Module();
const Zr::Module& EngineModule();
namespace Abstractions {
const Zr::Module& Module();
}
}  // namespace Kelvora::DependencyInjection
namespace Kelvora::Events {
const Zr::Module& Module();
namespace Abstractions {
const Zr::Module& Module();
}
}  // namespace Kelvora::Events
namespace Kelvora::Logging::Abstractions {
const Zr::Module& Module();
}
namespace Kelvora::Engine::MainThreadDispatcher {
const Zr::Module& Module();
}
namespace Kelvora::Engine::RoutineRunner {
const Zr::Module& Module();
}
namespace Kelvora::Engine::Input {
const Zr::Module& Module();
}
namespace Kelvora::HSM {
const Zr::Module& Module();
}
namespace Kelvora::CrashReporting {
const Zr::Module& Module();
}
namespace Kelvora::Identity::Requests {
const Zr::Module& Module();
}
namespace Kelvora::Identity::Client {
const Zr::Module& Module();
namespace Engine {
const Zr::Module& Module();
}
}  // namespace Kelvora::Identity::Client
namespace Kelvora::Engine::ECS {
const Zr::Module& Module();
}
namespace Kelvora::Analytics {
const Zr::Module& Module();
}
namespace Kelvora::Engine::AnalyticsEvents {
const Zr::Module& Module();
}
namespace Kelvora::Engine::Services::Country {
const Zr::Module& Module();
}
namespace Zr::Services {
const Zr::Module& PlatformModule();
}
namespace ZibbleRaiders {
const Zr::Module& HSMModule();
namespace Utils {
const Zr::Module& Module();
}
namespace InputActions {
const Zr::Module& Module();
}
namespace UI {
const Zr::Module& Module();
namespace LoadingScreen {
const Zr::Module& Module();
}
namespace Shell {
const Zr::Module& Module();
}
namespace MainMenu {
const Zr::Module& Module();
}
namespace Options {
const Zr::Module& Module();
}
}  // namespace UI
namespace CrashCloud {
const Zr::Module& Module();
}
namespace Items {
namespace Shared {
const Zr::Module& Module();
}
namespace Client {
const Zr::Module& Module();
namespace Engine {
const Zr::Module& Module();
}
}  // namespace Client
}  // namespace Items
namespace TermsOfService {
const Zr::Module& Module();
}
namespace PushNotifications {
const Zr::Module& Module();
}
namespace Analytics {
const Zr::Module& Module();
// Separate from Module() above, so that ClientModules can place the match part much later in the
// list, after the HUD and the tutorial.
const Zr::Module& MatchModule();
}  // namespace Analytics
namespace Events {
const Zr::Module& Module();
}
namespace Settings {
const Zr::Module& Module();
}
namespace Audio {
const Zr::Module& Module();
}
namespace Economy {
const Zr::Module& Module();
}
namespace UI::Store {
const Zr::Module& Module();
}
namespace UI::Loadout {
const Zr::Module& Module();
}
namespace UI::Rewards {
const Zr::Module& Module();
}
namespace UI::ZibbleRoad {
const Zr::Module& Module();
}
namespace Managers {
const Zr::Module& Module();
const Zr::Module& ShellModule();
}  // namespace Managers
namespace InputPolling {
const Zr::Module& Module();
}
namespace TargetSelection {
const Zr::Module& Module();
}
namespace TouchControls {
const Zr::Module& Module();
}
namespace GOCS {
const Zr::Module& Module();
}
namespace EntityViews {
const Zr::Module& Module();
}
namespace Rendering {
const Zr::Module& Module();
}
namespace Camera {
const Zr::Module& Module();
}
namespace Character {
const Zr::Module& Module();
const Zr::Module& OutfitTesterModule();
}  // namespace Character

namespace Effects {
const Zr::Module& Module();
}
namespace UI::HUD {
const Zr::Module& Module();
}
namespace Tutorial {
const Zr::Module& Module();
}
namespace HSM {
const Zr::Module& FlowModule();
namespace Identity {
const Zr::Module& Module();
}
}  // namespace HSM
namespace StandIns {
const Zr::Module& Module();
}
}  // namespace ZibbleRaiders

namespace ZibbleRaiders::App {

namespace {

// Lower layers first, each library after the ones it builds on.
std::vector<const Zr::Module*> ClientModules() {
  namespace DI = Kelvora::DependencyInjection;
  // A braced list is evaluated from left to right, so the module functions also run in this order.
  // Kelvora's modules are spelled out in full because a bare Analytics, Events or HSM is looked up
  // in ZibbleRaiders first and would name the game's own namespace.
  return {
      &Zr::BaseModule(),
      &Zr::Engine::EngineModule(),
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
      &Audio::Module(),
      &Economy::Module(),
      &UI::MainMenu::Module(),
      &UI::Options::Module(),
      &UI::Store::Module(),
      &UI::Loadout::Module(),
      &UI::Rewards::Module(),
      &UI::ZibbleRoad::Module(),
      &Managers::Module(),
      &GOCS::Module(),
      &EntityViews::Module(),
      &Rendering::Module(),
      &Camera::Module(),
      &Character::Module(),
      &Effects::Module(),
      &InputPolling::Module(),
      &TargetSelection::Module(),
      &TouchControls::Module(),
      &UI::HUD::Module(),
      &Tutorial::Module(),
      &Analytics::MatchModule(),
      &UI::LoadingScreen::Module(),
      &Managers::ShellModule(),
      &UI::Shell::Module(),
      &ZibbleRaiders::HSMModule(),
      &HSM::Identity::Module(),
      &Character::OutfitTesterModule(),
      &HSM::FlowModule(),
      &StandIns::Module(),
  };
}
}  // namespace

// Requests to a service without an address fail at once.
std::string ServiceAddress(const std::string& configured) {
  // The fallback is a loopback address on a port where normally nothing listens, so the connection
  // is refused rather than left to time out, and the service can still be registered. The store
  // does not go through here: its empty address means no purchasing platform.
  return configured.empty() ? "http://127.0.0.1:1/" : configured;
}

// Defines the app's module with the client's libraries as its dependencies. The callback is empty
// because the app adds nothing of its own to the module; its services come from BuildServices.
const Zr::Module& Module() {
  Zr::Registry& registry = Zr::Registry::Instance();
  const Zr::Module& app =
      registry.DefineModule("ZibbleRaiders.App", ClientModules(), [](Zr::ModuleBuilder&) {});
  // The registry is given the module's address, which is why app has to be a reference to what
  // DefineModule returned and not a local copy.
  registry.SetEntryModule(&app);
  return app;
}

// The form for callers without options. The temporary ClientOptions lives until the inner call
// returns, which covers the registrations but not factories that run later.
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input, const Configure& configure) {
  return BuildServices(world, input, ClientOptions{}, configure);
}

// Registers all areas and returns the finished provider. Rows::Context keeps a reference to
// options, so a factory that needs an option later has to capture a copy, as AddPorts does with
// the whole struct and the store's factory with its address.
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input, const ClientOptions& options,
    const Configure& configure) {
  // Comes before the registrations because AddStateMachine is handed the module.
  const Zr::Module& app = Module();
  Kelvora::DependencyInjection::EngineServiceCollection services(&world);
  // The transport given in the options wins; a curl transport is made only when there is none.
  // Either way one instance is shared by telemetry, identity, items and the store. The crash store
  // is made even with crash reporting switched off, since telemetry receives it too.
  const Rows::Context c{world, input, options,
                        options.Transport ? options.Transport : Zr::Services::CreateCurlTransport(),
                        Rows::MakeCrashService(options.DataFolder)};
  Rows::InstallEngineControls();

  // The start-up's registration order. Parts that are not built yet leave a gap at their place,
  // named in a comment; the shell reaches them through its ports (ShellServices), whose stand-ins
  // runtime/standins holds.
  Rows::AddCrashReporting(services, c);        //  1
  // The numbers are places in the start-up list. Calls are grouped by area, so they jump:
  // telemetry registers 35 ahead of the dispatcher at 5.
  Rows::AddStateMachine(services, c, app);     //  2-3
  Rows::AddTelemetry(services, c);             //  4, with 11, 18-22 and 35
  Rows::AddServiceClients(services, c);        //  5-9
  Rows::AddShellSystems(services, c);          // 10, 12-17, 23-30 (14: ad mediation, not built)
  Rows::AddPresentationSettings(services, c);  // 31-34
  // What the services above and the screens need beyond the list.
  Rows::AddPorts(services, c);
  // Runs after the built-in registrations and before the provider exists, so the caller works on
  // the full collection. An empty configure is skipped.
  if (configure) configure(services);
  return services.BuildProvider();
}

void ReleaseServices() {}

// Stops what would otherwise keep running, in a fixed order; a service that resolves to null is
// passed over. The tutorial is cast to its concrete class to reach Stop, so a different
// ITutorialManager registered through configure is left alone.
void StopServices(Kelvora::DependencyInjection::EngineServiceProvider& provider) {
  // The identity client's workers wait on the network and its clock; they go first.
  if (auto session = provider.Resolve<Kelvora::Identity::Client::SessionHandler>()) session->Dispose();
  // The clock goes after the session handler, so it is still there while the session shuts down.
  if (auto time = provider.Resolve<Kelvora::Identity::Client::Time>()) time->Dispose();
  // A tutorial still running at the end stops with the app, its offline session with it.
  if (auto tutorial = std::dynamic_pointer_cast<Tutorial::TutorialManager>(
          provider.Resolve<Tutorial::ITutorialManager>()))
    tutorial->Stop();
  // Last, so the crash handler keeps watching while the stops above run. It has to happen before
  // the world is destroyed, because the handler watches the world's log.
  Rows::StopCrashReporting();
}

}  // namespace ZibbleRaiders::App
