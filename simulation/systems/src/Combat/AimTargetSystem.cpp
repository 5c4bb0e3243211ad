#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>

namespace ZibbleRaiders::Simulation {

void AimTargetSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, AimTarget* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
