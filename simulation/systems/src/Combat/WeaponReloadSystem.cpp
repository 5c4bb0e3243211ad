#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponReloadSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponReload* /*component*/) {}

void WeaponReloadSystem::WeaponShoot(Frame& /*frame*/, EntityRef /*weaponEntity*/) {}

}  // namespace ZibbleRaiders::Simulation
