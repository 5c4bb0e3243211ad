#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

void ScoreSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void ScoreSystem::PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

void ScoreSystem::ResetMap(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
