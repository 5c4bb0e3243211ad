#include <ZibbleRaiders/Simulation/Systems/Characters/PhysicsHelperSystem.h>

namespace ZibbleRaiders::Simulation {

void PhysicsHelperSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, InertiaMultiplier* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
