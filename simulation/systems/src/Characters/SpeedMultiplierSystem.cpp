#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>

namespace ZibbleRaiders::Simulation {

void SpeedMultiplierSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, SpeedMultiplier* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
