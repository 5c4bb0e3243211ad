#pragma once
#include <vector>

#include <Zr/Reflection.h>

#include "Engine/Input.h"
#include "Kelvora/Engine/Input/ActionContext.h"

namespace Kelvora::Engine::Input::Abstractions {

// Enables and disables whole action maps.
class IInputSystem {
 public:
  virtual ~IInputSystem() = default;
  // Every action map, in context order.
  virtual std::vector<Zr::Engine::Input::InputActionMap*> Maps() const = 0;
  virtual void Enable(ActionContext context) = 0;
  virtual void Disable(ActionContext context) = 0;
  virtual void DisableAll() = 0;

  static void Reflect(Zr::ClassBuilder<IInputSystem>& c) {
    c.Name("Kelvora.Engine.Input.Abstractions.IInputSystem").Interface();
  }
};

}  // namespace Kelvora::Engine::Input::Abstractions
