#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Ammunition and reloading.
class WeaponReloadSystem : public Simkit::SystemFiltered<WeaponReload>, public ISignalWeaponShoot {
 public:
  WeaponReloadSystem() : Simkit::SystemFiltered<WeaponReload>("WeaponReloadSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponReload* component) override;
  void WeaponShoot(Frame& frame, EntityRef weaponEntity) override;
};

}  // namespace ZibbleRaiders::Simulation
