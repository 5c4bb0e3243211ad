// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/HSM.h>

#include "ZibbleRaiders/Tutorial/TutorialStates.h"

#include <cmath>

#include <Engine/Lines.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <Kelvora/Engine/Input/Abstractions/IAction.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/EntityViews/GameplaySystemSetup.h>
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/TargetSelection/PlayerTargetSystem.h>
#include <Zr/Exceptions.h>
#include <simkit/Events.h>
#include <simkit/Frame.h>
#include <simkit/Session.h>
#include <glm/geometric.hpp>

namespace ZibbleRaiders::Tutorial {

namespace Sim = ZibbleRaiders::Simulation;
using Kelvora::Engine::Input::Abstractions::IAction;
using Zr::Engine::NextFrame;
using Zr::Engine::Routine;

namespace {

// An action wrapper with no underlying input action reads as a zero vector, so callers comparing
// against 0.5 simply see no input.
glm::vec2 ValueOf(const IAction& action) {
  const Zr::Engine::Input::InputAction* a = action.Get();
  return a != nullptr ? a->ReadVector2() : glm::vec2(0.0f);
}

// Started and Performed both count, so an input that has begun but has not yet reached Performed
// is already accepted. A wrapper with no underlying action counts as not in progress.
bool InProgress(const IAction& action) {
  const Zr::Engine::Input::InputAction* a = action.Get();
  if (a == nullptr) return false;
  const auto phase = a->Phase();
  return phase == Zr::Engine::Input::InputActionPhase::Started ||
         phase == Zr::Engine::Input::InputActionPhase::Performed;
}

// Tolerates a null objective, so event handlers can call it before Update has created the
// objectives.
void Complete(const std::shared_ptr<ITutorialObjective>& objective, bool value = true) {
  if (objective) objective->SetCompleted(value);
}

// Null gives false here and also in Open, so Done is not the opposite of Open. Code that must tell
// a missing objective from an unfinished one cannot use either alone.
bool Done(const std::shared_ptr<ITutorialObjective>& objective) {
  return objective && objective->IsCompleted();
}

// Because null is not open, a loop of the form "while Open(x)" ends at once when x was not
// created.
bool Open(const std::shared_ptr<ITutorialObjective>& objective) {
  return objective && !objective->IsCompleted();
}

// The raw value carries 16 fractional bits, so it is divided by 65536: a raw value of 98304
// becomes 1.5. The division is done in double and narrowed to float last, which keeps rounding to
// one final step.
float ToFloat(Simkit::FP v) { return static_cast<float>(static_cast<double>(v.RawValue) / 65536.0); }

// One dispatcher is shared by all the steps, and listeners are identified by pointer. A step that
// subscribes with its own address must unsubscribe with the same address, because its handlers
// capture that pointer.
Simkit::EventDispatcher& SimEvents() { return Simkit::SessionCallbacks::Events(); }

}  // namespace

// --- skeleton ------------------------------------------------------------------------------------

TutorialStateBase::TutorialStateBase(std::string dataObjectName,
                                     std::shared_ptr<ITutorialManager> tutorialManager,
                                     TutorialStepServices services)
    : DataObjectName(std::move(dataObjectName)),
      m_tutorialManager(std::move(tutorialManager)),
      m_routineRunner(std::move(services.RoutineRunner)),
      m_gameplayManager(std::move(services.GameplayManager)),
      m_engine(std::move(services.Engine)),
      m_uiAudio(std::move(services.UIAudio)),
      m_world(services.World) {
  // The check reads the member because the parameter has been moved from and is empty by now. The
  // other services are stored as given, without a check.
  if (!m_tutorialManager) throw Zr::ArgumentNullException("tutorialManager");
}

// Resolves the step's scene data and the player's view, and throws if either is missing, so code
// running after a successful Enter can use StateData and PlayerView. Overrides call this first and
// subscribe to events afterwards, so an Enter that throws here leaves no listener registered.
void TutorialStateBase::Enter() {
  Zr::Engine::GameObject* object = m_world != nullptr ? m_world->Find(DataObjectName) : nullptr;
  if (object == nullptr) throw Zr::Exception("Did not find '" + DataObjectName + "' object in the scene");
  StateData = object->GetComponent<TutorialStateData>();
  if (StateData == nullptr)
    throw Zr::Exception("'Did not find TutorialStateData component in " + DataObjectName + "' game object");
  // Cleared first because step objects are reused. Without this, a missing cache would leave the
  // view from an earlier run in place and the check below would pass.
  PlayerView = nullptr;
  if (Managers::IEntityViewCache* cache = m_gameplayManager->EntityViewCache())
    PlayerView = cache->GetView(m_gameplayManager->LocalCharacterEntity());
  if (PlayerView == nullptr) throw Zr::Exception("Did not find player entity view");
  // This flips each object rather than switching it on: an object that was inactive appears for
  // the step, and one that was active disappears. Exit flips again, which restores the starting
  // state as long as nothing else changed it in between.
  for (const auto& ref : StateData->ActivateObjects)
    if (Zr::Engine::GameObject* o = ref.Get()) o->SetActive(!o->ActiveSelf());
  for (const auto& ref : StateData->Televisions)
    if (TutorialTelevision* tv = ref.Get()) tv->Land();
  // Marker and line are created only for steps that have waypoints. Either template may resolve to
  // nothing, and UpdateWaypoints copes with one or both being absent.
  if (!StateData->Waypoints.empty()) {
    if (auto marker = StateData->WaypointMarkerTemplate.Get(m_world->Assets()))
      m_waypointMarker = m_engine->Instantiate(*marker);
    if (auto line = StateData->PathLineTemplate.Get(m_world->Assets()))
      m_pathLine = m_engine->Instantiate(*line).GetComponent<Zr::Engine::LineRenderer>();
    // Guidance runs as its own routine next to Update, so it keeps following the player while
    // Update sits in a delay or waits for an objective. Exit has to stop it separately.
    m_waypointRoutine = m_routineRunner->StartRoutine(UpdateWaypoints());
  }
}

// The default lets one frame pass and finishes without asking for another state, so a step that
// does not override it stays current until something else switches.
Routine TutorialStateBase::Update() { co_await NextFrame{}; }

// Undoes Enter. It runs both when a step finishes and when the machine is stopped midway, so it
// cannot assume that Update got to its end.
void TutorialStateBase::Exit() {
  // The waypoint routine goes first because it moves and draws the marker and line that are
  // destroyed just below.
  m_routineRunner->StopRoutine(m_waypointRoutine);
  m_waypointRoutine = {};
  if (auto* marker = m_waypointMarker.Get()) m_world->Destroy(*marker);
  if (auto* line = m_pathLine.Get()) m_world->Destroy(line->GetGameObject());
  m_waypointMarker = {};
  m_pathLine = {};
  // Without step data there is no sound to choose and nothing to flip back. The marker, line and
  // routine above are released regardless.
  if (StateData == nullptr) return;
  // The completion sound is tied to leaving the step, so it also plays when the machine's Stop()
  // ends the step early.
  if (!StateData->StateCompletionAudio.empty() && m_uiAudio)
    m_uiAudio->PlayUIAudioEvent(StateData->StateCompletionAudio);
  // Second half of the toggle made in Enter. The two must stay paired, since a single extra flip
  // would leave the scene inverted for later steps.
  for (const auto& ref : StateData->ActivateObjects)
    if (Zr::Engine::GameObject* o = ref.Get()) o->SetActive(!o->ActiveSelf());
  for (const auto& ref : StateData->Televisions)
    if (TutorialTelevision* tv = ref.Get()) tv->Leave();
}

// Leads the player along the waypoints in list order, keeping the line between the player and the
// marker. Steps mark waypoints complete from Update or from event handlers, and this routine
// notices on a later frame and moves on.
Routine TutorialStateBase::UpdateWaypoints() {
  if (StateData == nullptr || StateData->Waypoints.empty()) co_return;
  // The step object can be entered again, so the walk restarts from the first waypoint.
  m_currentPathIndex = 0;
  // Indexes the waypoint list without a range check, so it may be called only while
  // m_currentPathIndex is less than the list's size.
  auto show = [this](bool visible) {
    if (auto* line = m_pathLine.Get()) line->GetGameObject().SetActive(visible);
    if (auto* marker = m_waypointMarker.Get()) {
      TutorialWaypoint* w = StateData->Waypoints[m_currentPathIndex].Get();
      // A null waypoint, or one that does not want an arrow, hides the marker while the line stays
      // visible.
      marker->SetActive(visible && w != nullptr && w->ShowArrowMarker());
      // The position is set even when the marker is hidden, because the line takes its far end
      // from the marker's transform. Skipping it for hidden markers would leave the line pointing
      // at the previous waypoint.
      if (w != nullptr) marker->GetTransform().SetPosition(w->GetMarkerLocation());
    }
  };
  show(true);
  for (;;) {
    if (PlayerView == nullptr) co_return;
    const glm::vec3 player = PlayerView->GetTransform().Position();
    if (auto* line = m_pathLine.Get()) {
      // With no marker both ends are the player's position, so the line shrinks to zero length
      // instead of pointing somewhere stale.
      const glm::vec3 target =
          m_waypointMarker.Get() != nullptr ? m_waypointMarker.Get()->GetTransform().Position() : player;
      line->SetPositions({player, target});
    }
    TutorialWaypoint* current = StateData->Waypoints[m_currentPathIndex].Get();
    // Moving on takes two things at once: the waypoint is marked complete and the player stands
    // inside it. Completing a task from afar therefore keeps the guide on that waypoint until the
    // player arrives. A null entry is passed over, one per frame.
    if (current == nullptr || (current->IsCompleted() && current->IsWithinBounds(player))) {
      // The increment happens before the test. With three waypoints, finishing index 2 gives 3,
      // which is not below the size, and the walk ends. The index is then out of range, which is
      // why marker and line are hidden directly here and not through show(false).
      if (++m_currentPathIndex >= StateData->Waypoints.size()) {
        if (auto* line = m_pathLine.Get()) line->GetGameObject().SetActive(false);
        if (auto* marker = m_waypointMarker.Get()) marker->SetActive(false);
        co_return;
      }
      // Moves the marker to the new waypoint. The line was already drawn in this pass, so it
      // catches up on the next frame.
      show(true);
    }
    co_await NextFrame{};
  }
}

// Without a player view the answer is false, so callers keep waiting instead of treating the area
// as reached.
bool TutorialStateBase::IsPlayerIn(const TutorialWaypoint& waypoint) const {
  return PlayerView != nullptr && waypoint.IsWithinBounds(PlayerView->GetTransform().Position());
}

// The usual end condition of the step loops. If the data or its target area is missing this stays
// false, and a loop that waits on it alone will not finish.
bool TutorialStateBase::IsPlayerInTargetArea() const {
  TutorialWaypoint* target = StateData != nullptr ? StateData->TargetArea() : nullptr;
  return target != nullptr && IsPlayerIn(*target);
}

// Update overrides await this before showing their prompts, which gives the scene a pause after
// the previous step. Missing data means no delay.
Routine TutorialStateBase::WaitEnter() const {
  co_await Zr::Engine::WaitForSeconds{StateData != nullptr ? StateData->DelayEnter : 0.0f};
}

// Falls back to one second when there is no data, unlike WaitEnter, which falls back to zero. The
// step is still current during this pause, since Exit runs only after the switch that follows it.
Routine TutorialStateBase::WaitExit() const {
  co_await Zr::Engine::WaitForSeconds{StateData != nullptr ? StateData->DelayExit : 1.0f};
}

// Zero without a world, so totals scaled by frame time stop growing instead of jumping.
float TutorialStateBase::FrameTime() const { return m_world != nullptr ? m_world->Time().DeltaTime : 0.0f; }

// Reads the character from the predicted frame. On failure the output is left untouched, so
// callers must test the result before using the state.
bool TutorialStateBase::TryGetPlayerState(Sim::CharacterState& state) const {
  Simkit::Frame* frame = m_gameplayManager->Predicted();
  if (frame == nullptr || PlayerView == nullptr) return false;
  Sim::Character character;
  if (!frame->TryGet(PlayerView->EntityRef, character)) return false;
  state = character.State;
  return true;
}

// The target system can be reached only through the concrete setup type, hence the cast. If the
// running systems are of another type, or absent, the result is null and the caller has to handle
// having no targets.
PlayerTargetSystem* TutorialStateBase::TargetSystem() const {
  auto* setup = dynamic_cast<GameplaySystemSetup*>(m_gameplayManager->Systems());
  return setup != nullptr ? &setup->Get<PlayerTargetSystem>() : nullptr;
}

// --- Initial -------------------------------------------------------------------------------------

InitialState::InitialState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services)
    : TutorialStateBase("", std::move(manager), std::move(services)) {}

