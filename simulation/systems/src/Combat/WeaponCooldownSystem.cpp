#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponCooldownSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponCooldownSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponCooldown* /*component*/) {}

void WeaponCooldownSystem::WeaponStateChanged(Frame& /*frame*/, EntityRef /*weaponEntity*/,
                                              WeaponState /*fromState*/, WeaponState /*toState*/) {}

}  // namespace ZibbleRaiders::Simulation
