#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedZoneSystem.h>

namespace ZibbleRaiders::Simulation {

void SpeedZoneSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, SpeedZone* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
