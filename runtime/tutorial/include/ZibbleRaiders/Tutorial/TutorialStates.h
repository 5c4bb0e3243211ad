/*
 * Declares a base class that gives the tutorial steps their services, scene data and shared player
 * and waypoint checks, one final subclass per step, and the machine that owns all twelve. The
 * machine handles a running step through ITutorialState alone, so what differs between steps stays
 * behind Enter, Update and Exit. A step keeps its progress, such as objectives, look totals and
 * target references, in its own members. The machine holds the step objects for its whole life, so
 * those members outlast a single run of the step.
 */
#pragma once
// The tutorial's twelve steps over their common skeleton, and the machine that runs them one at a
// time. Each step finds its authored set-up in the tutorial scene, switches on and highlights the
// input actions it teaches, shows a prompt and objectives through the tutorial manager, watches
// the player, the predicted frame and simulation events until its goal is met, and asks the
// manager for the next step. Main thread; routines once per rendered frame.
#include <cstdint>
#include <memory>
#include <string>

#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <Kelvora/Engine/Input/Abstractions/IInputSystem.h>
#include <Kelvora/Engine/RoutineRunner/Abstractions/IRoutineRunner.h>
#include <ZibbleRaiders/InputActions/InputActions.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <simkit/EntityRef.h>
#include <glm/vec2.hpp>

#include "ZibbleRaiders/Tutorial/ITutorialManager.h"
#include "ZibbleRaiders/Tutorial/TutorialScene.h"

namespace Simkit {
class EntityView;
}
namespace Zr::Engine {
class World;
class LineRenderer;
}  // namespace Zr::Engine
namespace ZibbleRaiders {
class PlayerTargetSystem;
}

namespace ZibbleRaiders::Tutorial {

namespace IA = ZibbleRaiders::InputActions;
using Kelvora::Engine::RoutineRunner::Abstractions::IRoutineRunner;
using Managers::IGameplayManager;

// What every step takes from the shell's root services.
struct TutorialStepServices {
  std::shared_ptr<IRoutineRunner> RoutineRunner;
  std::shared_ptr<IGameplayManager> GameplayManager;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> Engine;
  std::shared_ptr<UI::IUIAudio> UIAudio;
  // Not owned, unlike the shared services above: the world has to outlive the steps that copy this
  // pointer. An initialiser that leaves it out still compiles and gives null.
  Zr::Engine::World* World = nullptr;
};

// Enter, Update and Exit are ordinary overrides, so a step that declares one of them replaces the
// base version whole. A step that still wants the common work has to call TutorialStateBase::Enter
// or Exit itself.
class TutorialStateBase : public ITutorialState {
 public:
  TutorialStateBase(std::string dataObjectName, std::shared_ptr<ITutorialManager> tutorialManager,
                    TutorialStepServices services);
  void Enter() override;
  // Yields once and ends; the steps supply their own.
  Zr::Engine::Routine Update() override;
  void Exit() override;

  // Fixed at construction. The const also removes assignment, so steps are shared by pointer and
  // not overwritten in place.
  const std::string DataObjectName;
  // This pointer and PlayerView own nothing and are null until they are filled in, so code that
  // may run before that has to check them.
  TutorialStateData* StateData = nullptr;
  Simkit::EntityView* PlayerView = nullptr;

 protected:
  // This and the two waits below are routines over the step's own members, so the step must stay
  // alive until they end or are stopped.
  Zr::Engine::Routine UpdateWaypoints();
  // The player view's position lies in the step's target area (the last waypoint).
  bool IsPlayerInTargetArea() const;
  bool IsPlayerIn(const TutorialWaypoint& waypoint) const;
  Zr::Engine::Routine WaitEnter() const;
  Zr::Engine::Routine WaitExit() const;
  float FrameTime() const;
  // The player view's entity in the predicted frame; false when the frame does not hold it.
  bool TryGetPlayerState(Simulation::CharacterState& state) const;
  PlayerTargetSystem* TargetSystem() const;
  // Passes both strings on unchanged and fixes the last argument to false. A step that needs true
  // there has to call CreateObjective on the manager itself.
  std::shared_ptr<ITutorialObjective> Objective(const std::string& id, const std::string& key) {
    return m_tutorialManager->CreateObjective(id, key, false);
  }

  std::shared_ptr<ITutorialManager> m_tutorialManager;
  std::shared_ptr<IRoutineRunner> m_routineRunner;
  std::shared_ptr<IGameplayManager> m_gameplayManager;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<UI::IUIAudio> m_uiAudio;
  Zr::Engine::World* m_world = nullptr;

