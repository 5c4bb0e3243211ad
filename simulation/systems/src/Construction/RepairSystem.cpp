#include <ZibbleRaiders/Simulation/Systems/Construction/RepairSystem.h>

namespace ZibbleRaiders::Simulation {

void RepairSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
