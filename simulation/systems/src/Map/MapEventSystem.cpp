#include <ZibbleRaiders/Simulation/Systems/Map/MapEventSystem.h>

namespace ZibbleRaiders::Simulation {

void MapEventSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, MapEvent* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