 private:
  // The path state is private, so the steps reach it only through base methods. An override of
  // Enter or Exit that skips the base version also skips whatever that version does with these
  // four fields.
  Zr::Engine::RoutineHandle m_waypointRoutine{};
  size_t m_currentPathIndex = 0;
  Zr::Engine::Ref<Zr::Engine::LineRenderer> m_pathLine;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_waypointMarker;
};

class InitialState final : public TutorialStateBase {
 public:
  InitialState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services);
  // The empty body replaces the common set-up, so Update here can't count on StateData or
  // PlayerView. Exit is not overridden, so the base Exit follows an Enter that did nothing and has
  // to accept fields still at their defaults.
  void Enter() override {}
  Zr::Engine::Routine Update() override;
};

class LookAroundState final : public TutorialStateBase {
 public:
  static constexpr float Threshold = 4.0f;
  LookAroundState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                  std::shared_ptr<IA::ILookAction> lookAction, std::shared_ptr<IA::IMoveAction> moveAction,
                  std::shared_ptr<IA::IOpenPauseMenuAction> openPauseMenu,
                  std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> inputSystem);
  Zr::Engine::Routine Update() override;
  void Exit() override;
  // One frame of look input: x over `frameTime` seconds; true once both sides are done.
  bool Sweep(float x, float frameTime);
  // Public together with Sweep and RightTotal: Sweep takes plain numbers, so the step's progress
  // can be driven and read without an input device.
  std::shared_ptr<ITutorialObjective> m_lookLeftObjective, m_lookRightObjective;
  float RightTotal() const noexcept { return m_rightTotal; }

 private:
  std::shared_ptr<IA::ILookAction> m_lookAction;
  std::shared_ptr<IA::IMoveAction> m_moveAction;
  std::shared_ptr<IA::IOpenPauseMenuAction> m_openPauseMenu;
  std::shared_ptr<Kelvora::Engine::Input::Abstractions::IInputSystem> m_inputSystem;
  // Zero only at construction. This class has no Enter of its own, so a reset for a second run has
  // to come from its Update or Exit.
  float m_rightTotal = 0.0f, m_leftTotal = 0.0f;
};

// Steer's result reads the other way round from LookAroundState::Sweep: true means that directions
// are still open, whereas true from Sweep means finished. One call completes one direction at
// most, so the four objectives need at least four frames of input.
class MoveAroundState final : public TutorialStateBase {
 public:
  MoveAroundState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                  std::shared_ptr<IA::IMoveAction> moveAction);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  // One frame of pad input: completes the first direction that applies; true while any is open.
  bool Steer(const glm::vec2& v);
  std::shared_ptr<ITutorialObjective> m_fwd, m_bwd, m_left, m_right;

 private:
  std::shared_ptr<IA::IMoveAction> m_moveAction;
};

class JumpState final : public TutorialStateBase {
 public:
  JumpState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
            std::shared_ptr<IA::IJumpAction> jumpAction);
  Zr::Engine::Routine Update() override;
  void Exit() override;

 private:
  std::shared_ptr<IA::IJumpAction> m_jumpAction;
};

// Takes the same IJumpAction as JumpState, as there is no separate dive action. If both steps get
// one shared instance, what either leaves switched on or off is what the other finds.
class DiveState final : public TutorialStateBase {
 public:
  DiveState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
            std::shared_ptr<IA::IJumpAction> jumpAction);
  Zr::Engine::Routine Update() override;
  void Exit() override;

 private:
  std::shared_ptr<IA::IJumpAction> m_jumpAction;
};

// Overrides Update alone, so the base Enter and Exit run unchanged, and clean-up special to this
// step has to happen inside Update.
class GrabState final : public TutorialStateBase {
 public:
  GrabState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
            std::shared_ptr<IA::IInteractAction> interactAction);
  Zr::Engine::Routine Update() override;

 private:
  std::shared_ptr<IA::IInteractAction> m_interactAction;
};

class KickState final : public TutorialStateBase {
 public:
  KickState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
            std::shared_ptr<IA::IKickAction> kickAction);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  void OnKickHit(Simkit::EntityRef target);
  // A default reference until the step sets it, so a hit reported earlier has no real target to be
  // compared with.
  Simkit::EntityRef m_targetEnemyRef{};
  std::shared_ptr<ITutorialObjective> m_kickObjective, m_getCloseToEnemyObjective;

 private:
  std::shared_ptr<IA::IKickAction> m_kickAction;
};

// Unlike KickState and ShootBuggyState, this step has no target reference of its own. OnEntityDied
// has to tell from other state whether a death counts.
class ShootState final : public TutorialStateBase {
 public:
  ShootState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
             std::shared_ptr<IA::IShootAction> shootAction);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  void OnEntityDied(Simkit::EntityRef entity);
  std::shared_ptr<ITutorialObjective> m_killObjective, m_targetTheEnemyObjective;

 private:
  std::shared_ptr<IA::IShootAction> m_shootAction;
};

