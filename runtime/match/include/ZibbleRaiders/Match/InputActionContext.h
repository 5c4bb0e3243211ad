#pragma once
// The input manager's face and the base of the context logic it drives. The contexts themselves
// (runtime/input-polling) sit above the match session; the manager only knows this base.
#include <cstdint>
#include <string>

#include <Kelvora/Engine/Input/ActionContext.h>
#include <Zr/Reflection.h>

namespace Zr::Engine::Input {
class InputAction;
}

namespace ZibbleRaiders::Managers {

using Kelvora::Engine::Input::ActionContext;

enum class InputMethod : int32_t { MouseAndKeyboard = 0, TouchScreen = 1 };

class IInputManager {
 public:
  virtual ~IInputManager() = default;
  // The current context; -1 (no context) before Init.
  virtual ActionContext CurrentActionContext() const = 0;
  virtual Managers::InputMethod InputMethod() const = 0;
  virtual void SetActionContext(ActionContext context) = 0;
  virtual void EnableActionContext(ActionContext context) = 0;
  virtual void DisableActionContext(ActionContext context) = 0;
  virtual void DisableAll() = 0;
  // The first action of that name in the maps' order; an assertion failure when none has it.
  virtual Zr::Engine::Input::InputAction* GetInputAction(const std::string& name) = 0;
  static void Reflect(Zr::ClassBuilder<IInputManager>& c) {
    c.Name("ZibbleRaiders.Managers.IInputManager").Interface();
  }
};

}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders {

// The logic of one input context; every operation does nothing here.
class InputActionContext {
 public:
  virtual ~InputActionContext() = default;
  virtual void OnInit() {}
  virtual void OnContextEnabled() {}
  virtual void OnUpdate() {}
  virtual void OnContextDisabled() {}
  virtual void OnContextDestroyed() {}
  void SetInputManager(Managers::IInputManager* manager) { m_inputManager = manager; }
  static void Reflect(Zr::ClassBuilder<InputActionContext>& c) { c.Name("ZibbleRaiders.InputActionContext"); }

 protected:
  Managers::IInputManager* m_inputManager = nullptr;
};

}  // namespace ZibbleRaiders
