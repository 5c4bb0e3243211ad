#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Heat that builds as a weapon shoots; at the limit the weapon is blocked until it has cooled
// from the limit to nothing over OverheatDuration.
class WeaponOverheatSystem : public Simkit::SystemFiltered<WeaponOverheat>, public ISignalWeaponShoot {
 public:
  WeaponOverheatSystem() : Simkit::SystemFiltered<WeaponOverheat>("WeaponOverheatSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponOverheat* component) override;
  void WeaponShoot(Frame& frame, EntityRef weaponEntity) override;

  static bool IsOverheated(Frame& frame, EntityRef entity);
  // False without both Weapon and WeaponOverheat.
  static bool TryGetOverheatNormalized(Frame& frame, EntityRef entity, bool& overheated, FP& normalizedHeat);
};

}  // namespace ZibbleRaiders::Simulation
