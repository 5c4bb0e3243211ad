#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class WeaponReloadPrototype;

// Ammunition and reloading: a reload starts a delay after the last shot and adds rounds a step at
// a time; it waits while the weapon is blocked by more than running out.
class WeaponReloadSystem : public Simkit::SystemFiltered<WeaponReload>, public ISignalWeaponShoot {
 public:
  WeaponReloadSystem() : Simkit::SystemFiltered<WeaponReload>("WeaponReloadSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponReload* component) override;
  void WeaponShoot(Frame& frame, EntityRef weaponEntity) override;

  static bool IsReloading(Frame& frame, EntityRef entity);
  // Elapsed time of the current reload step; 0 when not reloading.
  static FP GetReloadTime(Frame& frame, EntityRef entity);
  static FP GetNormalizedReloadTime(Frame& frame, EntityRef entity, const WeaponReloadPrototype* prototype);
};

}  // namespace ZibbleRaiders::Simulation
