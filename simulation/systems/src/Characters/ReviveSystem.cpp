#include <ZibbleRaiders/Simulation/Systems/Characters/ReviveSystem.h>

namespace ZibbleRaiders::Simulation {

void ReviveSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, ReviveTarget* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