// Gets the session to the point where the other steps can run. The waits are in order of
// dependency: a first view update, then a team, then the spawned character, and finally its view.
// LookAround's Enter throws without a player view, so the last wait must not be dropped.
Routine InitialState::Update() {
  m_tutorialManager->HideHudIndicator(IndicatorType::CaptureIndicator);
  // The first view update of the session.
  bool viewed = false;
  {
    // The callback writes to a local flag by reference, so the flag is declared outside the block
    // and outlives the subscription. The inner braces end the subscription's lifetime as soon as
    // the first update has been seen.
    Simkit::CallbackSubscription once =
        Simkit::SessionCallbacks::SubscribeUpdateView([&viewed](Simkit::SessionRunner&) { viewed = true; });
    while (!viewed) co_await NextFrame{};
  }
  // A team id of zero or less is treated as not having joined. The event and the polled id are
  // both accepted below, so a team assigned without this handler noticing still ends the wait.
  if (m_gameplayManager->GetLocalTeamId() <= 0) {
    bool joined = false;
    const void* listener = this;
    // The handler holds a reference to the local flag, so it must be removed before this block
    // ends.
    SimEvents().Subscribe<Sim::EventTeamJoined>(listener,
                                                [this, &joined](const Sim::EventTeamJoined&, const auto&) {
                                                  Simkit::SessionRunner* game = m_gameplayManager->Game();
                                                  // The event alone is not enough: it is counted once
                                                  // the running game has at least one local player to
                                                  // spawn for.
                                                  if (game != nullptr && !game->LocalPlayers().empty())
                                                    joined = true;
                                                });
    while (!joined && m_gameplayManager->GetLocalTeamId() <= 0) co_await NextFrame{};
    SimEvents().UnsubscribeListener(listener);
  }
  m_tutorialManager->SpawnCharacter();
  // Spawning does not give a view straight away, so the cache is asked again each frame. The
  // entity is also looked up anew each time, because it may not be known on the first pass.
  for (;;) {
    Managers::IEntityViewCache* cache = m_gameplayManager->EntityViewCache();
    if (cache != nullptr && cache->GetView(m_gameplayManager->LocalCharacterEntity()) != nullptr) break;
    co_await NextFrame{};
  }
  m_tutorialManager->SwitchState(TutorialState::LookAround);
}

