#pragma once
// The composition root: the one place that names every library of the client. The client's
// start-up, the developer tools and every test fixture that needs the whole client build the
// container through it, so they all see the same modules and the same registrations in the same
// order.
//
//   ZibbleRaiders::App::Module();                          // every module, in start-up order
//   auto provider = ZibbleRaiders::App::BuildServices(world, input);
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <Zr/Reflection.h>

namespace Zr::Engine {
class World;
namespace Input {
class InputSystem;
}
}  // namespace Zr::Engine

namespace Kelvora::DependencyInjection {
class EngineServiceCollection;
class EngineServiceProvider;
}  // namespace Kelvora::DependencyInjection

namespace Zr::Services {
class IHttpTransport;
}

namespace ZibbleRaiders::App {

// "ZibbleRaiders.App": defines every library's module in start-up order, references them all in
// that order and becomes the registry's entry module, so that module scans (code states, input
// actions) see the whole client. Later calls return the same module.
const Zr::Module& Module();

// Where the client finds its services and keeps its files. An empty address leaves that service
// unreachable (requests fail at once), which is what tests and tools that never sign in want.
struct ClientOptions {
  std::string IdentityAddress;
  std::string ItemsAddress;
  // The telemetry service; the country lookup asks the same host.
  std::string TelemetryAddress;
  // The platform's in-app purchase service (the local store) and its ad mediation (the local ad
  // service); empty: real-money deals and advertisements are unavailable.
  std::string StoreAddress;
  std::string AdsAddress;
  // How long a placeholder advertisement stays on screen; 0 closes it at once (headless).
  double AdPlaceholderSeconds = 0;
  // "host:port" of the realtime room server.
  std::string RoomServer;
  // The identity service's public key (the RSAKeyValue XML) that id tokens are verified with;
  // empty: the identity client's built-in default.
  std::string IdentityKey;
  // Where telemetry keeps its unsent events, the notification schedule, the crash reports and
  // the crash record of a fatal signal; empty keeps them in memory and installs no signal handler.
  std::filesystem::path DataFolder;
  // The first logged exception tears the scenes down and shows the error screen (the running
  // client); off for tests and tools, which log errors on purpose.
  bool CrashReporting = false;
  // The one HTTP transport of the process; a libcurl worker when empty.
  std::shared_ptr<Zr::Services::IHttpTransport> Transport;
  // The four presentation settings assets by address (the shell's authored references); empty:
  // the items library's own addresses.
  std::string RaritySettings, ItemTypeSettings, TeamColorSettings, DealConfiguration;
  std::string RealtimeAppId = "zr";
  std::string SignInScope = "zibbleraiders";
  std::string StorePageAddress = "https://play.google.com/store/apps/details?id=com.zibbleraiders";
  std::string SupportMailAddress = "support@zibbleraiders.example";
};

// The configured address, or one where nothing listens (loopback port 1) when there is none.
std::string ServiceAddress(const std::string& configured);

// Extra registrations after the client's own (tests and tools add fakes or their own services
// here; a later registration of a type wins at resolution).
using Configure = std::function<void(Kelvora::DependencyInjection::EngineServiceCollection&)>;

// Registers the client's services in start-up order, then `configure`, and builds the root
// provider. Scene-object services are created in `world`; `input` backs the input actions. Both
// must outlive the provider.
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input, const Configure& configure = {});
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    Zr::Engine::World& world, Zr::Engine::Input::InputSystem& input, const ClientOptions& options,
    const Configure& configure = {});

// Stops what the services run beside the main thread (the identity client's refresh loop and
// clock workers, the crash handler's watch on the world's log); the client and fixtures call it
// before the world goes. Safe to call twice.
void StopServices(Kelvora::DependencyInjection::EngineServiceProvider& provider);
// After the world is gone. Nothing is held outside the provider any more (the state machine keeps
// its provider per world, weakly); kept so that hosts end a run the same way if that changes.
void ReleaseServices();

}  // namespace ZibbleRaiders::App
