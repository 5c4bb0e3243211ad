/*
 * Turns input actions into the simulation's per-tick input record and its one-off commands, and
 * sets cursor and drag behaviour for gameplay and for menus. Action callbacks only change state
 * kept in the context: rotation, press latches and active slot. The runner's poll later reads that
 * state, rebuilds the active slot's record and sends a command for a waiting latch. OnInit has to
 * run before a game starts, because the poll is attached in the game-started callback. That
 * callback and the poll hold the context weakly through a shared cell, so a runner may outlive it.
 */
#include "ZibbleRaiders/InputPolling/GameplayActionContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <ZibbleRaiders/Match/Module.h>
#include <ZibbleRaiders/Settings/SettingGroups.h>
#include <ZibbleRaiders/Simulation/Components/ComponentQueries.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <Zr/Exceptions.h>
#include <simkit/Session.h>

namespace ZibbleRaiders {

namespace {

using Zr::Engine::Input::CallbackContext;
using Zr::Engine::Input::InputAction;
using Zr::Engine::Input::InputActionPhase;
using Handler = Zr::Delegate<void(const CallbackContext&)>;

// Throws while the constructor's initialiser list is still running, so no context exists with a
// null dependency; the other methods dereference these members without a check.
template <class T>
std::shared_ptr<T> Required(std::shared_ptr<T> value, const char* name) {
  if (!value) throw Zr::ArgumentNullException(name, std::string(name) + " is null");
  return value;
}

// An action is in progress while its control is actuated: started or performed.
bool InProgress(const Kelvora::Engine::Input::Abstractions::IAction& action) {
  const InputAction* a = action.Get();
  if (a == nullptr) return false;
  const InputActionPhase phase = a->Phase();
  return phase == InputActionPhase::Started || phase == InputActionPhase::Performed;
}

bool IsPressed(const Kelvora::Engine::Input::Abstractions::IAction& action) {
  const InputAction* a = action.Get();
  return a != nullptr && a->IsPressed();
}

// The kit rebuilds a button's frame numbers from whether it is down, so a pressed button is
// down at frame 1 and a released one stays all zero.
Simkit::Button ButtonOf(bool pressed) {
  Simkit::Button button{};
  if (pressed) button.Update(1, true);
  return button;
}

Simkit::FP ToFP(float value) {
  return Simkit::FP::FromRaw(static_cast<int64_t>(std::llround(static_cast<double>(value) * 65536.0)));
}

float ToFloat(Simkit::FP value) { return static_cast<float>(static_cast<double>(value.RawValue) / 65536.0); }

}  // namespace

GameplayActionContext::GameplayActionContext(
    std::shared_ptr<InputActions::IChangeSeat0Action> changeSeat0,
    std::shared_ptr<InputActions::IChangeSeat1Action> changeSeat1,
    std::shared_ptr<InputActions::IMoveAction> move, std::shared_ptr<InputActions::IJumpAction> jump,
    std::shared_ptr<InputActions::IKickAction> kick, std::shared_ptr<InputActions::IInteractAction> interact,
    std::shared_ptr<InputActions::IShootAction> shoot, std::shared_ptr<InputActions::IUtilityAction> utility,
    std::shared_ptr<InputActions::ILookAction> look,
    std::shared_ptr<InputActions::ISwitchPlayerAction> switchPlayer,
    std::shared_ptr<InputActions::ICancelAction> cancel,
    std::shared_ptr<InputPolling::IInputContextEnvironment> environment)
    : m_inputChangeSeat0Action(Required(std::move(changeSeat0), "changeSeat0")),
      m_inputChangeSeat1Action(Required(std::move(changeSeat1), "changeSeat1")),
      m_inputMoveAction(Required(std::move(move), "move")),
      m_inputJumpAction(Required(std::move(jump), "jump")),
      m_inputKickAction(Required(std::move(kick), "kick")),
      m_inputInteractAction(Required(std::move(interact), "interact")),
      m_inputShootAction(Required(std::move(shoot), "shoot")),
      m_inputUtilityAction(Required(std::move(utility), "utility")),
      m_inputLookAction(Required(std::move(look), "look")),
      m_switchPlayerAction(Required(std::move(switchPlayer), "switchPlayer")),
      m_inputCancelAction(Required(std::move(cancel), "cancel")),
      m_environment(Required(std::move(environment), "environment")),
      m_self(std::make_shared<GameplayActionContext*>(this)) {}

// The spawn callback and the action handlers hold a raw this, so neither may survive the object.
// Both calls can be repeated: after an earlier destroy or disable they find nothing left to
// remove.
GameplayActionContext::~GameplayActionContext() {
  OnContextDestroyed();
  AttachHandlers(false);
}

void GameplayActionContext::OnInit() {
  m_gameStarted.Dispose();
  if (m_spawnSubscription != 0) Simkit::SessionCallbacks::Events().Unsubscribe(m_spawnSubscription);
  // OnContextDestroyed drops the cell, so a context that is started again needs a new one.
  if (!m_self) m_self = std::make_shared<GameplayActionContext*>(this);
  std::weak_ptr<GameplayActionContext*> self = m_self;
  m_gameStarted = Simkit::SessionCallbacks::SubscribeGameStarted([self](Simkit::SessionRunner& runner) {
    if (auto cell = self.lock(); cell && *cell) (*cell)->Attach(runner);
  });
  m_spawnSubscription = Simkit::SessionCallbacks::Events().Subscribe<Simulation::EventCharacterSpawned>(
      this, [this](const Simulation::EventCharacterSpawned& spawned, const Simkit::EventInfo& info) {
        // The verified frame for a synced event, else the predicted one.
        if (info.Game == nullptr)
          throw Zr::AssertionFailedException(
              "Game in EventCharacterSpawned callback is not type of SimGame!");
        Simkit::Frame* frame =
            (info.Flags & Simkit::EventFlagSynced) != 0 ? info.Game->Verified() : info.Game->Predicted();
        if (frame == nullptr) return;
        InputPolling::SessionInputGame game(*info.Game);
        OnCharacterSpawned(game, *frame, spawned);
      });
}

void GameplayActionContext::OnContextEnabled() {
  if (m_inputManager != nullptr && m_inputManager->InputMethod() == Managers::InputMethod::MouseAndKeyboard)
    m_environment->SetCursorLocked(true);
  m_environment->SetDragThreshold(0);
  AttachHandlers(true);
}

void GameplayActionContext::OnContextDisabled() {
  // A runner goes on polling a disabled context, so a latch left set would send its command later,
  // at a poll that finds the key held.
  m_interactWasPressed = false;
  m_changeSeat0WasPressed = false;
  m_changeSeat1WasPressed = false;
  AttachHandlers(false);
}

void GameplayActionContext::OnContextDestroyed() {
  m_gameStarted.Dispose();
  if (m_spawnSubscription != 0) Simkit::SessionCallbacks::Events().Unsubscribe(m_spawnSubscription);
  m_spawnSubscription = 0;
  // The pointer is nulled before the cell is let go, so a callback that has already locked the
  // cell still sees that the context is gone.
  if (m_self) *m_self = nullptr;
  m_self.reset();
}

// Enabling a context that is already enabled (the input manager allows it) must not attach the
// handlers twice: a second SwitchPlayer handler would skip a slot on every press.
void GameplayActionContext::AttachHandlers(bool attach) {
  if (attach == m_handlersAttached) return;
  m_handlersAttached = attach;
  const auto update = [attach](const Kelvora::Engine::Input::Abstractions::IAction& action,
                               const Handler& handler) {
    InputAction* a = action.Get();
    if (a == nullptr) return;
    if (attach)
      a->Performed += handler;
    else
      a->Performed -= handler;
  };
  // These actions need each event, also one that comes and goes between two polls; the others are
  // read as they stand in PollInput. Removal builds an equal delegate from the same method and
  // object.
  update(*m_inputLookAction, Handler::Bind<&GameplayActionContext::OnLookInput>(this));
  update(*m_inputInteractAction, Handler::Bind<&GameplayActionContext::OnInteractAction>(this));
  update(*m_inputChangeSeat0Action, Handler::Bind<&GameplayActionContext::OnChangeSeat0Action>(this));
  update(*m_inputChangeSeat1Action, Handler::Bind<&GameplayActionContext::OnChangeSeat1Action>(this));
  update(*m_switchPlayerAction, Handler::Bind<&GameplayActionContext::OnSwitchPlayerAction>(this));
}

float GameplayActionContext::TimeSinceRotationInput() const {
  return static_cast<float>(m_environment->Time()) - m_lastRotationInputTime;
}

float GameplayActionContext::GetNormalizedYRotation() const {
  return std::clamp(m_rotation.y / MaxYRotation, 0.0f, 1.0f);
}

float GameplayActionContext::AimSensitivityMultiplier() const {
  return Settings::ControlsSettings::AimSensitivity().Value();
}

Simkit::EntityRef GameplayActionContext::GetCurrentCharacterEntity(InputPolling::IInputGame& game) {
  const std::vector<Simkit::PlayerRef> players = game.LocalPlayers();
  // Has to come before the modulo, which would divide by zero without players.
  if (players.empty()) return Simkit::EntityRef::None;
  m_activePlayerSlot %= static_cast<int32_t>(players.size());
  Simkit::Frame* verified = game.Verified();
  if (verified == nullptr) return Simkit::EntityRef::None;
  return Simulation::FindPlayerCharacter(*verified, players[static_cast<size_t>(m_activePlayerSlot)]);
}

// Installs the poll on a started runner. The callback maps the runner's player slot to a local
// index and copies that index's record out; when the context is gone or PollInput returns null,
// the record stays as the kit handed it over.
void GameplayActionContext::Attach(Simkit::SessionRunner& runner) {
  // The callback copies sizeof(Simulation::Input) bytes into the slot, so a smaller slot would be
  // overrun. A larger one is accepted.
  if (runner.Game().GetFrameConfig().InputSize < sizeof(Simulation::Input))
    throw Zr::InvalidOperationException("The game's input slots are smaller than the input record");
  if (!m_self) m_self = std::make_shared<GameplayActionContext*>(this);
  std::weak_ptr<GameplayActionContext*> self = m_self;
  Simkit::SessionRunner* game = &runner;
  runner.SetPollInput([self, game](int32_t slot, int32_t, std::byte* record) {
    auto cell = self.lock();
    if (!cell || *cell == nullptr) return;
    InputPolling::SessionInputGame view(*game);
    if (const Simulation::Input* input = (*cell)->PollInput(view, view.LocalIndexOf(slot)))
      std::memcpy(record, input, sizeof(Simulation::Input));
  });
}

// Returns false when there is no local slot. The active index is wrapped into range, so with two
// slots 2 becomes 0. A changed count clears all records, since an index may now mean another
// player.
bool GameplayActionContext::EnsureInputArrayInitialized(InputPolling::IInputGame& game) {
  const int32_t count = game.LocalPlayerSlotCount();
  if (count <= 0) return false;
  m_activePlayerSlot %= count;
  if (static_cast<int32_t>(m_localPlayerInput.size()) != count)
    m_localPlayerInput.assign(static_cast<size_t>(count), Simulation::Input{});
  return true;
}

// Gives the zero record when there are no local slots, null for an index outside them, and
// otherwise the slot's stored record. Only the active slot is rebuilt from the actions; another
// slot returns what it held when last active, so a jump held at the switch stays held.
const Simulation::Input* GameplayActionContext::PollInput(InputPolling::IInputGame& game, int32_t localSlot) {
  if (!EnsureInputArrayInitialized(game)) return &m_zeroInput;
  if (localSlot < 0 || localSlot >= static_cast<int32_t>(m_localPlayerInput.size())) return nullptr;
  Simulation::Input& input = m_localPlayerInput[static_cast<size_t>(localSlot)];
  if (localSlot != m_activePlayerSlot) return &input;

  std::memset(static_cast<void*>(&input), 0, sizeof(input));
  Simkit::Frame* predicted = game.Predicted();

  // A command needs both the latched press and the action still in progress. Clearing the latch
  // afterwards limits a held key to one command. The press handlers clear each other's latch, so
  // at most one branch can send.
  if (InProgress(*m_inputChangeSeat0Action) && m_changeSeat0WasPressed) {
    Simulation::ChangeSeatCommand command;
    command.Seat = 0;
    game.SendCommand(localSlot, command);
    m_changeSeat0WasPressed = false;
  } else if (InProgress(*m_inputChangeSeat1Action) && m_changeSeat1WasPressed) {
    Simulation::ChangeSeatCommand command;
    command.Seat = 1;
    game.SendCommand(localSlot, command);
    m_changeSeat1WasPressed = false;
  }
  if (InProgress(*m_inputMoveAction)) {
    const glm::vec2 move = m_inputMoveAction->Get()->ReadVector2();
    input.SetDirection(Simkit::FPVector2{ToFP(move.x), ToFP(move.y)});
  }
  if (InProgress(*m_inputJumpAction)) input.Jump = ButtonOf(IsPressed(*m_inputJumpAction));
  if (InProgress(*m_inputKickAction)) input.Kick = ButtonOf(IsPressed(*m_inputKickAction));
  // Runs before the interact test below, so an interaction found in this poll can be sent at once.
  UpdateInteract(game, predicted);
  // Without an available interaction the latch stays set: a key held while walking up to something
  // fires once a check finds it.
  if (InProgress(*m_inputInteractAction) && m_interactWasPressed &&
      m_interactCommand.Interaction.Type != Simulation::InteractionType::None) {
    game.SendCommand(localSlot, m_interactCommand);
    m_interactWasPressed = false;
  }
  if (InProgress(*m_inputShootAction) && m_shootingEnabled)
    input.Shoot = ButtonOf(IsPressed(*m_inputShootAction));
  if (InProgress(*m_inputUtilityAction)) input.Utility = ButtonOf(IsPressed(*m_inputUtilityAction));
  if (InProgress(*m_inputCancelAction)) input.Cancel = ButtonOf(IsPressed(*m_inputCancelAction));
  // Rotation and aim target depend on no action, so they go out at each poll of the active slot,
  // also while the gameplay actions are disabled.
  input.SetRotationX(ToFP(m_rotation.x));
  input.AimTargetId = m_aimTargetId;
  return &input;
}

// Refreshes the stored interaction at most once per InteractCheckInterval; polls in between reuse
// it. The time is noted before the frame is tested, so without a predicted frame the old
// interaction stays and the next try waits a full interval.
void GameplayActionContext::UpdateInteract(InputPolling::IInputGame& game, Simkit::Frame* frame) {
  const float now = static_cast<float>(m_environment->Time());
  if (now - m_lastInteractCheckTime < InteractCheckInterval) return;
  m_lastInteractCheckTime = now;
  const Simkit::EntityRef character = GetCurrentCharacterEntity(game);
  if (frame != nullptr) m_interactCommand.Interaction = game.CheckInteraction(*frame, character);
}

// Follows the chain from the character to its owning player entity and that entity's PlayerLink,
// and stops silently where a link is missing or the player is not local. Only the yaw changes; the
// pitch is kept.
void GameplayActionContext::OnCharacterSpawned(InputPolling::IInputGame& game, Simkit::Frame& frame,
                                               const Simulation::EventCharacterSpawned& spawned) {
  Simkit::EntityRef owner;
  if (!Simulation::TryGetOwningPlayer(frame, spawned.CharacterEntity, owner)) return;
  Simulation::PlayerLink link{};
  if (!frame.TryGet<Simulation::PlayerLink>(owner, link)) return;
  if (!game.IsLocalPlayer(link.Player)) return;
  m_rotation.x = ToFloat(spawned.SpawnRotation);
}

void GameplayActionContext::OnLookInput(const CallbackContext& context) {
  const float sensitivity = AimSensitivityMultiplier();
  const glm::vec2 delta = context.ReadVector2();
  float yaw = m_rotation.x + sensitivity * delta.x;
  // A broken sensitivity or device value must not poison the rotation for the rest of the match.
  if (std::isfinite(yaw)) {
    // Removes whole turns: 361 becomes 1, and -1, whose floor is -1 turn, becomes 359. For a tiny
    // negative yaw the float sum rounds to exactly 360, which the inclusive bound lets through and
    // the record stores as 0.
    yaw -= std::floor(yaw / 360.0f) * 360.0f;
    m_rotation.x = std::clamp(yaw, 0.0f, 360.0f);
  }
  // The sign is turned so that pointer up lowers the pitch: a delta of 10 at sensitivity 1 takes
  // 60 to 50.
  m_rotation.y = m_rotationYFriction.ApplyDeltaWithFriction(m_rotation.y, -(delta.y * sensitivity),
                                                            MinYRotation, MaxYRotation);
  m_lastRotationInputTime = static_cast<float>(m_environment->Time());
}

void GameplayActionContext::OnInteractAction(const CallbackContext&) { m_interactWasPressed = true; }

// The last seat pressed wins; PollInput would otherwise still find the older request.
void GameplayActionContext::OnChangeSeat0Action(const CallbackContext&) {
  m_changeSeat0WasPressed = true;
  m_changeSeat1WasPressed = false;
}

void GameplayActionContext::OnChangeSeat1Action(const CallbackContext&) {
  m_changeSeat0WasPressed = false;
  m_changeSeat1WasPressed = true;
}

// Only steps forward. The wrap happens in PollInput and GetCurrentCharacterEntity, where the
// number of local players is known.
void GameplayActionContext::OnSwitchPlayerAction(const CallbackContext&) { ++m_activePlayerSlot; }

void GameplayActionContext::Reflect(Zr::ClassBuilder<GameplayActionContext>& c) {
  c.Name("ZibbleRaiders.GameplayActionContext")
      .Base<InputActionContext>()
      .Constructor<
          std::shared_ptr<InputActions::IChangeSeat0Action>,
          std::shared_ptr<InputActions::IChangeSeat1Action>, std::shared_ptr<InputActions::IMoveAction>,
          std::shared_ptr<InputActions::IJumpAction>, std::shared_ptr<InputActions::IKickAction>,
          std::shared_ptr<InputActions::IInteractAction>, std::shared_ptr<InputActions::IShootAction>,
          std::shared_ptr<InputActions::IUtilityAction>, std::shared_ptr<InputActions::ILookAction>,
          std::shared_ptr<InputActions::ISwitchPlayerAction>, std::shared_ptr<InputActions::ICancelAction>,
          std::shared_ptr<InputPolling::IInputContextEnvironment>>();
}

// ------------------------------------------------------------------------------------------

MenuActionContext::MenuActionContext(std::shared_ptr<InputPolling::IInputContextEnvironment> environment)
    : m_environment(Required(std::move(environment), "environment")) {}

// The cursor is freed only for mouse and keyboard, but the drag threshold is set for every input
// method, as 0.8 percent of the screen width: 1920 gives 15.36, so 15 pixels.
void MenuActionContext::OnContextEnabled() {
  if (m_inputManager != nullptr && m_inputManager->InputMethod() == Managers::InputMethod::MouseAndKeyboard)
    m_environment->SetCursorLocked(false);
  // Halves go to the even neighbour.
  const float threshold = static_cast<float>(m_environment->ScreenWidth()) * 0.008f;
  m_environment->SetDragThreshold(static_cast<int>(std::nearbyint(threshold)));
}

// Takes back the unlock of OnContextEnabled. The drag threshold stays until another context sets
// its own.
void MenuActionContext::OnContextDisabled() {
  if (m_inputManager != nullptr && m_inputManager->InputMethod() == Managers::InputMethod::MouseAndKeyboard)
    m_environment->SetCursorLocked(true);
}

void MenuActionContext::Reflect(Zr::ClassBuilder<MenuActionContext>& c) {
  c.Name("ZibbleRaiders.MenuActionContext")
      .Base<InputActionContext>()
      .Constructor<std::shared_ptr<InputPolling::IInputContextEnvironment>>();
}

}  // namespace ZibbleRaiders

namespace ZibbleRaiders::InputPolling {

const Zr::Module& Module() {
  // The contexts' base is the match session's.
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.InputPolling", {&InputActions::Module(), &Managers::Module()}, [](Zr::ModuleBuilder& m) {
        m.Class<GameplayActionContext>()
            .Class<MenuActionContext>()
            .Class<IInputContextEnvironment>()
            .Class<EngineInputContextEnvironment>();
      });
}

}  // namespace ZibbleRaiders::InputPolling
