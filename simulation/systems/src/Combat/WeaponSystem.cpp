#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSystem.h>

#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>

namespace ZibbleRaiders::Simulation {

// A weapon being aimed or fired slows its owner: a multiplier of 0.7 takes 30 percent off.
void WeaponSystem::Update(Frame& frame) {
  for (auto [entity, weapon] : frame.Filter<Weapon>()) {
    if (weapon->WeaponState != WeaponState::Aim && weapon->WeaponState != WeaponState::Shoot) continue;
    const WeaponPrototype* prototype = nullptr;
    if (!TryGetComponentPrototype(frame, entity, prototype)) continue;
    SpeedMultiplierSystem::AddSpeedMultiplier(frame, GetOwningEntity(frame, entity),
                                              prototype->ShootMoveSpeedMultiplier * 100 - FP::FromInt(100));
  }
}

}  // namespace ZibbleRaiders::Simulation
