#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Expires kill-assist tags.
class KillAssistSystem : public Simkit::SystemPerFrame {
 public:
  KillAssistSystem() : Simkit::SystemPerFrame("KillAssistSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
