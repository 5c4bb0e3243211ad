#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponOverheatSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, WeaponOverheat* /*component*/) {}

void WeaponOverheatSystem::WeaponShoot(Frame& /*frame*/, EntityRef /*weaponEntity*/) {}

}  // namespace ZibbleRaiders::Simulation