class ShootBuggyState final : public TutorialStateBase {
 public:
  ShootBuggyState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                  std::shared_ptr<IA::IUtilityAction> utilityAction,
                  std::shared_ptr<IA::ICancelAction> cancelAction);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  void OnEntityDied(Simkit::EntityRef entity);
  Simkit::EntityRef m_targetVehicleRef{};
  std::shared_ptr<ITutorialObjective> m_destroyObjective, m_targetTheVehicleObjective;

 private:
  std::shared_ptr<IA::IUtilityAction> m_utilityAction;
  std::shared_ptr<IA::ICancelAction> m_cancelAction;
};

class EnterVehicleState final : public TutorialStateBase {
 public:
  EnterVehicleState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services,
                    std::shared_ptr<IA::IInteractAction> interactAction);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  // Carries no entity, so telling whose entry it was, or into which vehicle, has to be done before
  // this is called.
  void OnVehicleEntered();
  std::shared_ptr<ITutorialObjective> m_enterVehicleObjective;

 private:
  std::shared_ptr<IA::IInteractAction> m_interactAction;
};

class CapturePointState final : public TutorialStateBase {
 public:
  CapturePointState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services);
  void Enter() override;
  Zr::Engine::Routine Update() override;
  void Exit() override;
  // Receives the new state only. A rule that depends on the state before it has to remember that
  // one separately.
  void OnCapturePointStateChanged(Simulation::CapturePointState next);
  std::shared_ptr<ITutorialObjective> m_capturePointObjective, m_moveToFlagObjective;
  std::shared_ptr<ITutorialObjective> m_moveObjective;
};

class VictoryState final : public TutorialStateBase {
 public:
  VictoryState(std::shared_ptr<ITutorialManager> manager, TutorialStepServices services);
  Zr::Engine::Routine Update() override;
};

class TutorialStateMachine final : public ITutorialStateMachine {
 public:
  // The order differs from the enum: kick comes after shootBuggy here, but Kick stands before
  // Shoot in TutorialState. Each parameter has its own type, so swapped arguments fail to compile.
  TutorialStateMachine(std::shared_ptr<IRoutineRunner> routineRunner, std::shared_ptr<InitialState> initial,
                       std::shared_ptr<LookAroundState> lookAround,
                       std::shared_ptr<MoveAroundState> moveAround, std::shared_ptr<JumpState> jump,
                       std::shared_ptr<DiveState> dive, std::shared_ptr<GrabState> grab,
                       std::shared_ptr<ShootState> shoot, std::shared_ptr<ShootBuggyState> shootBuggy,
                       std::shared_ptr<KickState> kick, std::shared_ptr<EnterVehicleState> enterVehicle,
                       std::shared_ptr<CapturePointState> capturePoint,
                       std::shared_ptr<VictoryState> victory);
  TutorialState CurrentState() const override { return m_currentState; }
  // Overwrites the stored value and nothing else: no step is entered or left. After
  // SetCurrentState(Jump) during the look-around step, CurrentState() gives Jump while
  // m_runningState still holds the old step. Use SwitchState to change steps.
  void SetCurrentState(TutorialState state) override { m_currentState = state; }
  void SwitchState(TutorialState state) override;
  void Stop() override;
  static void Reflect(Zr::ClassBuilder<TutorialStateMachine>& c);

 private:
  void StopRunning();
  // TutorialState has fifteen registered values but there are twelve steps: None, PracticeMatch
  // and FirstTimeMenuLoad have no member below, so callers must allow for a state without a step.
  std::shared_ptr<ITutorialState> StepFor(TutorialState state) const;
  TutorialState m_currentState = TutorialState::None;
  // Kept apart from m_currentState because SetCurrentState can change that value alone. The step
  // to leave is this one, not the one that m_currentState would look up.
  std::shared_ptr<ITutorialState> m_runningState;
  Zr::Engine::RoutineHandle m_runningUpdateRoutine{};
  std::shared_ptr<InitialState> m_initialState;
  std::shared_ptr<LookAroundState> m_lookAroundState;
  std::shared_ptr<MoveAroundState> m_moveAroundState;
  std::shared_ptr<JumpState> m_jumpState;
  std::shared_ptr<DiveState> m_diveState;
  std::shared_ptr<GrabState> m_grabState;
  std::shared_ptr<ShootState> m_shootState;
  std::shared_ptr<ShootBuggyState> m_shootBuggyState;
  std::shared_ptr<KickState> m_kickState;
  std::shared_ptr<EnterVehicleState> m_enterVehicleState;
  std::shared_ptr<CapturePointState> m_capturePointState;
  std::shared_ptr<VictoryState> m_victoryState;
  std::shared_ptr<IRoutineRunner> m_routineRunner;
};

}  // namespace ZibbleRaiders::Tutorial
