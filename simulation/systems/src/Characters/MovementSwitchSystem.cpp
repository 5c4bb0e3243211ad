#include <ZibbleRaiders/Simulation/Systems/Characters/MovementSwitchSystem.h>

namespace ZibbleRaiders::Simulation {

void MovementSwitchSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
