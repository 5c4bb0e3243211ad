#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/GameModeStateMachine/GameModeStateBehaviour.h>

namespace ZibbleRaiders::Simulation {

// Runs the match's phases: warm-up, match, overtime, win and lose, end, then a restart or quit.
// The behaviours of each mode come from a fixed table (FindGameModeService), looked up by the
// config's mode every time, so a rolled-back or late-joined frame needs nothing outside itself.
class GameModeSystem : public Simkit::SystemFiltered<GameModeComponent>,
                       public ISignalCapturePointStateChanged,
                       public ISignalEntityDied,
                       public ISignalResetMap,
                       public Simkit::ISignalOnComponentRemoved<AttackAndDefend>,
                       public Simkit::ISignalOnComponentAdded<GameModeComponent> {
 public:
  GameModeSystem() : Simkit::SystemFiltered<GameModeComponent>("GameModeSystem") {}

  // The service of the component's config, or null (no config, or a mode without one).
  static IGameModeStateBehaviourService* GetService(Frame& frame, const GameModeComponent& component);
  // Exit of the current state (unless None), Enter of the next, the state, the signal and, on
  // verified frames, the event; entering WinLose also ends the match with the kit's game result.
  static void ChangeState(Frame& frame, GameModeView& view, const IGameModeStateBehaviourService& service,
                          GameModeState next);

  void Update(Frame& frame, EntityRef entity, GameModeComponent* component) override;
  void CapturePointStateChanged(Frame& frame, EntityRef entity, CapturePointState nextState) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ResetMap(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, AttackAndDefend* component) override;
  void OnAdded(Frame& frame, EntityRef entity, GameModeComponent* component) override;
};

}  // namespace ZibbleRaiders::Simulation
