/*
 * Gives the actions their default controls. The Setup methods pass their own object and a list of
 * control paths to Create, which checks the map, adds the action under its Name and Type and binds
 * the paths; MoveAction then adds a key composite to the result. Map must be assigned before Setup
 * runs. Module() registers the interfaces and classes so that they can be found.
 */
#include "ZibbleRaiders/InputActions/InputActions.h"

#include <initializer_list>

#include <Kelvora/Engine/Input/Extensions.h>

namespace ZibbleRaiders::InputActions {

namespace {
// Adds the action to `map` with its default bindings in order.
Zr::Engine::Input::InputAction& Create(Zr::Engine::Input::InputActionMap* map, const Action& action,
                                       std::initializer_list<const char*> bindings) {
  // A null map means Setup ran before Init; throwing here names the missing call instead of
  // dereferencing null on the next line.
  if (!map) throw Zr::InvalidOperationException("Setup needs the action map; call Init");
  Zr::Engine::Input::InputAction& created = map->AddAction(action.Name(), action.Type());
  // List order becomes binding order, which callers can index: for Shoot, 0 is the right trigger
  // and 1 the left mouse button.
  for (const char* path : bindings) created.AddBinding(path);
  return created;
}
}  // namespace

Zr::Engine::Input::InputAction& BackButtonAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/buttonEast", "<Keyboard>/escape"});
}
Zr::Engine::Input::InputAction& CancelAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/leftShoulder", "<Keyboard>/c"});
}
Zr::Engine::Input::InputAction& ChangeSeat0Action::Setup() {
  // The keyboard comes first here and in ChangeSeat1, unlike in the other keyboard-and-gamepad
  // pairs, so a binding index does not stand for the same device in all actions.
  return Create(Map, *this, {"<Keyboard>/1", "<Gamepad>/dpad/up"});
}
Zr::Engine::Input::InputAction& ChangeSeat1Action::Setup() {
  return Create(Map, *this, {"<Keyboard>/2", "<Gamepad>/dpad/right"});
}
Zr::Engine::Input::InputAction& InteractAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/buttonNorth", "<Keyboard>/e"});
}
Zr::Engine::Input::InputAction& JumpAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/buttonSouth", "<Keyboard>/space"});
}
Zr::Engine::Input::InputAction& KickAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/buttonWest", "<Keyboard>/f"});
}
Zr::Engine::Input::InputAction& LookAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/rightStick", "<Mouse>/delta"});
}
Zr::Engine::Input::InputAction& MoveAction::Setup() {
  Zr::Engine::Input::InputAction& move = Create(Map, *this, {"<Gamepad>/leftStick"});
  // Four keys act as one two-axis binding: W alone gives (0, 1), W with D gives (1, 1) scaled to
  // length 1, about (0.71, 0.71). The part names are what a rebind can search for.
  move.AddCompositeBinding("2DVector")
      .With("up", "<Keyboard>/w")
      .With("down", "<Keyboard>/s")
      .With("left", "<Keyboard>/a")
      .With("right", "<Keyboard>/d");
  return move;
}
Zr::Engine::Input::InputAction& OpenPauseMenuAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/select", "<Keyboard>/escape"});
}
Zr::Engine::Input::InputAction& OpenScoreboardAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/start", "<Keyboard>/tab"});
}
Zr::Engine::Input::InputAction& ShootAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/rightTrigger", "<Mouse>/leftButton"});
}
Zr::Engine::Input::InputAction& SwitchPlayerAction::Setup() { return Create(Map, *this, {"<Keyboard>/F6"}); }
Zr::Engine::Input::InputAction& UtilityAction::Setup() {
  return Create(Map, *this, {"<Gamepad>/leftTrigger", "<Keyboard>/q"});
}

const Zr::Module& Module() {
  // Listing the input module as a dependency ties this module to the one behind Action and
  // IAction, which the Reflect methods name as bases.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.InputActions", {&Kelvora::Engine::Input::Module()}, [](Zr::ModuleBuilder& m) {
        m.Class<IBackButtonAction>().Class<BackButtonAction>();
        m.Class<ICancelAction>().Class<CancelAction>();
        m.Class<IChangeSeat0Action>().Class<ChangeSeat0Action>();
        m.Class<IChangeSeat1Action>().Class<ChangeSeat1Action>();
        m.Class<IInteractAction>().Class<InteractAction>();
        m.Class<IJumpAction>().Class<JumpAction>();
        m.Class<IKickAction>().Class<KickAction>();
        m.Class<ILookAction>().Class<LookAction>();
        m.Class<IMoveAction>().Class<MoveAction>();
        m.Class<IOpenPauseMenuAction>().Class<OpenPauseMenuAction>();
        m.Class<IOpenScoreboardAction>().Class<OpenScoreboardAction>();
        m.Class<IShootAction>().Class<ShootAction>();
        m.Class<ISwitchPlayerAction>().Class<SwitchPlayerAction>();
        m.Class<IUtilityAction>().Class<UtilityAction>();
      });
}

}  // namespace ZibbleRaiders::InputActions
