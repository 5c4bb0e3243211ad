#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Removes entities handed out by a spawn point that stay away from their origin for too long.
class DespawnSystem : public Simkit::SystemPerFrame {
 public:
  DespawnSystem() : Simkit::SystemPerFrame("DespawnSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
