#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Children that a weapon has put out: set off by a second press, or on their own once orphaned.
// A weapon with a child out cannot be activated again.
class WeaponPostActivateSystem : public Simkit::SystemPerFrame {
 public:
  WeaponPostActivateSystem() : Simkit::SystemPerFrame("WeaponPostActivateSystem") {}
  void Update(Frame& frame) override;

  static void Activate(Frame& frame, EntityRef child, EntityRef weapon);
};

}  // namespace ZibbleRaiders::Simulation
