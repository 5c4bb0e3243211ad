#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The pause a weapon keeps after each activation.
class WeaponCooldownSystem : public Simkit::SystemFiltered<WeaponCooldown>, public ISignalWeaponStateChanged {
 public:
  WeaponCooldownSystem() : Simkit::SystemFiltered<WeaponCooldown>("WeaponCooldownSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponCooldown* component) override;
  void WeaponStateChanged(Frame& frame, EntityRef weaponEntity, WeaponState fromState,
                          WeaponState toState) override;

  // 1 at the start of a cooldown down to 0 at its end; 0 when not cooling down.
  static FP GetNormalizedCooldownTime(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
