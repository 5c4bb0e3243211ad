#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>

namespace ZibbleRaiders::Simulation {

void RevitalizeSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, RevitalizeTarget* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
