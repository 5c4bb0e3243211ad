#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>

namespace ZibbleRaiders::Simulation {

void BuildSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
