#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DestroyTimerSystem.h>

namespace ZibbleRaiders::Simulation {

void DestroyTimerSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
