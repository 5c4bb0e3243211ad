#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Runs the match's phases: warm-up, match, overtime, win and lose, end.
class GameModeSystem : public Simkit::SystemFiltered<GameModeComponent>,
                       public ISignalCapturePointStateChanged,
                       public ISignalEntityDied,
                       public ISignalResetMap,
                       public Simkit::ISignalOnComponentRemoved<AttackAndDefend>,
                       public Simkit::ISignalOnComponentAdded<GameModeComponent> {
 public:
  GameModeSystem() : Simkit::SystemFiltered<GameModeComponent>("GameModeSystem") {}
  void Update(Frame& frame, EntityRef entity, GameModeComponent* component) override;
  void CapturePointStateChanged(Frame& frame, EntityRef entity, CapturePointState nextState) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ResetMap(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, AttackAndDefend* component) override;
  void OnAdded(Frame& frame, EntityRef entity, GameModeComponent* component) override;
};

}  // namespace ZibbleRaiders::Simulation
