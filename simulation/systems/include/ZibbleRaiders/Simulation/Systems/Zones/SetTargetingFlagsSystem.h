#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class SetTargetingFlagsSystem : public Simkit::SystemPerFrame {
 public:
  SetTargetingFlagsSystem() : Simkit::SystemPerFrame("SetTargetingFlagsSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