// --- LookAround ----------------------------------------------------------------------------------

LookAroundState::LookAroundState(
    std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
    std::shared_ptr<IA::ILookAction> lookAction, std::shared_ptr<IA::IMoveAction> moveAction,
    std::shared_ptr<IA::IOpenPauseMenuAction> openPauseMenu,
    std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> inputSystem)
    : TutorialStateBase("Tutorial_State_LookAround", std::move(manager), std::move(services)),
      m_lookAction(std::move(lookAction)),
      m_moveAction(std::move(moveAction)),
      m_openPauseMenu(std::move(openPauseMenu)),
      m_inputSystem(std::move(inputSystem)) {}

// Adds up look input over time, separately for each side, and returns true once both objectives
// are done. An input of 0.8 over a 0.02 second frame adds 0.016 to the right total, and -0.8 adds
// the same to the left. Exactly 0.5 counts for neither side, and a total must exceed Threshold,
// not just equal it.
bool LookAroundState::Sweep(float x, float frameTime) {
  if (x > 0.5f && Open(m_lookRightObjective)) {
    m_rightTotal += x * frameTime;
    if (m_rightTotal > Threshold) Complete(m_lookRightObjective);
  } else if (x < -0.5f && Open(m_lookLeftObjective)) {
    m_leftTotal += std::abs(x) * frameTime;
    if (m_leftTotal > Threshold) Complete(m_lookLeftObjective);
  }
  return Done(m_lookLeftObjective) && Done(m_lookRightObjective);
}

Routine LookAroundState::Update() {
  co_await WaitEnter();
  // Everything is switched off before the pause menu and look actions are enabled again, so the
  // order matters. Later steps enable the actions they teach, which is how the controls open up
  // one at a time.
  m_inputSystem->DisableAll();
  m_openPauseMenu->Enable();
  m_tutorialManager->ShowTextPrompt("DragAim");
  m_lookLeftObjective = Objective("Left", "LookLeft");
  m_lookRightObjective = Objective("Right", "LookRight");
  m_tutorialManager->ChangeObjectives({m_lookLeftObjective, m_lookRightObjective});
  m_tutorialManager->ShowSwipeGraphic();
  m_lookAction->Enable();
  m_lookAction->SetIsHighlighted(true);
  // The totals are members and survive a previous run, so they are cleared together with the
  // creation of fresh objectives.
  m_rightTotal = m_leftTotal = 0.0f;
  while (!Sweep(ValueOf(*m_lookAction).x, FrameTime())) co_await NextFrame{};
  m_lookAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->HideSwipeGraphic();
  m_tutorialManager->ChangeObjectives({});
  // Movement is opened before the exit delay, so the player can already walk while waiting for the
  // next step.
  m_moveAction->Enable();
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::MovementPad);
}

// The highlight is removed here as well as in Update, because a stop in the middle of the routine
// skips Update's own cleanup.
void LookAroundState::Exit() {
  TutorialStateBase::Exit();
  m_lookAction->SetIsHighlighted(false);
}

// --- MovementPad ---------------------------------------------------------------------------------

MoveAroundState::MoveAroundState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                                 std::shared_ptr<IA::IMoveAction> moveAction)
    : TutorialStateBase("Tutorial_State_MoveAround", std::move(manager), std::move(services)),
      m_moveAction(std::move(moveAction)) {}

