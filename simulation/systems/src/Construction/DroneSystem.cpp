#include <ZibbleRaiders/Simulation/Systems/Construction/DroneSystem.h>

namespace ZibbleRaiders::Simulation {

void DroneSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, Drone* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
