#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ZRMapSystem : public Simkit::SystemPerFrame {
 public:
  ZRMapSystem() : Simkit::SystemPerFrame("ZRMapSystem") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
