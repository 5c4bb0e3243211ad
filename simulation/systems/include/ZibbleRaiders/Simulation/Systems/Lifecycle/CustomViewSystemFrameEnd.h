#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Closes the frame of the custom-view timeline that the client's views follow.
class CustomViewSystemFrameEnd : public Simkit::SystemPerFrame {
 public:
  CustomViewSystemFrameEnd() : Simkit::SystemPerFrame("CustomViewSystem.FrameEnd") {}
  // Commits the frame's destroys, then closes its frame of the timeline; nothing to close in a
  // schedule without the custom-view system.
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
