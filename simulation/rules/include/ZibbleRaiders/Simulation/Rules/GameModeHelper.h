#pragma once
// Team relations of the game mode: which entities a source may hit, repair or target.

#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

struct GameModeHelper {
  // The relation is Neutral for team 0, else Allies for the same team and Enemies otherwise; Self
  // is never produced here.
  static constexpr TargetTypes Relation(std::int32_t sourceTeamId, std::int32_t targetTeamId) {
    if (targetTeamId == 0) return TargetTypes::Neutral;
    return sourceTeamId == targetTeamId ? TargetTypes::Allies : TargetTypes::Enemies;
  }
  static constexpr bool ValidateTargetTeam(std::int32_t sourceTeamId, std::int32_t targetTeamId,
                                           TargetTypes validTargets) {
    return (Relation(sourceTeamId, targetTeamId) & validTargets) != TargetTypes::None;
  }
};

}  // namespace ZibbleRaiders::Simulation
