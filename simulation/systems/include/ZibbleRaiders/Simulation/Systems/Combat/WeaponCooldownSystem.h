#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The pause a weapon keeps between activations.
class WeaponCooldownSystem : public Simkit::SystemFiltered<WeaponCooldown>, public ISignalWeaponStateChanged {
 public:
  WeaponCooldownSystem() : Simkit::SystemFiltered<WeaponCooldown>("WeaponCooldownSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponCooldown* component) override;
  void WeaponStateChanged(Frame& frame, EntityRef weaponEntity, WeaponState fromState,
                          WeaponState toState) override;
};

}  // namespace ZibbleRaiders::Simulation
