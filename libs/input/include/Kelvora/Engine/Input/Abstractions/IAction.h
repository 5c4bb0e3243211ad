#pragma once
// A named input action of one action map. Each game action class derives from Action and from
// one interface of its own derived (virtually) from IAction, under which the container knows it.
#include <string>

#include <Zr/Delegate.h>
#include <Zr/Reflection.h>

#include "Engine/Input.h"
#include "Kelvora/Engine/Input/ActionContext.h"

namespace Kelvora::Engine::Input::Abstractions {

class IAction {
 public:
  using HighlightChangedHandler = Zr::Delegate<void(bool)>;

  virtual ~IAction() = default;
  virtual void SubscribeOnHighlightChanged(const HighlightChangedHandler& handler) = 0;
  virtual void UnsubscribeOnHighlightChanged(const HighlightChangedHandler& handler) = 0;
  virtual bool IsHighlighted() const = 0;
  virtual void SetIsHighlighted(bool value) = 0;
  // These three throw InvalidOperationException until the action is bound (Action::Init).
  virtual bool IsEnabled() const = 0;
  // The bound input action; null until bound.
  virtual Zr::Engine::Input::InputAction* Get() const = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;

  static void Reflect(Zr::ClassBuilder<IAction>& c) {
    c.Name("Kelvora.Engine.Input.Abstractions.IAction").Interface();
  }
};

class Action : public virtual IAction {
 public:
  void SubscribeOnHighlightChanged(const HighlightChangedHandler& handler) override {
    OnHighlightChanged += handler;
  }
  void UnsubscribeOnHighlightChanged(const HighlightChangedHandler& handler) override {
    OnHighlightChanged -= handler;
  }
  bool IsHighlighted() const override { return m_isHighlighted; }
  // Raises OnHighlightChanged only when the value changes.
  void SetIsHighlighted(bool value) override;
  bool IsEnabled() const override;
  Zr::Engine::Input::InputAction* Get() const override { return InputAction; }
  void Enable() override;
  void Disable() override;

  // The input action's name in its map.
  virtual std::string Name() const = 0;
  virtual Zr::Engine::Input::InputActionType Type() const = 0;
  virtual ActionContext Context() const = 0;
  // Creates the input action with its default bindings in Map and returns it.
  virtual Zr::Engine::Input::InputAction& Setup() = 0;

  // Binds to the map's input action named Name(), created through Setup() when the map has none.
  // ArgumentNullException ("map") without a map.
  void Init(Zr::Engine::Input::InputActionMap* map);

  static void Reflect(Zr::ClassBuilder<Action>& c) {
    c.Name("Kelvora.Engine.Input.Abstractions.Action").Base<IAction>().Abstract().NoConstructor();
  }

 protected:
  Action() = default;

  Zr::MulticastDelegate<void(bool)> OnHighlightChanged;
  bool m_isHighlighted = false;
  Zr::Engine::Input::InputActionMap* Map = nullptr;
  Zr::Engine::Input::InputAction* InputAction = nullptr;

 private:
  Zr::Engine::Input::InputAction& Bound() const;
};

}  // namespace Kelvora::Engine::Input::Abstractions
