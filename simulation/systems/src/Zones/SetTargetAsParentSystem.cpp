#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetAsParentSystem.h>

#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>

namespace ZibbleRaiders::Simulation {

// Acts once: a target that already vanished leaves the entity unparented for good.
void SetTargetAsParentSystem::Update(Frame& frame, EntityRef entity, SetTargetAsParent* /*component*/) {
  TargetReference reference{};
  if (!frame.TryGet<TargetReference>(entity, reference)) return;
  if (frame.Exists(reference.TargetEntity) && reference.TargetEntity != entity)
    EntityParentingSystem::ParentEntity(frame, entity, reference.TargetEntity, true);
  frame.Remove<SetTargetAsParent>(entity);
}

}  // namespace ZibbleRaiders::Simulation
