#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class WeaponPostActivateSystem : public Simkit::SystemPerFrame {
 public:
  WeaponPostActivateSystem() : Simkit::SystemPerFrame("WeaponPostActivateSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
