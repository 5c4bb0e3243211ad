#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

namespace ZibbleRaiders::Simulation {

void BotSystem::Update(Frame& /*frame*/) {}

void BotSystem::GameModeStateChanged(Frame& /*frame*/, GameModeState /*nextState*/) {}

}  // namespace ZibbleRaiders::Simulation
