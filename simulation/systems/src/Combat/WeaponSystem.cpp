#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
