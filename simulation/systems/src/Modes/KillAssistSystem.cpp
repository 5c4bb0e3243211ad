#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>

namespace ZibbleRaiders::Simulation {

void KillAssistSystem::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
