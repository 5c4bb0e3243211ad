#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Damage dealt at an interval to a referenced target.
class DamageOverTimeSystem : public Simkit::SystemPerFrame {
 public:
  DamageOverTimeSystem() : Simkit::SystemPerFrame("DamageOverTimeSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
