#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class DespawnSystem : public Simkit::SystemPerFrame {
 public:
  DespawnSystem() : Simkit::SystemPerFrame("DespawnSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
