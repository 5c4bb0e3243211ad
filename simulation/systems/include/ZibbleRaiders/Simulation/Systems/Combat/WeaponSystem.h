#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// A weapon's state (idle, aim, shoot) and the move speed of its owner while it is used.
class WeaponSystem : public Simkit::SystemPerFrame {
 public:
  WeaponSystem() : Simkit::SystemPerFrame("WeaponSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
