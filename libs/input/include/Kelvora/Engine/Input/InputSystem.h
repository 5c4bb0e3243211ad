/*
 * Switches whole action maps on and off by context, looking each one up in a shared ActionMaps
 * instead of keeping pointers of its own; the constructor declared for reflection takes that
 * ActionMaps, which AddInputSystem registers in the same container.
 */
#pragma once
#include <memory>

#include "Kelvora/Engine/Input/Abstractions/IInputSystem.h"
#include "Kelvora/Engine/Input/ActionMaps.h"

namespace Kelvora::Engine::Input {

class InputSystem final : public Abstractions::IInputSystem {
 public:
  // ArgumentNullException ("maps") without maps.
  explicit InputSystem(std::shared_ptr<ActionMaps> maps);

  std::vector<Zr::Engine::Input::InputActionMap*> Maps() const override;
  void Enable(ActionContext context) override;
  void Disable(ActionContext context) override;
  void DisableAll() override;

  static void Reflect(Zr::ClassBuilder<InputSystem>& c) {
    c.Name("Kelvora.Engine.Input.InputSystem")
        .Base<Abstractions::IInputSystem>()
        .Constructor<std::shared_ptr<ActionMaps>>();
  }

 private:
  std::shared_ptr<ActionMaps> m_maps;
};

}  // namespace Kelvora::Engine::Input
