#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class WeaponSystem : public Simkit::SystemPerFrame {
 public:
  WeaponSystem() : Simkit::SystemPerFrame("WeaponSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
