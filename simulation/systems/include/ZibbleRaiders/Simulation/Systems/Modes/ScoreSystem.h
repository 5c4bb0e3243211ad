#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Counts each player's score by kind and finds who gets credit for a kill.
class ScoreSystem : public Simkit::SystemSignalsOnly,
                    public ISignalEntityDied,
                    public ISignalPlayerEntityCreated,
                    public ISignalResetMap {
 public:
  ScoreSystem() : Simkit::SystemSignalsOnly("ScoreSystem") {}
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void PlayerEntityCreated(Frame& frame, EntityRef playerEntity) override;
  void ResetMap(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
