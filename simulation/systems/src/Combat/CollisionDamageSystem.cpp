#include <ZibbleRaiders/Simulation/Systems/Combat/CollisionDamageSystem.h>

namespace ZibbleRaiders::Simulation {

void CollisionDamageSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, CollisionDamage* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
