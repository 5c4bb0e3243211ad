#pragma once
// Registration of the input-action library.
//
//   Extensions::AddInputSystem(services, engineInput, std::vector<std::string>{"ZibbleRaiders"});
//   auto provider = services.Build();
//   Extensions::UseInputSystem(*provider, ActionContext::Menu, defaults);
#include <span>
#include <string>
#include <vector>

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>
#include <Kelvora/Reflection/Extensions/Reflection.h>

#include "Kelvora/Engine/Input/ActionMaps.h"

namespace Kelvora::Engine::Input {

class Extensions {
 public:
  // Creates an empty action map per context in `input` (named after the context), registers
  // each map, ActionMaps, every action class found by the module scan under each of its own
  // action interfaces (and as Action), IInputSystem and KeyRebinds. `input` must outlive the
  // provider.
  static void AddInputSystem(DependencyInjection::Abstractions::IServiceCollection& serviceCollection,
                             Zr::Engine::Input::InputSystem& input,
                             const Reflection::Extensions::Whitelist& assemblyWhitelist = std::nullopt);

  // Binds every action to its context's map, applies the saved overrides (or the defaults) of
  // each context and enables the map of `activeContext` (none for Gameplay).
  static void UseInputSystem(DependencyInjection::Abstractions::IServiceProvider& provider,
                             ActionContext activeContext, std::span<const DefaultKeyBindings> defaults = {},
                             bool resetKeybinds = false);
};

// The module "Kelvora.Engine.Input": the library's interfaces and classes.
const Zr::Module& Module();

}  // namespace Kelvora::Engine::Input
