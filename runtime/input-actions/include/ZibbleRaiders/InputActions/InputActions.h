/*
 * Declares fourteen actions as pairs: an empty interface that serves as the lookup key, and a
 * final class that supplies the action's name, value type and context. Setup, defined in the .cpp,
 * passes the first two through Create to add the action to its map and attach its default
 * bindings. The context decides which map that is: Menu for BackButtonAction, Gameplay for the
 * other thirteen. Reflect on both halves gives the registry the names and base links, and Module()
 * gathers the pairs. A new action needs both classes here, a Setup and an entry in Module().
 */
#pragma once
// The game's input actions. Each is found by the input library's module scan and known to the
// container under its own interface (IShootAction for ShootAction, ...); one instance per run.
#include <string>

#include <Kelvora/Engine/Input/Abstractions/IAction.h>

namespace ZibbleRaiders::InputActions {

using Kelvora::Engine::Input::ActionContext;
using Kelvora::Engine::Input::Abstractions::Action;
using Kelvora::Engine::Input::Abstractions::IAction;

// Adds no members to IAction: the type itself is what callers resolve, so actions of the same
// shape stay distinguishable. The inheritance is virtual so that the IAction reached through here
// can be the same subobject as the one under Action rather than a second copy.
class IBackButtonAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IBackButtonAction>& c) {
    // Interface() marks the type as an interface for the registry, and the parent link is stated
    // by hand because nothing here derives it from the C++ base list.
    c.Name("ZibbleRaiders.InputActions.IBackButtonAction").Interface().Base<IAction>();
  }
};

// The one action in the Menu context. It shares the Escape key with OpenPauseMenuAction, which
// works as long as their two maps are not enabled together.
class BackButtonAction final : public Action, public IBackButtonAction {
 public:
  // Becomes the action's name in its map. Lookups such as FindAction("Shoot") match on this text,
  // so a change must be followed wherever the name is spelled out.
  std::string Name() const override { return "BackButton"; }
  // Handed to AddAction by Create. Button fits an action that is read as pressed or not, Value one
  // that is read as a changing quantity, such as Look and Move.
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  // Chooses the map: the action lands in the one named Menu, so it is silent while Gameplay alone
  // is enabled.
  ActionContext Context() const override { return ActionContext::Menu; }
  // Needs the inherited Map to be set first and throws otherwise; the returned reference is the
  // engine action just created, with its bindings.
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<BackButtonAction>& c) {
    // Repeats both C++ bases for the registry: through Action the object can be found with the
    // whole set, through the interface on its own.
    c.Name("ZibbleRaiders.InputActions.BackButtonAction").Base<Action>().Base<IBackButtonAction>();
  }
};

class ICancelAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<ICancelAction>& c) {
    c.Name("ZibbleRaiders.InputActions.ICancelAction").Interface().Base<IAction>();
  }
};

// Belongs to Gameplay despite its menu-like name, so it stays out of the Menu map, where
// BackButtonAction is the sole entry.
class CancelAction final : public Action, public ICancelAction {
 public:
  std::string Name() const override { return "Cancel"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<CancelAction>& c) {
    c.Name("ZibbleRaiders.InputActions.CancelAction").Base<Action>().Base<ICancelAction>();
  }
};

// Kept apart from IChangeSeat1Action so that each seat key has its own type; GameplayActionContext
// takes both and declares a handler for each.
class IChangeSeat0Action : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IChangeSeat0Action>& c) {
    c.Name("ZibbleRaiders.InputActions.IChangeSeat0Action").Interface().Base<IAction>();
  }
};

// The number in the name is zero-based while the key is not: ChangeSeat0 answers to key 1,
// ChangeSeat1 to key 2.
class ChangeSeat0Action final : public Action, public IChangeSeat0Action {
 public:
  std::string Name() const override { return "ChangeSeat0"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<ChangeSeat0Action>& c) {
    c.Name("ZibbleRaiders.InputActions.ChangeSeat0Action").Base<Action>().Base<IChangeSeat0Action>();
  }
};

class IChangeSeat1Action : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IChangeSeat1Action>& c) {
    c.Name("ZibbleRaiders.InputActions.IChangeSeat1Action").Interface().Base<IAction>();
  }
};

// The seat index is part of the type and not a parameter, so a further seat needs a new pair of
// classes.
class ChangeSeat1Action final : public Action, public IChangeSeat1Action {
 public:
  std::string Name() const override { return "ChangeSeat1"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<ChangeSeat1Action>& c) {
    c.Name("ZibbleRaiders.InputActions.ChangeSeat1Action").Base<Action>().Base<IChangeSeat1Action>();
  }
};

class IInteractAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IInteractAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IInteractAction").Interface().Base<IAction>();
  }
};

// Supplies just the button side of interacting; GameplayActionContext keeps the interaction data
// itself and declares a handler for this action.
class InteractAction final : public Action, public IInteractAction {
 public:
  std::string Name() const override { return "Interact"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<InteractAction>& c) {
    c.Name("ZibbleRaiders.InputActions.InteractAction").Base<Action>().Base<IInteractAction>();
  }
};

class IJumpAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IJumpAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IJumpAction").Interface().Base<IAction>();
  }
};

