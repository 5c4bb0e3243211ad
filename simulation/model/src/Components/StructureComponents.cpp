/*
 * Keeps parented entities in step with their parents, takes those links apart again, and adds a
 * despawn distance test, a switch for static colliders and a component type table. The link is
 * stored on both sides: Child holds its parent and a pose relative to it, Parent holds a list of
 * child entities. Poses flow down from a parent's transform through ApplyTransformToChildren to
 * ApplyParentTransform, while StayInWorldPosition goes the other way and derives the relative pose
 * from the two world transforms.
 */
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>

#include "Components/ComponentTypes.h"

#include <vector>

#include <physics/Physics3D.h>

namespace ZibbleRaiders::Simulation {

// ---- Structure ----

bool Despawner::IsInRange(const FPVector3& entityPosition, const FPVector3& spawnpointPosition) const {
  // Comparing squares needs no square root. The test is strict: with a DespawnRange of 5, a
  // distance of exactly 5 gives 25 < 25 and counts as out of range.
  return FPVector3::DistanceSquared(entityPosition, spawnpointPosition) < DespawnRange * DespawnRange;
}

void Child::ApplyParentTransform(Frame& frame, const Transform3D& parentTransform,
                                 Transform3D& childTransform) {
  LastUpdatedFrame = frame.Number();
  childTransform.Position = parentTransform.TransformPoint(LocalTransform.Position);
  childTransform.Rotation = parentTransform.Rotation * LocalTransform.Rotation;
}

// Inverse of ApplyParentTransform: applying the same parent transform afterwards puts the child
// back where it stands now, so it does not jump. If a component is missing, the stored pose stays
// as it was.
void Child::StayInWorldPosition(Frame& frame, EntityRef childEntity, EntityRef parentEntity) {
  Child* child = nullptr;
  Transform3D childTransform{};
  Transform3D parentTransform{};
  if (!frame.TryGetPointer<Child>(childEntity, child) ||
      !frame.TryGet<Transform3D>(childEntity, childTransform) ||
      !frame.TryGet<Transform3D>(parentEntity, parentTransform))
    return;
  child->LocalTransform.Position = parentTransform.InverseTransformPoint(childTransform.Position);
  // Forward and up together fix the rotation; forward alone would leave the roll open.
  child->LocalTransform.Rotation =
      FPQuaternion::LookRotation(parentTransform.InverseTransformDirection(childTransform.Forward()),
                                 parentTransform.InverseTransformDirection(childTransform.Up()));
}

namespace {
// Deeper than any authored hierarchy; a parenting cycle must not overflow the stack.
constexpr std::int32_t kMaxParentDepth = 64;

// Moves the direct children, then descends with one level less. A depthLeft of 0 still moves the
// direct children, so a start of 64 reaches at most 65 levels.
void ApplyToChildren(Frame& frame, Parent& parent, const Transform3D& parentTransform,
                     std::int32_t depthLeft) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(parent.ChildEntities, children)) return;
  for (std::int32_t i = 0; i < children.Count(); ++i) {
    const EntityRef childEntity = children[i];
    Child* child = nullptr;
    Transform3D* childTransform = nullptr;
    if (!frame.TryGetPointer<Child>(childEntity, child) ||
        !frame.TryGetPointer<Transform3D>(childEntity, childTransform))
      continue;
    // Must come before the descent, because the nested call takes the transform written here as
    // its parent transform.
    child->ApplyParentTransform(frame, parentTransform, *childTransform);
    Parent* nested = nullptr;
    if (depthLeft > 0 && frame.TryGetPointer<Parent>(childEntity, nested) && nested != &parent)
      ApplyToChildren(frame, *nested, *childTransform, depthLeft - 1);
  }
}
}  // namespace

void Parent::ApplyTransformToChildren(Frame& frame, const Transform3D& parentTransform, bool recursive) {
  ApplyToChildren(frame, *this, parentTransform, recursive ? kMaxParentDepth : 0);
}

void Parent::DestroyAllChildren(Frame& frame) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(ChildEntities, children)) return;
  for (const EntityRef childEntity : children) {
    Child* child = nullptr;
    if (frame.TryGetPointer<Child>(childEntity, child)) child->ParentEntity = EntityRef::None;
    frame.Destroy(childEntity);
  }
}

void Parent::RemoveAllChildren(Frame& frame) {
  FrameList<EntityRef> children;
  if (!frame.TryResolveList(ChildEntities, children)) return;
  // Copy first: removing a Child may edit this list through the parenting system.
  std::vector<EntityRef> copy(children.begin(), children.end());
  for (const EntityRef childEntity : copy) {
    Child* child = nullptr;
    if (!frame.TryGetPointer<Child>(childEntity, child)) continue;
    // Cleared before the component goes, so code reacting to the removal finds no parent in it.
    child->ParentEntity = EntityRef::None;
    frame.Remove<Child>(childEntity);
  }
}

void Parent::RemoveChildReference(Frame& frame, EntityRef childEntity, EntityRef parentEntity) {
  Parent* parent = nullptr;
  FrameList<EntityRef> children;
  if (!frame.TryGetPointer<Parent>(parentEntity, parent) ||
      !frame.TryResolveList(parent->ChildEntities, children))
    return;
  for (std::int32_t i = 0; i < children.Count(); ++i)
    if (children[i] == childEntity) {
      // Only the first match is removed; leaving the loop at once avoids going on with shifted
      // indices.
      children.RemoveAt(i);
      break;
    }
  // The Parent component goes with its last child, so the parent pointer must not be used after
  // this.
  if (children.Count() == 0) frame.Remove<Parent>(parentEntity);
}

void StaticColliderReference::SetEnabled(Frame& frame, bool enabled) const {
  const auto* physics = Simkit::Physics::PhysicsSystem3D::Find(frame);
  if (physics == nullptr || physics->StaticWorld() == nullptr) return;
  // An index that fits no collider of the current static world, such as -1, makes the call do
  // nothing.
  if (StaticColliderIndex < 0 || StaticColliderIndex >= physics->StaticWorld()->ColliderCount()) return;
  Simkit::Physics::SetStaticColliderEnabled(frame, StaticColliderIndex, enabled);
}

std::span<const ComponentType> StructureComponentTypes() {
  // The returned span refers to this array, hence static.
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(CharacterSpawnpoint),
      ZR_COMPONENT_TYPE(Child),
      ZR_COMPONENT_TYPE(ColliderEnabler),
      ZR_COMPONENT_TYPE(CustomView),
      ZR_COMPONENT_TYPE(Despawner),
      ZR_COMPONENT_TYPE(DestroyTimer),
      ZR_COMPONENT_TYPE(Enabled),
      ZR_COMPONENT_TYPE(EnabledExclusiveTag),
      ZR_COMPONENT_TYPE(EnablerController),
      ZR_COMPONENT_TYPE(OnActivate),
      ZR_COMPONENT_TYPE(OnDeath),
      ZR_COMPONENT_TYPE(OutOfBounds),
      ZR_COMPONENT_TYPE(Parent),
      ZR_COMPONENT_TYPE(SourceEntityPrototype),
      ZR_COMPONENT_TYPE(SpawnInterval),
      ZR_COMPONENT_TYPE(SpawnTimeStamp),
      ZR_COMPONENT_TYPE(SpawnWithCondition),
      ZR_COMPONENT_TYPE(Spawnpoint),
      ZR_COMPONENT_TYPE(StaticColliderReference),
      ZR_COMPONENT_TYPE(Tag),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
