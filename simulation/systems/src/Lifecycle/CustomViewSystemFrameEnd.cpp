#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>

#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>

namespace ZibbleRaiders::Simulation {

void CustomViewSystemFrameEnd::Update(Frame& frame) {
  if (auto* views = frame.Context().Schedule->FindSystem<CustomViewSystem>()) views->OnFrameEnd(frame);
}

}  // namespace ZibbleRaiders::Simulation
