#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Periodic repair from a repair source.
class RepairSystem : public Simkit::SystemPerFrame {
 public:
  RepairSystem() : Simkit::SystemPerFrame("RepairSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
