#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>

namespace ZibbleRaiders::Simulation {

void WeaponActivationSystem::Update(Frame& /*frame*/) {}

bool WeaponActivationSystem::IsLoadoutItemActive(Frame& frame, EntityRef itemEntity) {
  Weapon weapon{};
  return frame.TryGet<Weapon>(itemEntity, weapon) && weapon.WeaponState != WeaponState::Idle;
}

}  // namespace ZibbleRaiders::Simulation
