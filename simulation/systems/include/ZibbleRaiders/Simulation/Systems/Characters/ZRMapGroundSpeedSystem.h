#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Terrain drag and impassable ground.
class ZRMapGroundSpeedSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapGroundSpeedSystem() : Simkit::SystemPerFrame("ZRMapGroundSpeedSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
