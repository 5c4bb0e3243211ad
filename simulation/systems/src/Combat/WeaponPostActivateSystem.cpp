#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponPostActivateSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponPostActivateSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
