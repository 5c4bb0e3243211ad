#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Destroys or kills an entity when its timer runs out.
class DestroyTimerSystem : public Simkit::SystemPerFrame {
 public:
  DestroyTimerSystem() : Simkit::SystemPerFrame("DestroyTimerSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
