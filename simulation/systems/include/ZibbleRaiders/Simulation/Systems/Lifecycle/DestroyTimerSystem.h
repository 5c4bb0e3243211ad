#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class DestroyTimerSystem : public Simkit::SystemPerFrame {
 public:
  DestroyTimerSystem() : Simkit::SystemPerFrame("DestroyTimerSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
