#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetAsParentSystem.h>

namespace ZibbleRaiders::Simulation {

void SetTargetAsParentSystem::Update(Frame& /*frame*/, EntityRef /*entity*/,
                                     SetTargetAsParent* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
