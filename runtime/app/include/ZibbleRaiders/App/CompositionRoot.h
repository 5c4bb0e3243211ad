#pragma once
// The composition root: the one place that names every library of the client. The client's
// start-up, the developer tools and every test fixture that needs the whole client build the
// container through it, so they all see the same modules and the same registrations in the same
// order.
//
//   ZibbleRaiders::App::Module();                          // every module, in start-up order
//   auto provider = ZibbleRaiders::App::BuildServices(world, input);
//
// Today it holds what the libraries built so far need: module registration and the root
// provider. The shell's start-up grows from here (see README.md).
#include <functional>
#include <memory>

#include <Zr/Reflection.h>

namespace Engine {
class World;
namespace Input {
class InputSystem;
}
}  // namespace Engine

namespace Kelvora::DependencyInjection {
class EngineServiceCollection;
class EngineServiceProvider;
}  // namespace Kelvora::DependencyInjection

namespace ZibbleRaiders::App {

// "ZibbleRaiders.App": defines every library's module in start-up order, references them all in
// that order and becomes the registry's entry module, so that module scans (code states, input
// actions) see the whole client. Later calls return the same module.
const Zr::Module& Module();

// Extra registrations after the client's own (tests and tools add fakes or their own services
// here; a later registration of a type wins at resolution).
using Configure = std::function<void(Kelvora::DependencyInjection::EngineServiceCollection&)>;

// Registers the client's services in start-up order, then `configure`, and builds the root
// provider. Scene-object services are created in `world`; `input` backs the input actions. Both
// must outlive the provider.
std::shared_ptr<Kelvora::DependencyInjection::EngineServiceProvider> BuildServices(
    ::Engine::World& world, ::Engine::Input::InputSystem& input, const Configure& configure = {});

}  // namespace ZibbleRaiders::App
