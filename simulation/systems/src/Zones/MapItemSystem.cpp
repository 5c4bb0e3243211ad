#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>

namespace ZibbleRaiders::Simulation {

void MapItemSystem::Update(Frame& /*frame*/) {}

void MapItemSystem::ResetMap(Frame& /*frame*/) {}

void MapItemSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, MapItem* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
