#include <ZibbleRaiders/Simulation/Systems/Population/SpawnPointSystem.h>

namespace ZibbleRaiders::Simulation {

void SpawnPointSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, Spawnpoint* /*component*/) {}

void SpawnPointSystem::EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/, bool /*isEnabled*/) {}

void SpawnPointSystem::ResetMap(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
