#pragma once
// Which of the two input contexts, menu or gameplay, is current: switches the action maps of the
// input-action library and drives the context logic objects (the current one is updated every
// frame; contexts hear when they become current, stop being current and when the run ends).
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Zr/Reflection.h>

#include "ZibbleRaiders/Match/GameplayPorts.h"
#include "ZibbleRaiders/Settings/ISystem.h"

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
    static void Reflect(Zr::ClassBuilder<IInputManager>& c) { c.Name("ZibbleRaiders.Managers.IInputManager").Interface(); }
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

// Stand-ins for the in-match controls' context logic (touch controls, HUD): until they exist the
// two contexts only switch their action maps.
class GameplayActionContext : public InputActionContext {
public:
    static void Reflect(Zr::ClassBuilder<GameplayActionContext>& c) {
        c.Name("ZibbleRaiders.GameplayActionContext").Base<InputActionContext>().Constructor<>();
    }
};
class MenuActionContext : public InputActionContext {
public:
    static void Reflect(Zr::ClassBuilder<MenuActionContext>& c) {
        c.Name("ZibbleRaiders.MenuActionContext").Base<InputActionContext>().Constructor<>();
    }
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::Managers {

class InputManager final : public IInputManager,
                           public IInputContextState,
                           public Systems::ISystem,
                           public Systems::IAlwaysUpdatableSystem {
public:
    // A missing input system is "m_inputSystem is null".
    InputManager(std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> inputSystem,
                 std::shared_ptr<GameplayActionContext> gameplay, std::shared_ptr<MenuActionContext> menu);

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
