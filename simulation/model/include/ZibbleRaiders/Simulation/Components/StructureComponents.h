/*
 * Ties entities into parent and child links, switches them on and off, and times when they appear
 * and go away. Each component names its fields once in an X-macro list of kind, type and name, and
 * ZR_COMPONENT_FIELDS turns that list into the members which methods such as ResetTimer use. The
 * kind separates values that change in play (State), values set in content (Authored), explicit
 * filler (Padding) and a link to the prototype (OwnPrototype). Parent and Child hold the two ends
 * of one link, and Spawnpoint and Despawner share the names of their despawn settings.
 */
#pragma once
// Components of entity structure and lifetime: parenting, enabling, tags, timers and views.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

namespace ZibbleRaiders::Simulation {

// ChildEntities is one end of the link and Child::ParentEntity is the other. Code that changes one
// end has to change the other as well, or the two entities disagree about who belongs to whom.
#define ZR_FIELDS_Parent(X) X(State, ListHandle<EntityRef>, ChildEntities)
struct Parent {
  ZR_COMPONENT_FIELDS(Parent);

  void ApplyTransformToChildren(Frame& frame, const Transform3D& parentTransform, bool recursive);
  void DestroyAllChildren(Frame& frame);
  void RemoveAllChildren(Frame& frame);
  // Removes the Parent component once its last child is gone.
  static void RemoveChildReference(Frame& frame, EntityRef childEntity, EntityRef parentEntity);
};

// The filler is a listed field instead of a gap left to the compiler, so a change to the order or
// type of the fields has to reconsider it.
#define ZR_FIELDS_Child(X)                 \
  X(State, std::int32_t, LastUpdatedFrame) \
  X(State, EntityRef, ParentEntity)        \
  X(Padding, std::int32_t, Padding)        \
  X(State, Transform3D, LocalTransform)
struct Child {
  ZR_COMPONENT_FIELDS(Child);

  // The parent's pose is read-only here, while childTransform is a mutable reference and so can
  // receive the result. The caller supplies both.
  void ApplyParentTransform(Frame& frame, const Transform3D& parentTransform, Transform3D& childTransform);
  static void StayInWorldPosition(Frame& frame, EntityRef childEntity, EntityRef parentEntity);
};

#define ZR_FIELDS_SourceEntityPrototype(X) X(State, AssetRef<EntityPrototype>, Prototype)
struct SourceEntityPrototype {
  ZR_COMPONENT_FIELDS(SourceEntityPrototype);
};

#define ZR_FIELDS_Tag(X) X(Authored, FixedText<6>, Name)
struct Tag {
  ZR_COMPONENT_FIELDS(Tag);
};

#define ZR_FIELDS_EnabledExclusiveTag(X) X(Authored, FixedText<8>, Tag)
struct EnabledExclusiveTag {
  ZR_COMPONENT_FIELDS(EnabledExclusiveTag);
};

// A stored frame number needs no update each tick: the age is the current frame minus this value,
// so frame 130 against a stored 100 gives 30 frames.
#define ZR_FIELDS_Enabled(X) X(State, std::int32_t, EnabledFrameNumber)
struct Enabled {
  ZR_COMPONENT_FIELDS(Enabled);
};

struct EnablerControllerAction {
  // The type is written with its namespace because the member has the same name. Unqualified, the
  // name would mean two different things inside the struct.
  Simulation::CapturePointState CapturePointState{};
  std::int32_t CapturePointIndex = 0;
  Bool32 Enable{};
};

#define ZR_FIELDS_EnablerController(X) X(Authored, ListHandle<EnablerControllerAction>, Actions)
struct EnablerController {
  ZR_COMPONENT_FIELDS(EnablerController);
};

// The only field is filler, so nothing but the component's presence on an entity can carry
// meaning. OutOfBounds is built the same way.
#define ZR_FIELDS_ColliderEnabler(X) X(Padding, std::int32_t, Reserved)
struct ColliderEnabler {
  ZR_COMPONENT_FIELDS(ColliderEnabler);
};

#define ZR_FIELDS_StaticColliderReference(X) X(Authored, std::int32_t, StaticColliderIndex)
struct StaticColliderReference {
  ZR_COMPONENT_FIELDS(StaticColliderReference);

