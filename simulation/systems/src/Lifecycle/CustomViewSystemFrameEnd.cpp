#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>

namespace ZibbleRaiders::Simulation {

void CustomViewSystemFrameEnd::Update(Frame& /*frame*/) {}

}  // namespace ZibbleRaiders::Simulation
