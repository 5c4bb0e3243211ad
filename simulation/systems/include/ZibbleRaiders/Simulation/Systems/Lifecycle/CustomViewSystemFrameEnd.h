#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class CustomViewSystemFrameEnd : public Simkit::SystemPerFrame {
 public:
  CustomViewSystemFrameEnd() : Simkit::SystemPerFrame("CustomViewSystem.FrameEnd") {}
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