  // Const because the stored index stays as it is; any effect goes through the frame.
  void SetEnabled(Frame& frame, bool enabled) const;
};

#define ZR_FIELDS_CustomView(X)     \
  X(State, std::int32_t, ViewId)    \
  X(Padding, std::int32_t, Padding) \
  X(State, AssetRef<Simulation::EntityPrototype>, EntityPrototype)
struct CustomView {
  ZR_COMPONENT_FIELDS(CustomView);
};

// Timer is the only duration kept. Code that counts it down in place loses the authored starting
// value.
#define ZR_FIELDS_DestroyTimer(X)             \
  X(Authored, EntityDestroyType, DestroyType) \
  X(Padding, std::int32_t, Padding)           \
  X(Authored, FP, Timer)
struct DestroyTimer {
  ZR_COMPONENT_FIELDS(DestroyTimer);
};

// DespawnDelay and DespawnRange are State here but Authored in Spawnpoint, so in this component
// they are filled in during play.
#define ZR_FIELDS_Despawner(X) \
  X(State, EntityRef, Origin)  \
  X(State, FP, DespawnDelay)   \
  X(State, FP, DespawnRange)   \
  X(State, FP, DespawnTimer)
struct Despawner {
  ZR_COMPONENT_FIELDS(Despawner);

  // Const, so testing the range leaves DespawnTimer alone; a caller that wants the timer restarted
  // calls ResetTimer itself.
  bool IsInRange(const FPVector3& entityPosition, const FPVector3& spawnpointPosition) const;
  // Clears the timer alone; the origin, delay and range stay, so the same despawner can go on
  // being used.
  void ResetTimer() { DespawnTimer = FP{}; }
};

#define ZR_FIELDS_OnActivate(X) \
  X(State, FP, ActivateTimer)   \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct OnActivate {
  ZR_COMPONENT_FIELDS(OnActivate);
};

#define ZR_FIELDS_OnDeath(X) X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct OnDeath {
  ZR_COMPONENT_FIELDS(OnDeath);
};

#define ZR_FIELDS_SpawnTimeStamp(X) X(State, std::int32_t, SpawnFrameNumber)
struct SpawnTimeStamp {
  ZR_COMPONENT_FIELDS(SpawnTimeStamp);
};

#define ZR_FIELDS_OutOfBounds(X) X(Padding, std::int32_t, Reserved)
struct OutOfBounds {
  ZR_COMPONENT_FIELDS(OutOfBounds);
};

// SpawnedEntity is a single reference, so a spawnpoint can follow one spawned entity at a time.
// TotalSpawnedCount is kept apart from it and does not depend on that entity still existing.
#define ZR_FIELDS_Spawnpoint(X)                     \
  X(State, std::int32_t, TotalSpawnedCount)         \
  X(Authored, Bool32, YieldOnDisable)               \
  X(Authored, AssetRef<EntityPrototype>, Prototype) \
  X(State, EntityRef, SpawnedEntity)                \
  X(Authored, EntityRef, YieldTargetEntity)         \
  X(Authored, FP, DespawnDelay)                     \
  X(Authored, FP, DespawnRange)                     \
  X(Authored, FP, SpawnDelay)                       \
  X(Authored, FP, SpawnDelayIncreasePerSpawn)       \
  X(State, FP, SpawnTimer)
struct Spawnpoint {
  ZR_COMPONENT_FIELDS(Spawnpoint);
};

#define ZR_FIELDS_CharacterSpawnpoint(X) X(State, std::int32_t, LastSpawnedFrame)
struct CharacterSpawnpoint {
  ZR_COMPONENT_FIELDS(CharacterSpawnpoint);
};

#define ZR_FIELDS_SpawnInterval(X) \
  X(State, FP, SpawnTimer)         \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct SpawnInterval {
  ZR_COMPONENT_FIELDS(SpawnInterval);
};

#define ZR_FIELDS_SpawnWithCondition(X) \
  X(State, EntityRef, SpawnedEntity)    \
  X(State, FP, SpawnTimer)              \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct SpawnWithCondition {
  ZR_COMPONENT_FIELDS(SpawnWithCondition);
};

}  // namespace ZibbleRaiders::Simulation