// Enabling here, and not only in Update, keeps movement available during the enter delay.
void MoveAroundState::Enter() {
  TutorialStateBase::Enter();
  m_moveAction->Enable();
}

// Completes at most one direction per call, tested in the order forward, backward, left, right.
// Holding (0.7, 0.8) completes forward on the first call and right on the next, since forward is
// then no longer open. Returns true while a direction is still open.
bool MoveAroundState::Steer(const glm::vec2& v) {
  std::shared_ptr<ITutorialObjective> hit;
  if (v.y > 0.5f && Open(m_fwd))
    hit = m_fwd;
  else if (v.y < -0.5f && Open(m_bwd))
    hit = m_bwd;
  else if (v.x < -0.5f && Open(m_left))
    hit = m_left;
  else if (v.x > 0.5f && Open(m_right))
    hit = m_right;
  if (hit) {
    // The highlight goes after the first recognised direction, as the player has then found the
    // control.
    hit->SetCompleted(true);
    m_moveAction->SetIsHighlighted(false);
  }
  return Open(m_fwd) || Open(m_bwd) || Open(m_left) || Open(m_right);
}

Routine MoveAroundState::Update() {
  co_await WaitEnter();
  m_fwd = Objective("Fwd", "MoveForward");
  m_bwd = Objective("Bwd", "MoveBackward");
  m_left = Objective("Left", "MoveLeft");
  m_right = Objective("Right", "MoveRight");
  m_tutorialManager->ChangeObjectives({m_fwd, m_bwd, m_left, m_right});
  m_tutorialManager->ShowTextPrompt("RunToTarget");
  m_moveAction->Enable();
  m_moveAction->SetIsHighlighted(true);
  // The first phase ends when all four directions are done or when the target area is reached,
  // whichever comes first. Reaching the area therefore finishes the step even with directions left
  // open.
  bool reached = false;
  while (!reached) {
    const bool open = Steer(ValueOf(*m_moveAction));
    // Checked before the break so that a player who completes the last direction inside the area
    // skips the second wait altogether.
    reached = IsPlayerInTargetArea();
    if (!open) break;
    if (!reached) co_await NextFrame{};
  }
  auto move = Objective("Move", "MoveToTarget");
  m_tutorialManager->ChangeObjectives({move});
  while (!reached) {
    co_await NextFrame{};
    reached = IsPlayerInTargetArea();
  }
  move->SetCompleted(true);
  m_moveAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->ChangeObjectives({});
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Jump);
}

void MoveAroundState::Exit() {
  TutorialStateBase::Exit();
  m_moveAction->SetIsHighlighted(false);
}

// --- Jump ----------------------------------------------------------------------------------------

JumpState::JumpState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                     std::shared_ptr<IA::IJumpAction> jumpAction)
    : TutorialStateBase("Tutorial_State_Jump", std::move(manager), std::move(services)),
      m_jumpAction(std::move(jumpAction)) {}

// Runs three objectives in two groups: first get to the ledge, then jump and get over it. The
// target area ends the loop whatever their state, so a player who finds another way across is not
// held up.
Routine JumpState::Update() {
  co_await WaitEnter();
  auto jump = Objective("Jump", "Jump");
  auto getClose = Objective("Move", "MoveToLedge");
  auto reach = Objective("Move2", "GetOverLedge");
  m_tutorialManager->ChangeObjectives({getClose});
  m_tutorialManager->ShowTextPrompt("JumpOver");
  // These references are looked up once and used over many frames, so the waypoints must live at
  // least as long as this routine.
  TutorialWaypoint& start = StateData->GetWaypointByName("jumpstart");
  TutorialWaypoint& end = StateData->GetWaypointByName("jumpend");
  m_jumpAction->Enable();
  while (!IsPlayerInTargetArea()) {
    // The jump objective follows the input action, not the character's state. It can complete
    // before it has been listed, in which case it is already ticked when the second group appears.
    if (Open(jump) && InProgress(*m_jumpAction)) jump->SetCompleted(true);
    // Runs once, because completing getClose closes the condition. Marking the start waypoint
    // complete is also what allows the waypoint guide to move past it.
    if (Open(getClose) && IsPlayerIn(start)) {
      m_jumpAction->SetIsHighlighted(true);
      m_tutorialManager->ChangeObjectives({jump, reach});
      start.SetCompleted(true);
      getClose->SetCompleted(true);
    }
    if (Open(reach) && IsPlayerIn(end)) {
      end.SetCompleted(true);
      reach->SetCompleted(true);
    }
    co_await NextFrame{};
  }
  m_jumpAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->ChangeObjectives({});
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Dive);
}

void JumpState::Exit() {
  TutorialStateBase::Exit();
  m_jumpAction->SetIsHighlighted(false);
}

// --- Dive ----------------------------------------------------------------------------------------

DiveState::DiveState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                     std::shared_ptr<IA::IJumpAction> jumpAction)
    : TutorialStateBase("Tutorial_State_Dive", std::move(manager), std::move(services)),
      m_jumpAction(std::move(jumpAction)) {}

// The dive uses the jump action, so that is the control enabled and highlighted here. Reaching the
// target area closes the move objective and with it the loop.
Routine DiveState::Update() {
  co_await WaitEnter();
  m_jumpAction->Enable();
  m_jumpAction->SetIsHighlighted(true);
  auto dive = Objective("Dive", "Dive");
  auto move = Objective("Move", "MoveTrench");
  m_tutorialManager->ChangeObjectives({dive, move});
  m_tutorialManager->ShowTextPrompt("TapToDive");
  while (Open(move)) {
    // While the dive is still open and the character cannot be read, the arrival check is put off
    // to a later frame. Once the dive is done the state is no longer needed, and arrival is
    // checked without it.
    bool skip = false;
    if (Open(dive)) {
      Sim::CharacterState s{};
      if (!TryGetPlayerState(s))
        skip = true;
      else if (s == Sim::CharacterState::Dive)
        dive->SetCompleted(true);
    }
    if (!skip && IsPlayerInTargetArea()) move->SetCompleted(true);
    // Tested again so that no extra frame passes once the move has completed.
    if (Open(move)) co_await NextFrame{};
  }
  m_jumpAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Grab);
}

