#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class ScoreConfig;

// Counts each player's score by kind and finds who gets credit for a kill. Every score of the
// match goes through AddPlayerScore; the team totals follow from it (TeamScoreSystem).
class ScoreSystem : public Simkit::SystemSignalsOnly,
                    public ISignalEntityDied,
                    public ISignalPlayerEntityCreated,
                    public ISignalResetMap {
 public:
  ScoreSystem() : Simkit::SystemSignalsOnly("ScoreSystem") {}

  // Nothing for a count of 0, an entity without ScoreComponent, or once the game mode has decided
  // the match (WinLose, End, Quit); a player without a team changes silently (no event, no team
  // total).
  static void AddPlayerScore(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t count);
  // The players' score table: the ScoreConfiguration singleton's, else the settings' default.
  static const ScoreConfig* GetScoreConfig(Frame& frame);
  static std::int32_t CalculatePoints(Frame& frame, ScoreType scoreType, std::int32_t count);
  // Who gets the kill of a dying character (the last player who tagged it), with the extra
  // kinds of the kill; none without a living tagger or for a neutral victim.
  static EntityRef ResolveKillScore(Frame& frame, const DamageInfo& damageInfo);
  // Gunners and drivers of one vehicle assist each other's kills.
  static void CheckAndAddVehicleAssistScore(Frame& frame, EntityRef killerPlayer);

  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void PlayerEntityCreated(Frame& frame, EntityRef playerEntity) override;
  void ResetMap(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
