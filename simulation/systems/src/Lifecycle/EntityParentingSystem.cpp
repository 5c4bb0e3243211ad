#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>

#include <string>

namespace ZibbleRaiders::Simulation {

void EntityParentingSystem::Update(Frame& /*frame*/) {}

void EntityParentingSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, Parent* component) {
  if (component->ChildEntities.IsValid()) frame.FreeList(component->ChildEntities);
}

void EntityParentingSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Parent* /*component*/) {}

void EntityParentingSystem::OnRemoved(Frame& /*frame*/, EntityRef /*entity*/, Child* /*component*/) {}

Child* EntityParentingSystem::ParentEntity(Frame& frame, EntityRef childEntity, EntityRef parentEntity,
                                           bool worldPositionStays) {
  if (!frame.Has<Child>(childEntity)) {
    Child child{};
    child.LocalTransform = Transform3D{FPVector3::Zero, FPQuaternion::Identity};
    frame.Add<Child>(childEntity, child);
  }
  const EntityRef previous = frame.Get<Child>(childEntity).ParentEntity;
  if (frame.Has<Parent>(previous)) Parent::RemoveChildReference(frame, childEntity, previous);
  frame.GetPointer<Child>(childEntity)->ParentEntity = parentEntity;
  if (!frame.Has<Parent>(parentEntity)) frame.Add<Parent>(parentEntity);
  Parent* parent = frame.GetPointer<Parent>(parentEntity);
  if (!parent->ChildEntities.IsValid()) parent->ChildEntities = frame.AllocateList<EntityRef>();
  FrameList<EntityRef> children = frame.ResolveList(parent->ChildEntities);
  if (children.Contains(childEntity))
    throw AssertionError("ChildEntities collection of " + parentEntity.ToString() + " already contains " +
                         childEntity.ToString() + "!");
  children.Add(childEntity);
  if (worldPositionStays) Child::StayInWorldPosition(frame, childEntity, parentEntity);
  return frame.GetPointer<Child>(childEntity);
}

}  // namespace ZibbleRaiders::Simulation