void DiveState::Exit() {
  TutorialStateBase::Exit();
  m_jumpAction->SetIsHighlighted(false);
}

// --- Grab ----------------------------------------------------------------------------------------

GrabState::GrabState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                     std::shared_ptr<IA::IInteractAction> interactAction)
    : TutorialStateBase("Tutorial_State_Grab", std::move(manager), std::move(services)),
      m_interactAction(std::move(interactAction)) {}

// Follows the player through approaching, holding and dropping the box. The approach can be
// undone, so prompt, highlight and objectives switch back and forth until the grab succeeds. The
// loop itself ends on reaching the target area.
Routine GrabState::Update() {
  co_await WaitEnter();
  m_interactAction->Enable();
  m_tutorialManager->ShowTextPrompt("MoveToBox");
  auto move = Objective("Move", "MoveToBox");
  auto grab = Objective("Grab", "GrabBox");
  auto release = Objective("Release", "DropBox");
  m_tutorialManager->ChangeObjectives({move});
  TutorialWaypoint& releaseArea = StateData->GetWaypointByName("release");
  // Marks all waypoints named "grab", of which there may be several, so that the guide can
  // continue. The call sites sit behind Open(grab), so this happens once per run.
  auto completeGrab = [&] {
    for (const auto& ref : StateData->Waypoints)
      if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == "grab") w->SetCompleted(true);
    grab->SetCompleted(true);
  };
  while (!IsPlayerInTargetArea()) {
    Sim::CharacterState s{};
    Simkit::Frame* frame = m_gameplayManager->Predicted();
    if (frame != nullptr && TryGetPlayerState(s)) {
      if (Open(grab)) {
        Sim::InteractionData interaction;
        // Finding something to interact with is not sufficient: the interaction offered must be
        // one that starts a grab, so other usable objects nearby do not count as the box.
        const bool possible =
            Sim::InteractHelper::FindInteractTarget(*frame, PlayerView->EntityRef, interaction) &&
            interaction.Type == Sim::InteractionType::StartGrab;
        if (possible) {
          // Taken on first coming into reach, and again after each time the player has walked
          // away. Testing move keeps the prompt and objectives from being sent anew each frame.
          if (Open(move)) {
            move->SetCompleted(true);
            m_interactAction->SetIsHighlighted(true);
            m_tutorialManager->ShowTextPrompt("GrabBox");
            m_tutorialManager->ChangeObjectives({grab, release});
          }
          if (s == Sim::CharacterState::GrabMapItem) completeGrab();
        } else if (s == Sim::CharacterState::GrabMapItem) {
          completeGrab();
        } else if (Done(move)) {
          move->SetCompleted(false);
          m_interactAction->SetIsHighlighted(false);
          m_tutorialManager->ShowTextPrompt("MoveToBox");
          m_tutorialManager->ChangeObjectives({move});
        }
      }
      // Dropping is recognised by not holding an item while standing in the release area, so a box
      // let go elsewhere leaves the objective open until the player is inside that area.
      if (Open(release) && s != Sim::CharacterState::GrabMapItem && IsPlayerIn(releaseArea)) {
        releaseArea.SetCompleted(true);
        release->SetCompleted(true);
      }
    }
    co_await NextFrame{};
  }
  m_interactAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->ChangeObjectives({});
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Kick);
}

// --- Kick ----------------------------------------------------------------------------------------

KickState::KickState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                     std::shared_ptr<IA::IKickAction> kickAction)
    : TutorialStateBase("Tutorial_State_Kick", std::move(manager), std::move(services)),
      m_kickAction(std::move(kickAction)) {}

// The listener is registered before Update has created the objectives. Hits that arrive during the
// enter delay are dropped by the null check in OnKickHit.
void KickState::Enter() {
  TutorialStateBase::Enter();
  SimEvents().Subscribe<Sim::EventKickHit>(
      this, [this](const Sim::EventKickHit& e, const auto&) { OnKickHit(e.Target); });
}

// Counts a hit only on the enemy that Update last saw as the player's target. The approach is
// completed too, because a kick that landed proves the player was close enough, and Update stops
// reopening it once the kick is done.
void KickState::OnKickHit(Simkit::EntityRef target) {
  if (!m_kickObjective || target != m_targetEnemyRef) return;
  if (StateData != nullptr)
    for (const auto& ref : StateData->Waypoints)
      if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == "kick") w->SetCompleted(true);
  Complete(m_kickObjective);
  Complete(m_getCloseToEnemyObjective);
}

Routine KickState::Update() {
  co_await WaitEnter();
  m_kickAction->Enable();
  m_kickAction->SetIsHighlighted(true);
  m_tutorialManager->ShowTextPrompt("KickEnemy");
  m_getCloseToEnemyObjective = Objective("Move", "GetCloseEnemy");
  m_kickObjective = Objective("Kick", "KickEnemy");
  m_tutorialManager->ChangeObjectives({m_getCloseToEnemyObjective, m_kickObjective});
  // The range comes from the character's config and is read once, before the loop. If any lookup
  // fails it stays zero, and the approach objective then completes only at zero distance or
  // through a landed kick.
  float kickRange = 0.0f;
  if (Simkit::Frame* frame = m_gameplayManager->Predicted()) {
    Sim::Character character;
    if (PlayerView != nullptr && frame->TryGet(PlayerView->EntityRef, character))
      if (const auto* config = frame->FindAsset(character.CharacterConfig))
        kickRange = ToFloat(config->KickRange);
  }
  PlayerTargetSystem* targets = TargetSystem();
  while (!IsPlayerInTargetArea()) {
    Simkit::Frame* frame = m_gameplayManager->Predicted();
    Simkit::EntityView* target = targets != nullptr ? targets->TargetEntityView() : nullptr;
    bool inRange = false;
    if (target != nullptr && frame != nullptr && frame->Exists(target->EntityRef)) {
      // Kept when the target is later lost, so a kick that lands just after the selection drops
      // still matches in OnKickHit.
      m_targetEnemyRef = target->EntityRef;
      const glm::vec3 d = PlayerView->GetTransform().Position() - target->GetTransform().Position();
      // Squared values are compared, which saves a square root. With a range of 1.5 and an offset
      // of (1, 0, 1), 2 is compared with 2.25 and the enemy is in range.
      inRange = glm::dot(d, d) <= kickRange * kickRange;
    }
    // The approach objective follows the distance in both directions while the kick is
    // outstanding. After the kick it is left alone, so stepping back does not untick it.
    if (inRange)
      m_getCloseToEnemyObjective->SetCompleted(true);
    else if (Open(m_kickObjective))
      m_getCloseToEnemyObjective->SetCompleted(false);
    co_await NextFrame{};
  }
  m_kickAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->ChangeObjectives({});
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Shoot);
}

