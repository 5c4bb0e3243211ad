/*
 * Wires the input actions into a service container and brings them to their starting state.
 * AddInputSystem comes first, on the service collection: it creates the maps and registers them
 * together with the scanned action classes and the services. UseInputSystem then works on the
 * built provider, where it binds the actions to those same maps, loads overrides map by map and
 * enables the starting map last.
 */
#include "Kelvora/Engine/Input/Extensions.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "Kelvora/Engine/Input/Abstractions/IAction.h"
#include "Kelvora/Engine/Input/InputSystem.h"
#include "Kelvora/Engine/Input/KeyRebinds.h"

namespace Kelvora::Engine::Input {

using Abstractions::Action;
using Abstractions::IAction;
using DependencyInjection::Abstractions::IServiceCollection;
using DependencyInjection::Abstractions::IServiceProvider;
using DependencyInjection::Abstractions::ServiceLifetime;

namespace {

// The action interfaces of a class: every interface among its bases, transitively and each once,
// that derives from IAction (IAction itself excluded).
void CollectActionInterfaces(Zr::TypeId type, std::vector<Zr::TypeId>& out) {
  const Zr::TypeId iaction = Zr::TypeOf<IAction>();
  for (const Zr::BaseInfo& base : type->Bases()) {
    Zr::TypeId b = base.Type;
    // The search of out keeps an interface that is reached along two paths from being listed
    // twice. For a class with the bases Action and IJumpAction, only IJumpAction is collected.
    if (b != iaction && b != Zr::TypeOf<Action>() && b->IsInterface() && iaction->IsAssignableFrom(b) &&
        std::find(out.begin(), out.end(), b) == out.end())
      out.push_back(b);
    // Recurses into bases that were not collected as well, since an action interface may sit
    // behind an ordinary base class.
    CollectActionInterfaces(b, out);
  }
}

// A map owned by the engine's input system, handed out without ownership.
Zr::ObjectPtr Unowned(Zr::Engine::Input::InputActionMap* map) {
  // Aliasing an empty shared_ptr gives a pointer to the map without a control block, so dropping
  // the last copy does not delete the map.
  return Zr::ObjectPtr(std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void*>(map)),
                       Zr::TypeOf<Zr::Engine::Input::InputActionMap>());
}

// A saved file the map refused is kept beside it under another name, so that the defaults can
// apply (and a later Save can write) without destroying what the player had.
void SetAsideUnreadable(ActionContext context, Zr::Engine::Input::InputActionMap& map) {
  std::filesystem::path path = KeyRebinds::FilePath(context);
  std::filesystem::path aside = path;
  aside += ".invalid";
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec)
    throw Zr::Exception(
        fmt::format("Binding overrides in '{0}' are malformed and could not be set aside: {1}", path.string(),
                    ec.message()));
  map.System().Log().Error(
      fmt::format("Binding overrides in '{0}' are malformed; kept as '{1}' and the defaults are used",
                  path.string(), aside.string()));
}

}  // namespace

void Extensions::AddInputSystem(IServiceCollection& serviceCollection, Zr::Engine::Input::InputSystem& input,
                                const Reflection::Extensions::Whitelist& assemblyWhitelist) {
  auto dictionary = std::make_shared<ActionMapDictionary>();
  for (ActionContext context : AllActionContexts) {
    Zr::Engine::Input::InputActionMap* map = &input.AddActionMap(std::string(ToString(context)));
    (*dictionary)[context] = map;
    // Both maps go under the same service type, in context order: resolving all of them gives
    // Menu, then Gameplay, while resolving a single one gives Gameplay, the last added.
    serviceCollection.Add(Zr::TypeOf<Zr::Engine::Input::InputActionMap>(),
                          Zr::TypeOf<Zr::Engine::Input::InputActionMap>(), ServiceLifetime::Scoped,
                          [map](IServiceProvider&) { return Unowned(map); });
  }
  auto maps = std::make_shared<ActionMaps>(dictionary);
  // The factory returns this one object, so the maps are the same in each scope although the
  // lifetime is scoped.
  serviceCollection.AddScoped<ActionMaps>([maps](IServiceProvider&) { return maps; });

  auto modules = Reflection::Extensions::Reflection::GetAssemblies(assemblyWhitelist, nullptr, nullptr);
  for (Zr::TypeId actionClass : Reflection::Extensions::Reflection::GetImplementationsOf<Action>(modules)) {
    std::vector<Zr::TypeId> interfaces;
    CollectActionInterfaces(actionClass, interfaces);
    // A class without an action interface of its own gets no registration here, not even as
    // Action, and is therefore not bound by UseInputSystem.
    for (Zr::TypeId actionInterface : interfaces) {
      serviceCollection.Add(actionInterface, actionClass, ServiceLifetime::Scoped);
      // Forwards to the interface registration so that both lookups reach the same instance. It
      // resolves by interface and not by class, so it relies on each action class having an
      // interface that no other class registers.
      serviceCollection.Add(
          Zr::TypeOf<Action>(), actionClass, ServiceLifetime::Scoped,
          [actionInterface](IServiceProvider& provider) { return provider.Resolve(actionInterface); });
    }
  }

  serviceCollection.AddScoped<Abstractions::IInputSystem, InputSystem>();
  serviceCollection.AddSingleton<KeyRebinds>();
}

void Extensions::UseInputSystem(IServiceProvider& provider, ActionContext activeContext,
                                std::span<const DefaultKeyBindings> defaults, bool resetKeybinds) {
  auto maps = provider.Resolve<ActionMaps>();
  // Binding comes before the overrides because Init may call Setup, which creates the bindings
  // that the overrides apply to.
  for (const std::shared_ptr<Action>& action : provider.ResolveAll<Action>())
    action->Init(&maps->Get(action->Context()));

  auto rebinds = provider.Resolve<KeyRebinds>();
  for (auto& [context, map] : maps->Maps()) {
    std::string json;
    if (!resetKeybinds && rebinds->TryLoad(context, json)) {
      // A file that loads settles the context: the defaults are skipped, not merged in.
      if (map->LoadBindingOverridesFromJson(json, true)) continue;
      SetAsideUnreadable(context, *map);
    }
    auto entry = std::find_if(defaults.begin(), defaults.end(),
                              [c = context](const DefaultKeyBindings& d) { return d.Context == c; });
    if (entry != defaults.end())
      map->LoadBindingOverridesFromJson(entry->BindingsJson, resetKeybinds);
    else
      rebinds->Reset(context);
  }

  if (activeContext != ActionContext::Gameplay) maps->Get(activeContext).Enable();
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.Input", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
        m.Enum<ActionContext>("Kelvora.Engine.Input.ActionContext",
                              {{"Menu", ActionContext::Menu}, {"Gameplay", ActionContext::Gameplay}});
        m.Class<Abstractions::IAction>()
            .Class<Abstractions::Action>()
            .Class<Abstractions::IInputSystem>()
            .Class<ActionMaps>()
            .Class<InputSystem>()
            .Class<KeyRebinds>();
      });
}

}  // namespace Kelvora::Engine::Input
