#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponShootProjectileSystem.h>

namespace ZibbleRaiders::Simulation {

void WeaponShootProjectileSystem::Update(Frame& /*frame*/) {}

void WeaponShootProjectileSystem::WeaponActivated(Frame& /*frame*/, EntityRef /*weaponEntity*/) {}

}  // namespace ZibbleRaiders::Simulation
