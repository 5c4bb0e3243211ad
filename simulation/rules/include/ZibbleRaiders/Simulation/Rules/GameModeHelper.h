#pragma once
// The one team test of who may hurt, heal or repair whom: damage, explosions, projectiles and
// repair all ask it.

#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

struct GameModeHelper {
  // Neutral when the target's team is 0, Allies for the same team, else Enemies (never Self);
  // whether that relation's bit is set in validTargets.
  static bool ValidateTargetTeam(std::int32_t sourceTeamId, std::int32_t targetTeamId,
                                 TargetTypes validTargets);
};

}  // namespace ZibbleRaiders::Simulation
