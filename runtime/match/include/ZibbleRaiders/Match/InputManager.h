#pragma once
// Which of the two input contexts, menu or gameplay, is current: switches the action maps of the
// input-action library and drives the context logic objects (the current one is updated every
// frame; contexts hear when they become current, stop being current and when the run ends).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Match/GameplayPorts.h"
#include "ZibbleRaiders/Match/InputActionContext.h"
#include "ZibbleRaiders/Settings/ISystem.h"

namespace ZibbleRaiders::Managers {

class InputManager final : public IInputManager,
                           public IInputContextState,
                           public Systems::ISystem,
                           public Systems::IAlwaysUpdatableSystem {
 public:
  // A missing input system is "m_inputSystem is null". The gameplay and menu contexts' logic
  // (runtime/input-polling) is given by the composition root.
  InputManager(std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> inputSystem,
               std::shared_ptr<InputActionContext> gameplay, std::shared_ptr<InputActionContext> menu);

  ActionContext CurrentActionContext() const override { return m_actionContext; }
  Managers::InputMethod InputMethod() const override { return m_inputMethod; }
  void SetActionContext(ActionContext context) override;
  void EnableActionContext(ActionContext context) override;
  void DisableActionContext(ActionContext context) override;
  void DisableAll() override;
  Zr::Engine::Input::InputAction* GetInputAction(const std::string& name) override;
  bool IsGameplayContextActive() const override { return m_actionContext == ActionContext::Gameplay; }

  // TouchScreen, every context object gets the manager and OnInit, then the Menu context.
  void Init() override;
  void UpdateAlways() override;
  // The current context is disabled, then every context is destroyed.
  void Destroy() override;

  static void Reflect(Zr::ClassBuilder<InputManager>& c);

 private:
  InputActionContext* Current() const { return Of(m_actionContext); }
  InputActionContext* Of(ActionContext context) const;
  static constexpr ActionContext NoContext = static_cast<ActionContext>(-1);

  std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> m_inputSystem;
  ActionContext m_actionContext = NoContext;
  Managers::InputMethod m_inputMethod = Managers::InputMethod::MouseAndKeyboard;
  // Gameplay, then Menu.
  std::vector<std::pair<ActionContext, std::shared_ptr<InputActionContext>>> m_inputActionContexts;
};

}  // namespace ZibbleRaiders::Managers
