/*
 * Links entities into parent and child trees and makes the children's world transforms follow
 * their parents. ParentEntity writes both sides of a link, and the removal handlers undo the other
 * side. Each frame Update brings the ancestors of a child up to date before the child itself,
 * whatever order the filter visits them in.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>

#include <string>

namespace ZibbleRaiders::Simulation {

Child* EntityParentingSystem::ParentEntity(Frame& frame, EntityRef childEntity, EntityRef parentEntity,
                                           bool worldPositionStays) {
  if (!frame.Has<Child>(childEntity)) {
    Child child{};
    child.LocalTransform = Transform3D{FPVector3::Zero, FPQuaternion::Identity};
    frame.Add<Child>(childEntity, child);
  }
  const EntityRef previous = frame.Get<Child>(childEntity).ParentEntity;
  // A child that already had a parent leaves the old list first, so that it is never listed under
  // two parents.
  if (frame.Has<Parent>(previous)) Parent::RemoveChildReference(frame, childEntity, previous);
  frame.GetPointer<Child>(childEntity)->ParentEntity = parentEntity;
  if (!frame.Has<Parent>(parentEntity)) frame.Add<Parent>(parentEntity);
  Parent* parent = frame.GetPointer<Parent>(parentEntity);
  if (!parent->ChildEntities.IsValid()) parent->ChildEntities = frame.AllocateList<EntityRef>();
  FrameList<EntityRef> children = frame.ResolveList(parent->ChildEntities);
  // Catches parenting the same child twice; a second entry would make walks over the list visit it
  // twice.
  if (children.Contains(childEntity))
    throw AssertionError("ChildEntities collection of " + parentEntity.ToString() + " already contains " +
                         childEntity.ToString() + "!");
  children.Add(childEntity);
  // Needs the new link in place.
  if (worldPositionStays) Child::StayInWorldPosition(frame, childEntity, parentEntity);
  return frame.GetPointer<Child>(childEntity);
}

void EntityParentingSystem::UnparentEntity(Frame& frame, EntityRef childEntity) {
  // Removing the component is enough, because OnRemoved takes the child out of its parent's list.
  frame.Remove<Child>(childEntity);
}

void EntityParentingSystem::CollectHierarchy(Frame& frame, EntityRef parentEntity,
                                             UnsafeList<EntityRef>& entities) {
  // Depth first, each parent listed before its children. An entity without children yields just
  // itself.
  entities.Add(parentEntity);
  Parent parent{};
  FrameList<EntityRef> children;
  if (!frame.TryGet<Parent>(parentEntity, parent) || !frame.TryResolveList(parent.ChildEntities, children))
    return;
  for (std::int32_t i = 0; i < children.Count(); ++i) CollectHierarchy(frame, children[i], entities);
}

void EntityParentingSystem::Update(Frame& frame) {
  const std::int32_t now = frame.Number();
  // One buffer serves every child in turn; its size is the limit on stale ancestors above a child.
  EntityRef storage[MaxStaleAncestors];
  UnsafeList<EntityRef> stack(storage, MaxStaleAncestors);
  // Only transforms and update marks change here: a block of 64 at a time.
  frame.Filter<Transform3D, Child>().ForEachInBlocks([&](EntityRef entity, Transform3D&, const Child& child) {
    // Already brought up to date this frame, as the ancestor of a child visited earlier.
    if (child.LastUpdatedFrame == now) return;
    // From the nearest parent up to the first ancestor that is a root or already up to date.
    stack.Clear();
    stack.Push(child.ParentEntity);
    for (;;) {
      // Example: a hand on an arm on a body, hand visited first. The stack receives arm, then
      // body, and stops because the body has no Child. Popping applies body to arm, then arm to
      // hand.
      const Child* above = frame.Find<Child>(stack.Peek());
      if (above == nullptr || above->LastUpdatedFrame == now) break;
      stack.Push(above->ParentEntity);
    }
    // Downwards again, each ancestor applied to the one below it, the last to this child.
    while (!stack.IsEmpty()) {
      const EntityRef ancestor = stack.Pop();
      const Transform3D* world = frame.Find<Transform3D>(ancestor);
      const EntityRef below = stack.IsEmpty() ? entity : stack.Peek();
      Child* belowChild = frame.Find<Child>(below);
      Transform3D* belowTransform = frame.Find<Transform3D>(below);
      // A missing transform breaks only this link; the rest of the chain below is still applied.
      if (world == nullptr || belowChild == nullptr || belowTransform == nullptr) continue;
      belowChild->ApplyParentTransform(frame, *world, *belowTransform);
    }
  });
}

void EntityParentingSystem::OnAdded(Frame& frame, EntityRef /*entity*/, Parent* component) {
  if (!component->ChildEntities.IsValid()) component->ChildEntities = frame.AllocateList<EntityRef>();
}

void EntityParentingSystem::OnRemoved(Frame& frame, EntityRef entity, Parent* component) {
  // Destroying a parent destroys its children, while merely losing the Parent component releases
  // them.
  if (frame.IsDestroyPending(entity) || !frame.Exists(entity))
    component->DestroyAllChildren(frame);
  else
    component->RemoveAllChildren(frame);
  // Freed last, because the calls above still need the list.
  if (component->ChildEntities.IsValid()) frame.FreeList(component->ChildEntities);
}

void EntityParentingSystem::OnRemoved(Frame& frame, EntityRef entity, Child* component) {
  // The parent may have lost its Parent component already, and then there is no list to update.
  if (frame.Has<Parent>(component->ParentEntity))
    Parent::RemoveChildReference(frame, entity, component->ParentEntity);
}

}  // namespace ZibbleRaiders::Simulation
