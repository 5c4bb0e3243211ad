#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>

namespace ZibbleRaiders::Simulation {

void PlayerSystem::Update(Frame& /*frame*/) {}

void PlayerSystem::OnPlayerConnected(Frame& /*frame*/, PlayerRef /*player*/) {}

void PlayerSystem::OnPlayerDisconnected(Frame& /*frame*/, PlayerRef /*player*/) {}

}  // namespace ZibbleRaiders::Simulation
