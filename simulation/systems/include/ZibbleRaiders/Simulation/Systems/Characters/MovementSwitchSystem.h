#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Moving platforms that travel between their on and off positions.
class MovementSwitchSystem : public Simkit::SystemPerFrame {
 public:
  MovementSwitchSystem() : Simkit::SystemPerFrame("MovementSwitchSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
