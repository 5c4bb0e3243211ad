#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void TeamScoreSystem::PlayerScoreUpdated(Frame& /*frame*/, EntityRef /*playerEntity*/,
                                         ScoreType /*scoreType*/, std::int32_t /*prevScore*/,
                                         std::int32_t /*currentScore*/) {}

void TeamScoreSystem::ResetMap(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
