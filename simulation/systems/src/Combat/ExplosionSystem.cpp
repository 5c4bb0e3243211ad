#include <ZibbleRaiders/Simulation/Systems/Combat/ExplosionSystem.h>

namespace ZibbleRaiders::Simulation {

void ExplosionSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, Explosion* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