class JumpAction final : public Action, public IJumpAction {
 public:
  std::string Name() const override { return "Jump"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<JumpAction>& c) {
    c.Name("ZibbleRaiders.InputActions.JumpAction").Base<Action>().Base<IJumpAction>();
  }
};

class IKickAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IKickAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IKickAction").Interface().Base<IAction>();
  }
};

class KickAction final : public Action, public IKickAction {
 public:
  std::string Name() const override { return "Kick"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<KickAction>& c) {
    c.Name("ZibbleRaiders.InputActions.KickAction").Base<Action>().Base<IKickAction>();
  }
};

// Taken by GameplayActionContext, which keeps yaw and pitch in its own rotation; the action itself
// stores no angle.
class ILookAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<ILookAction>& c) {
    c.Name("ZibbleRaiders.InputActions.ILookAction").Interface().Base<IAction>();
  }
};

class LookAction final : public Action, public ILookAction {
 public:
  std::string Name() const override { return "Look"; }
  Zr::Engine::Input::InputActionType Type() const override {
    // Value because the sources are the right stick and the mouse delta, two-axis quantities read
    // with ReadVector2; a press flag would lose direction and size.
    return Zr::Engine::Input::InputActionType::Value;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<LookAction>& c) {
    c.Name("ZibbleRaiders.InputActions.LookAction").Base<Action>().Base<ILookAction>();
  }
};

class IMoveAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IMoveAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IMoveAction").Interface().Base<IAction>();
  }
};

// Combines an analogue stick with four keys, so its Setup is the one that goes beyond the plain
// binding list of Create.
class MoveAction final : public Action, public IMoveAction {
 public:
  std::string Name() const override { return "Move"; }
  Zr::Engine::Input::InputActionType Type() const override {
    // A stick held halfway down must arrive as (0, -0.5), which a pressed state could not express.
    return Zr::Engine::Input::InputActionType::Value;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<MoveAction>& c) {
    c.Name("ZibbleRaiders.InputActions.MoveAction").Base<Action>().Base<IMoveAction>();
  }
};

class IOpenPauseMenuAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IOpenPauseMenuAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IOpenPauseMenuAction").Interface().Base<IAction>();
  }
};

class OpenPauseMenuAction final : public Action, public IOpenPauseMenuAction {
 public:
  std::string Name() const override { return "OpenPauseMenu"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  // Has to differ from BackButtonAction's context: in one shared, enabled map a single Escape
  // press would reach both actions.
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<OpenPauseMenuAction>& c) {
    c.Name("ZibbleRaiders.InputActions.OpenPauseMenuAction").Base<Action>().Base<IOpenPauseMenuAction>();
  }
};

class IOpenScoreboardAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IOpenScoreboardAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IOpenScoreboardAction").Interface().Base<IAction>();
  }
};

// Placed on Start and Tab, with the pause menu on Select and Escape, so the two do not collide
// within the Gameplay map.
class OpenScoreboardAction final : public Action, public IOpenScoreboardAction {
 public:
  std::string Name() const override { return "OpenScoreboard"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<OpenScoreboardAction>& c) {
    c.Name("ZibbleRaiders.InputActions.OpenScoreboardAction").Base<Action>().Base<IOpenScoreboardAction>();
  }
};

class IShootAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IShootAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IShootAction").Interface().Base<IAction>();
  }
};

// Typed as Button although the right trigger is an analogue control, so it is read as pressed or
// not rather than by pull depth.
class ShootAction final : public Action, public IShootAction {
 public:
  std::string Name() const override { return "Shoot"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<ShootAction>& c) {
    c.Name("ZibbleRaiders.InputActions.ShootAction").Base<Action>().Base<IShootAction>();
  }
};

class ISwitchPlayerAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<ISwitchPlayerAction>& c) {
    c.Name("ZibbleRaiders.InputActions.ISwitchPlayerAction").Interface().Base<IAction>();
  }
};

// The one action with a single binding, F6, and so with no gamepad default.
class SwitchPlayerAction final : public Action, public ISwitchPlayerAction {
 public:
  std::string Name() const override { return "SwitchPlayer"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<SwitchPlayerAction>& c) {
    c.Name("ZibbleRaiders.InputActions.SwitchPlayerAction").Base<Action>().Base<ISwitchPlayerAction>();
  }
};

class IUtilityAction : public virtual IAction {
 public:
  static void Reflect(Zr::ClassBuilder<IUtilityAction>& c) {
    c.Name("ZibbleRaiders.InputActions.IUtilityAction").Interface().Base<IAction>();
  }
};

class UtilityAction final : public Action, public IUtilityAction {
 public:
  std::string Name() const override { return "Utility"; }
  Zr::Engine::Input::InputActionType Type() const override {
    return Zr::Engine::Input::InputActionType::Button;
  }
  ActionContext Context() const override { return ActionContext::Gameplay; }
  Zr::Engine::Input::InputAction& Setup() override;

  static void Reflect(Zr::ClassBuilder<UtilityAction>& c) {
    c.Name("ZibbleRaiders.InputActions.UtilityAction").Base<Action>().Base<IUtilityAction>();
  }
};

// The module "ZibbleRaiders.InputActions".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::InputActions
