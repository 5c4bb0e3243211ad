/*
 * Pairs each action context with a logic object and keeps m_actionContext as the single current
 * one. It starts as NoContext, for which Of finds nothing, so updates do nothing until Init
 * selects the menu. SetActionContext is what moves the current context; EnableActionContext and
 * DisableActionContext switch a map and notify its logic without changing which one is current.
 */
#include "ZibbleRaiders/Match/InputManager.h"

#include <Engine/Input.h>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Managers {

InputManager::InputManager(std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> inputSystem,
                           std::shared_ptr<InputActionContext> gameplay,
                           std::shared_ptr<InputActionContext> menu)
    : m_inputSystem(std::move(inputSystem)) {
  if (!m_inputSystem) throw Zr::ArgumentNullException("m_inputSystem", "m_inputSystem is null");
  m_inputActionContexts.emplace_back(ActionContext::Gameplay, std::move(gameplay));
  m_inputActionContexts.emplace_back(ActionContext::Menu, std::move(menu));
}

InputActionContext* InputManager::Of(ActionContext context) const {
  for (const auto& [c, logic] : m_inputActionContexts)
    if (c == context) return logic.get();
  return nullptr;
}

void InputManager::Init() {
  m_inputMethod = Managers::InputMethod::TouchScreen;
  for (auto& [context, logic] : m_inputActionContexts) {
    if (!logic) continue;
    logic->SetInputManager(this);
    logic->OnInit();
  }
  SetActionContext(ActionContext::Menu);
}

void InputManager::SetActionContext(ActionContext context) {
  // The map is enabled even when the context is already current, so setting it again after
  // DisableAll turns its actions back on without a second OnContextEnabled.
  m_inputSystem->Enable(context);
  if (context == m_actionContext) return;
  // The old logic is told while m_actionContext still names it, and the new logic only after the
  // switch.
  if (InputActionContext* current = Current()) current->OnContextDisabled();
  m_actionContext = context;
  if (InputActionContext* next = Current()) next->OnContextEnabled();
}

void InputManager::EnableActionContext(ActionContext context) {
  m_inputSystem->Enable(context);
  if (InputActionContext* logic = Of(context)) logic->OnContextEnabled();
}

void InputManager::DisableActionContext(ActionContext context) {
  m_inputSystem->Disable(context);
  if (InputActionContext* logic = Of(context)) logic->OnContextDisabled();
}

// No logic object is notified and the current context stays, so UpdateAlways keeps updating it.
void InputManager::DisableAll() { m_inputSystem->DisableAll(); }

Zr::Engine::Input::InputAction* InputManager::GetInputAction(const std::string& name) {
  // The first map that has the name wins; an unknown name throws instead of returning null.
  for (Zr::Engine::Input::InputActionMap* map : m_inputSystem->Maps())
    if (map != nullptr)
      if (Zr::Engine::Input::InputAction* action = map->FindAction(name)) return action;
  throw Zr::AssertionFailedException("Can't find input the action name:" + name);
}

void InputManager::UpdateAlways() {
  if (InputActionContext* current = Current()) current->OnUpdate();
}

void InputManager::Destroy() {
  if (InputActionContext* current = Current()) current->OnContextDisabled();
  for (auto& [context, logic] : m_inputActionContexts)
    if (logic) logic->OnContextDestroyed();
}

void InputManager::Reflect(Zr::ClassBuilder<InputManager>& c) {
  c.Name("ZibbleRaiders.Managers.InputManager")
      .Base<IInputManager>()
      .Base<Systems::ISystem>()
      .Base<Systems::IAlwaysUpdatableSystem>()
      .NoConstructor();
}

}  // namespace ZibbleRaiders::Managers
