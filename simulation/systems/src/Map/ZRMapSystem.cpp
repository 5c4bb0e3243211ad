#include <ZibbleRaiders/Simulation/Systems/Map/ZRMapSystem.h>

namespace ZibbleRaiders::Simulation {

void ZRMapSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