// Unsubscribes before the rest of the teardown, since the handler captures this step and would
// otherwise keep reacting after it has ended.
void KickState::Exit() {
  SimEvents().UnsubscribeListener(this);
  m_kickAction->SetIsHighlighted(false);
  TutorialStateBase::Exit();
}

// --- Shoot ---------------------------------------------------------------------------------------

ShootState::ShootState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                       std::shared_ptr<IA::IShootAction> shootAction)
    : TutorialStateBase("Tutorial_State_Shoot", std::move(manager), std::move(services)),
      m_shootAction(std::move(shootAction)) {}

void ShootState::Enter() {
  TutorialStateBase::Enter();
  SimEvents().Subscribe<Sim::EventEntityDied>(
      this, [this](const Sim::EventEntityDied& e, const auto&) { OnEntityDied(e.Entity); });
}

// The entity is not looked at: a death reported while the step is listening and its objective
// exists completes the kill.
void ShootState::OnEntityDied(Simkit::EntityRef) {
  if (!m_killObjective) return;
  if (StateData != nullptr)
    for (const auto& ref : StateData->Waypoints)
      if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == "shoot") w->SetCompleted(true);
  m_killObjective->SetCompleted(true);
}

Routine ShootState::Update() {
  co_await WaitEnter();
  m_shootAction->Enable();
  m_shootAction->SetIsHighlighted(true);
  m_tutorialManager->ShowTextPrompt("ShootEnemy");
  m_targetTheEnemyObjective = Objective("Target", "TargetEnemy");
  m_killObjective = Objective("Shoot", "ShootEnemy");
  m_tutorialManager->ChangeObjectives({m_targetTheEnemyObjective, m_killObjective});
  PlayerTargetSystem* targets = TargetSystem();
  // Targeting and killing are tracked separately. The loop handles targeting and the graphic, the
  // death handler completes the kill, and the target area alone ends the wait.
  while (!IsPlayerInTargetArea()) {
    Simkit::EntityView* target = targets != nullptr ? targets->TargetEntityView() : nullptr;
    if (target != nullptr) {
      Simkit::Frame* frame = m_gameplayManager->Predicted();
      // The target must still exist in the predicted frame, because a view can outlast its entity.
      // Once completed, the targeting objective is not reopened when the target changes.
      if (frame != nullptr && frame->Exists(target->EntityRef) && frame->Has<Sim::Tag>(target->EntityRef)) {
        m_targetTheEnemyObjective->SetCompleted(true);
        m_tutorialManager->ShowShootGraphic();
      }
    } else {
      // Hides the graphic when there is no target at all. A target that fails the test above
      // leaves the graphic as it was.
      m_tutorialManager->HideShootGraphic();
    }
    co_await NextFrame{};
  }
  // The loop can end while an enemy is still targeted, so the graphic is hidden once more here.
  m_tutorialManager->HideShootGraphic();
  m_shootAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  m_tutorialManager->ChangeObjectives({});
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::ShootBuggy);
}

void ShootState::Exit() {
  SimEvents().UnsubscribeListener(this);
  m_shootAction->SetIsHighlighted(false);
  TutorialStateBase::Exit();
}

// --- ShootBuggy ----------------------------------------------------------------------------------

ShootBuggyState::ShootBuggyState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                                 std::shared_ptr<IA::IUtilityAction> utilityAction,
                                 std::shared_ptr<IA::ICancelAction> cancelAction)
    : TutorialStateBase("Tutorial_State_ShootBuggy", std::move(manager), std::move(services)),
      m_utilityAction(std::move(utilityAction)),
      m_cancelAction(std::move(cancelAction)) {}

void ShootBuggyState::Enter() {
  TutorialStateBase::Enter();
  SimEvents().Subscribe<Sim::EventEntityDied>(
      this, [this](const Sim::EventEntityDied& e, const auto&) { OnEntityDied(e.Entity); });
}

// Unlike the previous step, this one compares the dead entity with the last one targeted, so
// unrelated deaths leave the objective open.
void ShootBuggyState::OnEntityDied(Simkit::EntityRef entity) {
  if (!m_destroyObjective || entity != m_targetVehicleRef) return;
  if (StateData != nullptr)
    for (const auto& ref : StateData->Waypoints)
      if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == "shoot") w->SetCompleted(true);
  m_destroyObjective->SetCompleted(true);
}

// Three signals feed three objectives: the target system for aiming, the input action for firing,
// and the death event for the destruction. The target area ends the step independently of them.
Routine ShootBuggyState::Update() {
  co_await WaitEnter();
  m_cancelAction->Enable();
  m_utilityAction->Enable();
  m_utilityAction->SetIsHighlighted(true);
  m_tutorialManager->ShowTextPrompt("ShootRocketVehicle");
  m_targetTheVehicleObjective = Objective("Target", "TargetVehicle");
  auto utility = Objective("Utility", "ShootRocketVehicle");
  m_destroyObjective = Objective("Destroy", "DestroyVehicle");
  m_tutorialManager->ChangeObjectives({m_targetTheVehicleObjective, utility, m_destroyObjective});
  PlayerTargetSystem* targets = TargetSystem();
  while (!IsPlayerInTargetArea()) {
    if (Open(utility) && InProgress(*m_utilityAction)) utility->SetCompleted(true);
    Simkit::EntityView* target = targets != nullptr ? targets->TargetEntityView() : nullptr;
    Simkit::Frame* frame = m_gameplayManager->Predicted();
    if (target != nullptr && frame != nullptr && frame->Exists(target->EntityRef)) {
      // The last target is remembered after the selection is lost, so a rocket that hits a moment
      // later can still be matched by OnEntityDied.
      m_targetVehicleRef = target->EntityRef;
      if (frame->Has<Sim::Vehicle>(target->EntityRef)) m_targetTheVehicleObjective->SetCompleted(true);
    }
    co_await NextFrame{};
  }
  m_utilityAction->SetIsHighlighted(false);
  m_tutorialManager->HideTextPrompt();
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::EnterVehicle);
}

