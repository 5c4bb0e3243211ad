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

  // The one road of score: a count of one kind for a player entity (count may be negative).
  static void AddPlayerScore(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t count);
  // The player credited with a character's death, or none.
  static EntityRef ResolveKillScore(Frame& frame, const DamageInfo& damageInfo);
};

}  // namespace ZibbleRaiders::Simulation
