#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>

#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>

namespace ZibbleRaiders::Simulation {

void CustomViewSystemFrameEnd::Update(Frame& frame) {
  auto* views = frame.Context().Schedule->FindSystem<CustomViewSystem>();
  if (views == nullptr) return;
  // The frame's destroys are committed here, the last thing the frame does, so that the views of
  // entities destroyed in it are part of it.
  frame.CommitDestroys();
  views->OnFrameEnd(frame);
}

}  // namespace ZibbleRaiders::Simulation
