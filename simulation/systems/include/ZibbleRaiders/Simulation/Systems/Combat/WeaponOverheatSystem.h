#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Heat that builds as a weapon shoots and blocks it when too hot.
class WeaponOverheatSystem : public Simkit::SystemFiltered<WeaponOverheat>, public ISignalWeaponShoot {
 public:
  WeaponOverheatSystem() : Simkit::SystemFiltered<WeaponOverheat>("WeaponOverheatSystem") {}
  void Update(Frame& frame, EntityRef entity, WeaponOverheat* component) override;
  void WeaponShoot(Frame& frame, EntityRef weaponEntity) override;
};

}  // namespace ZibbleRaiders::Simulation