void ShootBuggyState::Exit() {
  SimEvents().UnsubscribeListener(this);
  m_utilityAction->SetIsHighlighted(false);
  TutorialStateBase::Exit();
}

// --- EnterVehicle --------------------------------------------------------------------------------

EnterVehicleState::EnterVehicleState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                                     std::shared_ptr<IA::IInteractAction> interactAction)
    : TutorialStateBase("Tutorial_State_EnterVehicle", std::move(manager), std::move(services)),
      m_interactAction(std::move(interactAction)) {}

void EnterVehicleState::Enter() {
  TutorialStateBase::Enter();
  SimEvents().Subscribe<Sim::EventVehicleEntered>(
      this, [this](const Sim::EventVehicleEntered&, const auto&) { OnVehicleEntered(); });
}

// Any reported vehicle entry is accepted, without checking which vehicle or who entered. Waypoints
// with the matching name are completed so the guide can lead on from the vehicle.
void EnterVehicleState::OnVehicleEntered() {
  if (!m_enterVehicleObjective) return;
  if (StateData != nullptr)
    for (const auto& ref : StateData->Waypoints)
      if (TutorialWaypoint* w = ref.Get(); w != nullptr && w->Name() == "entervehicle") w->SetCompleted(true);
  m_enterVehicleObjective->SetCompleted(true);
}

Routine EnterVehicleState::Update() {
  co_await WaitEnter();
  m_interactAction->Enable();
  m_tutorialManager->ShowTextPrompt("EnterTank");
  auto near = Objective("Move", "MoveNearTank");
  m_enterVehicleObjective = Objective("Enter", "EnterTank");
  m_tutorialManager->ChangeObjectives({near, m_enterVehicleObjective});
  // Created up front but listed only after the first loop, when it replaces the two vehicle
  // objectives.
  auto target = Objective("Move2", "MoveToTarget");
  for (;;) {
    if (IsPlayerInTargetArea()) {
      m_interactAction->SetIsHighlighted(false);
      m_tutorialManager->ShowHudIndicator(IndicatorType::BottomBarClusterHighlight);
      m_tutorialManager->ChangeObjectives({target});
      break;
    }
    Sim::CharacterState s{};
    Simkit::Frame* frame = m_gameplayManager->Predicted();
    if (frame != nullptr && TryGetPlayerState(s)) {
      Sim::InteractionData interaction;
      const bool canEnter =
          Sim::InteractHelper::FindInteractTarget(*frame, PlayerView->EntityRef, interaction) &&
          interaction.Type == Sim::InteractionType::EnterVehicle;
      // Being inside the vehicle counts as being near it. Otherwise the objective would reopen on
      // boarding, when entering is no longer offered.
      const bool nearState = canEnter || s == Sim::CharacterState::InVehicle;
      // Set each frame in both directions, so walking away unticks the objective and removes the
      // highlight, and coming back restores them.
      near->SetCompleted(nearState);
      m_interactAction->SetIsHighlighted(nearState);
    }
    co_await NextFrame{};
  }
  while (Open(target)) {
    if (IsPlayerInTargetArea()) target->SetCompleted(true);
    if (Open(target)) co_await NextFrame{};
  }
  m_tutorialManager->HideHudIndicator(IndicatorType::BottomBarClusterHighlight);
  m_tutorialManager->HideTextPrompt();
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::CapturePoint);
}

void EnterVehicleState::Exit() {
  SimEvents().UnsubscribeListener(this);
  m_interactAction->SetIsHighlighted(false);
  TutorialStateBase::Exit();
}

// --- CapturePoint --------------------------------------------------------------------------------

CapturePointState::CapturePointState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services)
    : TutorialStateBase("Tutorial_State_CapturePoint", std::move(manager), std::move(services)) {}

void CapturePointState::Enter() {
  TutorialStateBase::Enter();
  SimEvents().Subscribe<Sim::EventCapturePointStateChanged>(
      this, [this](const Sim::EventCapturePointStateChanged& e, const auto&) {
        OnCapturePointStateChanged(e.NextState);
      });
}

// Turns capture events into objective changes, while Update merely waits for the results. Both
// objectives must exist, so changes reported during the enter delay are ignored.
void CapturePointState::OnCapturePointStateChanged(Sim::CapturePointState next) {
  if (!m_capturePointObjective || !m_moveToFlagObjective) return;
  switch (next) {
    case Sim::CapturePointState::FinishCapture:
      m_tutorialManager->HideHudIndicator(IndicatorType::CaptureIndicatorHighlight);
      m_capturePointObjective->SetCompleted(true);
      break;
    case Sim::CapturePointState::Capture:
      m_tutorialManager->ShowHudIndicator(IndicatorType::CaptureIndicatorHighlight);
      m_moveToFlagObjective->SetCompleted(true);
      break;
    // The capture went back to idle, so staying near the flag becomes an open task again. The
    // capture objective is not touched.
    case Sim::CapturePointState::Idle:
      m_moveToFlagObjective->SetCompleted(false);
      break;
    default:
      break;
  }
}

Routine CapturePointState::Update() {
  co_await WaitEnter();
  m_moveObjective = Objective("Move", "MoveToTarget");
  m_tutorialManager->ChangeObjectives({m_moveObjective});
  m_moveToFlagObjective = Objective("Move2", "StayNearFlag");
  m_capturePointObjective = Objective("Wait", "WaitCapture");
  m_tutorialManager->ShowHudIndicator(IndicatorType::CaptureIndicator);
  // Either arriving at the target area or a capture that has already begun ends this phase, so a
  // player who starts capturing early is not sent back to the waypoint.
  while (Open(m_moveObjective) && Open(m_moveToFlagObjective)) {
    if (IsPlayerInTargetArea()) m_moveObjective->SetCompleted(true);
    if (Open(m_moveObjective) && Open(m_moveToFlagObjective)) co_await NextFrame{};
  }
  m_tutorialManager->ShowTextPrompt("CaptureBase");
  // From here the step depends on the event handler: only a FinishCapture event completes the
  // capture objective and releases the wait below.
  m_tutorialManager->ChangeObjectives({m_moveToFlagObjective, m_capturePointObjective});
  while (Open(m_capturePointObjective)) co_await NextFrame{};
  m_tutorialManager->HideTextPrompt();
  co_await WaitExit();
  m_tutorialManager->SwitchState(TutorialState::Victory);
}

