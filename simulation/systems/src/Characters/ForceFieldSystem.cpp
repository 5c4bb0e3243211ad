#include <ZibbleRaiders/Simulation/Systems/Characters/ForceFieldSystem.h>

namespace ZibbleRaiders::Simulation {

void ForceFieldSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, ForceField* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
