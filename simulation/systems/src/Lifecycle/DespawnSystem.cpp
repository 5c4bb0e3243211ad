#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DespawnSystem.h>

namespace ZibbleRaiders::Simulation {

void DespawnSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
