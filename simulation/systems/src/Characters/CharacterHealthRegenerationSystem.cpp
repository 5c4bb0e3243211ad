#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHealthRegenerationSystem.h>

namespace ZibbleRaiders::Simulation {

void CharacterHealthRegenerationSystem::Update(Frame& /*frame*/, EntityRef /*entity*/,
                                               Character* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
