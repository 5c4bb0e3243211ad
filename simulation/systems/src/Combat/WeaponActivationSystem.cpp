#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponActivationSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
