#include <ZibbleRaiders/Simulation/Systems/Combat/DamageOverTimeSystem.h>

namespace ZibbleRaiders::Simulation {

void DamageOverTimeSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
