#pragma once
// The gameplay input context: the only writer of the local players' per-tick Input. Every local
// player slot of a simulation game gets its input from here; the active slot a fresh record from
// the Gameplay actions, the others their last one again. Seat changes and interactions leave as
// commands from the same poll. It also keeps the look rotation the camera, the aim-target
// selection and the touch controls read. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include <ZibbleRaiders/InputActions/InputActions.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <simkit/Events.h>
#include <simkit/Subscription.h>
#include <glm/vec2.hpp>

#include "ZibbleRaiders/InputPolling/InputActionContext.h"
#include "ZibbleRaiders/InputPolling/InputContextPorts.h"
#include "ZibbleRaiders/InputPolling/InputFrictionCurves.h"

namespace Simkit {
class SessionRunner;
}

namespace ZibbleRaiders {

class GameplayActionContext : public InputActionContext {
 public:
  static constexpr float MinYRotation = 0.0f;
  static constexpr float MaxYRotation = 120.0f;
  // Seconds of engine time between two interaction queries.
  static constexpr float InteractCheckInterval = 0.1f;

  GameplayActionContext(std::shared_ptr<InputActions::IChangeSeat0Action> changeSeat0,
                        std::shared_ptr<InputActions::IChangeSeat1Action> changeSeat1,
                        std::shared_ptr<InputActions::IMoveAction> move,
                        std::shared_ptr<InputActions::IJumpAction> jump,
                        std::shared_ptr<InputActions::IKickAction> kick,
                        std::shared_ptr<InputActions::IInteractAction> interact,
                        std::shared_ptr<InputActions::IShootAction> shoot,
                        std::shared_ptr<InputActions::IUtilityAction> utility,
                        std::shared_ptr<InputActions::ILookAction> look,
                        std::shared_ptr<InputActions::ISwitchPlayerAction> switchPlayer,
                        std::shared_ptr<InputActions::ICancelAction> cancel,
                        std::shared_ptr<InputPolling::IInputContextEnvironment> environment);
  ~GameplayActionContext() override;
  GameplayActionContext(const GameplayActionContext&) = delete;
  GameplayActionContext& operator=(const GameplayActionContext&) = delete;

  // Subscribes the poll to every later simulation game and the spawn rotation to the
  // simulation's events.
  void OnInit() override;
  void OnContextEnabled() override;
  void OnContextDisabled() override;
  void OnContextDestroyed() override;

  const Simulation::InteractionData& Interaction() const { return m_interactCommand.Interaction; }
  bool ShootingEnabled() const { return m_shootingEnabled; }
  void SetShootingEnabled(bool value) { m_shootingEnabled = value; }
  uint16_t AimTargetId() const { return m_aimTargetId; }
  void SetAimTargetId(uint16_t value) { m_aimTargetId = value; }
  // Yaw in degrees (x, 0..360) and pitch (y, 0..120); the camera writes through it as well.
  glm::vec2& InputRotation() { return m_rotation; }
  float TimeSinceRotationInput() const;
  float GetNormalizedYRotation() const;
  const InputFrictionCurves& RotationYFriction() const { return m_rotationYFriction; }
  void SetRotationYFriction(InputFrictionCurves curves) { m_rotationYFriction = std::move(curves); }
  float AimSensitivityMultiplier() const;
  // The character of the active local player in the verified frame, or none.
  Simkit::EntityRef GetCurrentCharacterEntity(InputPolling::IInputGame& game);

  // Makes this context the runner's input source (OnInit does it for every game that starts).
  void Attach(Simkit::SessionRunner& runner);
  // The input for one local slot: null when none is handed for it, else the record to hand
  // over (the kit keeps it and repeats it until the next poll).
  const Simulation::Input* PollInput(InputPolling::IInputGame& game, int32_t localSlot);
  void OnCharacterSpawned(InputPolling::IInputGame& game, Simkit::Frame& frame,
                          const Simulation::EventCharacterSpawned& spawned);

  static void Reflect(Zr::ClassBuilder<GameplayActionContext>& c);

 private:
  bool EnsureInputArrayInitialized(InputPolling::IInputGame& game);
  void UpdateInteract(InputPolling::IInputGame& game, Simkit::Frame* frame);
  void OnLookInput(const Zr::Engine::Input::CallbackContext& context);
  void OnInteractAction(const Zr::Engine::Input::CallbackContext& context);
  void OnChangeSeat0Action(const Zr::Engine::Input::CallbackContext& context);
  void OnChangeSeat1Action(const Zr::Engine::Input::CallbackContext& context);
  void OnSwitchPlayerAction(const Zr::Engine::Input::CallbackContext& context);
  void AttachHandlers(bool attach);

  std::shared_ptr<InputActions::IChangeSeat0Action> m_inputChangeSeat0Action;
  std::shared_ptr<InputActions::IChangeSeat1Action> m_inputChangeSeat1Action;
  std::shared_ptr<InputActions::IMoveAction> m_inputMoveAction;
  std::shared_ptr<InputActions::IJumpAction> m_inputJumpAction;
  std::shared_ptr<InputActions::IKickAction> m_inputKickAction;
  std::shared_ptr<InputActions::IInteractAction> m_inputInteractAction;
  std::shared_ptr<InputActions::IShootAction> m_inputShootAction;
  std::shared_ptr<InputActions::IUtilityAction> m_inputUtilityAction;
  std::shared_ptr<InputActions::ILookAction> m_inputLookAction;
  std::shared_ptr<InputActions::ISwitchPlayerAction> m_switchPlayerAction;
  std::shared_ptr<InputActions::ICancelAction> m_inputCancelAction;
  std::shared_ptr<InputPolling::IInputContextEnvironment> m_environment;

  glm::vec2 m_rotation{0.0f};
  bool m_interactWasPressed = false;
  bool m_changeSeat0WasPressed = false;
  bool m_changeSeat1WasPressed = false;
  int32_t m_activePlayerSlot = 0;
  std::vector<Simulation::Input> m_localPlayerInput;
  Simulation::Input m_zeroInput{};
  Simulation::InteractCommand m_interactCommand;
  float m_lastInteractCheckTime = 0.0f;
  bool m_shootingEnabled = false;
  uint16_t m_aimTargetId = 0;
  float m_lastRotationInputTime = 0.0f;
  InputFrictionCurves m_rotationYFriction;

  // Runners hold the poll past this context's end (the shell ends first): they reach it only
  // while this cell still points at it.
  std::shared_ptr<GameplayActionContext*> m_self;
  Simkit::CallbackSubscription m_gameStarted;
  Simkit::EventDispatcher::SubscriptionId m_spawnSubscription = 0;
  bool m_handlersAttached = false;
};

// The menu input context: only the pointer for menus.
class MenuActionContext : public InputActionContext {
 public:
  explicit MenuActionContext(std::shared_ptr<InputPolling::IInputContextEnvironment> environment);
  void OnContextEnabled() override;
  void OnContextDisabled() override;
  static void Reflect(Zr::ClassBuilder<MenuActionContext>& c);

 private:
  std::shared_ptr<InputPolling::IInputContextEnvironment> m_environment;
};

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::InputPolling {
// "ZibbleRaiders.InputPolling": the input contexts' base and logic, their ports.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::InputPolling
