#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Children that a weapon has put out, activated on a second press or when orphaned.
class WeaponPostActivateSystem : public Simkit::SystemPerFrame {
 public:
  WeaponPostActivateSystem() : Simkit::SystemPerFrame("WeaponPostActivateSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
