/*
 * Reduces two team ids to a single relation and tells whether the mask of valid targets includes
 * it.
 */
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>

namespace ZibbleRaiders::Simulation {

bool GameModeHelper::ValidateTargetTeam(std::int32_t sourceTeamId, std::int32_t targetTeamId,
                                        TargetTypes validTargets) {
  // Team 0 is tested first, so two entities of team 0 are Neutral here, not Allies.
  const TargetTypes relation = targetTeamId == 0              ? TargetTypes::Neutral
                               : sourceTeamId == targetTeamId ? TargetTypes::Allies
                                                              : TargetTypes::Enemies;
  return (static_cast<std::int32_t>(validTargets) & static_cast<std::int32_t>(relation)) != 0;
}

}  // namespace ZibbleRaiders::Simulation
