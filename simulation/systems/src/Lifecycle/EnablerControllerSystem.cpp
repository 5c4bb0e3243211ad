#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EnablerControllerSystem.h>

namespace ZibbleRaiders::Simulation {

void EnablerControllerSystem::CapturePointStateChanged(Frame& /*frame*/, EntityRef /*entity*/,
                                                       CapturePointState /*nextState*/) {}

void EnablerControllerSystem::EnabledStateChanged(Frame& /*frame*/, EntityRef /*entity*/,
                                                  bool /*isEnabled*/) {}

void EnablerControllerSystem::ResetMap(Frame& /*frame*/) {}

void EnablerControllerSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, EnablerController* component) {
  if (component->Actions.IsValid()) frame.FreeList(component->Actions);
}

void EnablerControllerSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/,
                                      EnablerController* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
