#include <ZibbleRaiders/Simulation/Systems/Characters/ZRMapGroundSpeedSystem.h>

namespace ZibbleRaiders::Simulation {

void ZRMapGroundSpeedSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
