/*
 * Defines and registers the structure prototypes from one list, and builds the children of a
 * parent entity. Making a parent creates each child, places it relative to the parent and links it
 * back, so a child that is itself a parent brings its own children along.
 */
#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>

#include "Prototypes/Materialization.h"

#include <physics/Physics3D.h>

namespace ZibbleRaiders::Simulation {

#define ZR_STRUCTURE_PROTOTYPES(X) \
  X(CharacterSpawnpoint)           \
  X(ColliderEnabler)               \
  X(CustomView)                    \
  X(DestroyTimer)                  \
  X(Enabled)                       \
  X(EnabledExclusiveTag)           \
  X(EnablerController)             \
  X(OnActivate)                    \
  X(OnDeath)                       \
  X(OutOfBounds)                   \
  X(Parent)                        \
  X(SpawnInterval)                 \
  X(SpawnWithCondition)            \
  X(Spawnpoint)                    \
  X(StaticColliderReference)       \
  X(Tag)

ZR_STRUCTURE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void ParentPrototype::Initialize(Frame& frame, Parent& c, const MaterializationContext& context) const {
  c.ChildEntities = frame.AllocateList<EntityRef>(static_cast<std::uint32_t>(ChildEntityDefs.size()));
  Transform3D parent{};
  // The parent's transform must already be set at this point, or the children are not placed
  // relative to it.
  frame.TryGet<Transform3D>(context.Entity, parent);
  for (const ChildEntityDefPrototype& def : ChildEntityDefs) {
    const EntityRef child = frame.Create(def.EntityPrototype);
    // Creating a child can allocate further frame lists, as a nested parent does, so the list is
    // resolved again on each pass and not held across Create.
    frame.ResolveList(c.ChildEntities).Add(child);
    const Transform3D local = Transform3D::Create(def.LocalPosition, FPQuaternion::Euler(def.LocalRotation));
    Transform3D* world = nullptr;
    if (frame.TryGetPointer<Transform3D>(child, world)) {
      // With an unrotated parent at (10, 0, 0), a local position of (0, 2, 0) lands at (10, 2, 0).
      world->Position = parent.TransformPoint(local.Position);
      world->Rotation = parent.Rotation * local.Rotation;
    }
    Child link{};
    link.ParentEntity = context.Entity;
    link.LocalTransform = local;
    frame.Set<Child>(child, link);
    Simkit::Physics::PhysicsBody3D* body = nullptr;
    // A kinematic body is not moved by forces or gravity, which would otherwise pull the child
    // away from its parent.
    if (frame.TryGetPointer<Simkit::Physics::PhysicsBody3D>(child, body)) body->SetKinematic(true);
  }
}

void RegisterStructurePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_STRUCTURE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
