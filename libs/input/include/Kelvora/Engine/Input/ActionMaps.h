#pragma once
#include <map>
#include <memory>
#include <string>

#include <Zr/Reflection.h>

#include "Engine/Input.h"
#include "Kelvora/Engine/Input/ActionContext.h"

namespace Kelvora::Engine::Input {

// The action map of each context, in context order. The maps belong to the engine's input system.
using ActionMapDictionary = std::map<ActionContext, Zr::Engine::Input::InputActionMap*>;

class ActionMaps {
 public:
  // ArgumentNullException ("maps") when `maps` is null or holds a null map.
  explicit ActionMaps(std::shared_ptr<ActionMapDictionary> maps);

  const ActionMapDictionary& Maps() const noexcept { return *m_maps; }
  // The map of `context`; KeyNotFoundException when it has none.
  Zr::Engine::Input::InputActionMap& Get(ActionContext context) const;

  static void Reflect(Zr::ClassBuilder<ActionMaps>& c) {
    c.Name("Kelvora.Engine.Input.ActionMaps").NoConstructor();
  }

 private:
  std::shared_ptr<ActionMapDictionary> m_maps;
};

// Authored default overrides of one context, in the binding-override text format.
struct DefaultKeyBindings {
  ActionContext Context = ActionContext::Menu;
  std::string BindingsJson;
};

}  // namespace Kelvora::Engine::Input
