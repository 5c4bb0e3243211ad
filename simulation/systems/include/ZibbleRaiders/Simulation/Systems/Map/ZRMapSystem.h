#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Spawns the map's entities, destroys what falls below the map and applies the damage of harmful
// ground.
class ZRMapSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapSystem() : Simkit::SystemPerFrame("ZRMapSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
