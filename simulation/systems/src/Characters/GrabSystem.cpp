#include <ZibbleRaiders/Simulation/Systems/Characters/GrabSystem.h>

namespace ZibbleRaiders::Simulation {

void GrabSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, GrabTarget* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