void CapturePointState::Exit() {
  SimEvents().UnsubscribeListener(this);
  TutorialStateBase::Exit();
}

// --- Victory -------------------------------------------------------------------------------------

VictoryState::VictoryState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services)
    : TutorialStateBase("Tutorial_State_Victory", std::move(manager), std::move(services)) {}

// The last step of the chain. It hands over to the manager through EndTutorial instead of
// switching to another state. The prompt is shown before the enter delay, so it is visible during
// the pause ahead of the victory screen.
Routine VictoryState::Update() {
  m_tutorialManager->ShowTextPrompt("GoodJob");
  m_tutorialManager->ChangeObjectives({});
  co_await WaitEnter();
  m_tutorialManager->ShowVictoryScreen();
  co_await WaitExit();
  m_tutorialManager->EndTutorial(false);
}

// --- machine -------------------------------------------------------------------------------------

TutorialStateMachine::TutorialStateMachine(
    std::shared_ptr<IRoutineRunner> routineRunner, std::shared_ptr<InitialState> initial,
    std::shared_ptr<LookAroundState> lookAround, std::shared_ptr<MoveAroundState> moveAround,
    std::shared_ptr<JumpState> jump, std::shared_ptr<DiveState> dive, std::shared_ptr<GrabState> grab,
    std::shared_ptr<ShootState> shoot, std::shared_ptr<ShootBuggyState> shootBuggy,
    std::shared_ptr<KickState> kick, std::shared_ptr<EnterVehicleState> enterVehicle,
    std::shared_ptr<CapturePointState> capturePoint, std::shared_ptr<VictoryState> victory)
    : m_initialState(std::move(initial)),
      m_lookAroundState(std::move(lookAround)),
      m_moveAroundState(std::move(moveAround)),
      m_jumpState(std::move(jump)),
      m_diveState(std::move(dive)),
      m_grabState(std::move(grab)),
      m_shootState(std::move(shoot)),
      m_shootBuggyState(std::move(shootBuggy)),
      m_kickState(std::move(kick)),
      m_enterVehicleState(std::move(enterVehicle)),
      m_capturePointState(std::move(capturePoint)),
      m_victoryState(std::move(victory)),
      m_routineRunner(std::move(routineRunner)) {}

// Returns the same shared step object each time a state is asked for. Steps therefore keep their
// members between runs and must reset what they need in Enter or Update. A new enum value needs a
// case here, or switching to it throws.
std::shared_ptr<ITutorialState> TutorialStateMachine::StepFor(TutorialState state) const {
  switch (state) {
    case TutorialState::Initial:
      return m_initialState;
    case TutorialState::LookAround:
      return m_lookAroundState;
    case TutorialState::MovementPad:
      return m_moveAroundState;
    case TutorialState::Jump:
      return m_jumpState;
    case TutorialState::Dive:
      return m_diveState;
    case TutorialState::Grab:
      return m_grabState;
    case TutorialState::Kick:
      return m_kickState;
    case TutorialState::Shoot:
      return m_shootState;
    case TutorialState::ShootBuggy:
      return m_shootBuggyState;
    case TutorialState::EnterVehicle:
      return m_enterVehicleState;
    case TutorialState::CapturePoint:
      return m_capturePointState;
    case TutorialState::Victory:
      return m_victoryState;
    default:
      throw Zr::ArgumentOutOfRangeException("state");
  }
}

// Stops the update routine before calling Exit, so Update cannot resume on a step whose marker,
// line and listeners are already gone. Does nothing when no step is running.
void TutorialStateMachine::StopRunning() {
  if (m_runningUpdateRoutine.IsValid()) m_routineRunner->StopRoutine(m_runningUpdateRoutine);
  m_runningUpdateRoutine = {};
  // Moving the pointer out empties the member before Exit runs. If Exit leads back here, no
  // running step is found and Exit is not called twice, while the local copy keeps the step alive
  // until it returns.
  if (auto running = std::move(m_runningState)) running->Exit();
}

// Leaves the running step completely before entering the next: stop its routine, call Exit, then
// Enter, then start the new Update. Steps share scene objects and input actions, so overlapping
// them would mix their highlights and toggles.
void TutorialStateMachine::SwitchState(TutorialState state) {
  // Asking for the current state again is ignored, so a repeated request does not restart the
  // step.
  if (state == m_currentState) return;
  m_currentState = state;
  StopRunning();
  std::shared_ptr<ITutorialState> next = StepFor(state);
  // Recorded before Enter, so a stop or switch requested from inside Enter or the first pass of
  // Update finds this step and calls its Exit.
  m_runningState = next;
  next->Enter();
  // The handle stays local until the test below. Suppose LookAround switches to MovementPad during
  // its first pass: the nested call has by then stored MovementPad's handle, and storing
  // LookAround's over it would leave the live routine impossible to stop. The local shared pointer
  // also keeps this step alive through such a nested switch.
  const Zr::Engine::RoutineHandle routine = m_routineRunner->StartRoutine(next->Update());
  // The routine's first pass may already have switched on, or stopped the machine.
  if (m_runningState == next) m_runningUpdateRoutine = routine;
}

void TutorialStateMachine::Stop() { StopRunning(); }

// The registered name is a plain string, so renaming the class or its namespace does not change
// it.
void TutorialStateMachine::Reflect(Zr::ClassBuilder<TutorialStateMachine>& c) {
  c.Name("ZibbleRaiders.Tutorial.TutorialStateMachine").Base<ITutorialStateMachine>().NoConstructor();
}

}  // namespace ZibbleRaiders::Tutorial
