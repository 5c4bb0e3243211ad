#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSpawnEntitySystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponSpawnEntitySystem::Update(Frame& /*frame*/, EntityRef /*entity*/,
                                     WeaponSpawnEntity* /*component*/) {}

void WeaponSpawnEntitySystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/,
                                        WeaponSpawnEntity* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
