#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>

namespace ZibbleRaiders::Simulation {

void EntityEventSystem::Update(Frame& /*frame*/) {}

void EntityEventSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

}  // namespace ZibbleRaiders::Simulation
