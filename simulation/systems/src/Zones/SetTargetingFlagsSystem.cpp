#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetingFlagsSystem.h>

namespace ZibbleRaiders::Simulation {

void SetTargetingFlagsSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
