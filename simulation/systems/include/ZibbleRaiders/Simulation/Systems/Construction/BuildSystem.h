#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Construction sites and their progress into a structure.
class BuildSystem : public Simkit::SystemPerFrame {
 public:
  BuildSystem() : Simkit::SystemPerFrame("BuildSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
