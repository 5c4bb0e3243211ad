#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>

namespace ZibbleRaiders::Simulation {

void CapturePointSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, CapturePoint* /*component*/) {}

void CapturePointSystem::ResetMap(Frame& /*frame*/) {}

void CapturePointSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, CapturePoint* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
