#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Lets an entity mark the entity it targets with per-frame targeting flags.
class SetTargetingFlagsSystem : public Simkit::SystemPerFrame {
 public:
  SetTargetingFlagsSystem() : Simkit::SystemPerFrame("SetTargetingFlagsSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
