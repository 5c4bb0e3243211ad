#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>

namespace ZibbleRaiders::Simulation {

void EntityParentingSystem::Update(Frame& /*frame*/) {}

void EntityParentingSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Parent* component) {
  if (component->ChildEntities.IsValid()) frame.FreeList(component->ChildEntities);
}

void EntityParentingSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Parent* /*component*/) {}

void EntityParentingSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Child* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
