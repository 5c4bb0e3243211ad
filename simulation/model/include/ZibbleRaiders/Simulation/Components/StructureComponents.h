#pragma once
// Components of entity structure and lifetime: parenting, enabling, tags, timers and views.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

namespace ZibbleRaiders::Simulation {

struct Parent {
  ListHandle<EntityRef> ChildEntities{};

  void ApplyTransformToChildren(Frame& frame, const Transform3D& parentTransform, bool recursive);
  void DestroyAllChildren(Frame& frame);
  void RemoveAllChildren(Frame& frame);
  // Removes the Parent component once its last child is gone.
  static void RemoveChildReference(Frame& frame, EntityRef childEntity, EntityRef parentEntity);
};

struct Child {
  std::int32_t LastUpdatedFrame = 0;
  EntityRef ParentEntity{};
  std::int32_t Padding = 0;
  Transform3D LocalTransform{};

  void ApplyParentTransform(Frame& frame, const Transform3D& parentTransform, Transform3D& childTransform);
  static void StayInWorldPosition(Frame& frame, EntityRef childEntity, EntityRef parentEntity);
};

struct SourceEntityPrototype {
  AssetRef<EntityPrototype> Prototype{};
};

struct Tag {
  FixedText<6> Name{};
};

struct EnabledExclusiveTag {
  FixedText<8> Tag{};
};

struct Enabled {
  std::int32_t EnabledFrameNumber = 0;
};

struct EnablerControllerAction {
  Simulation::CapturePointState CapturePointState{};
  std::int32_t CapturePointIndex = 0;
  Bool32 Enable{};
};

struct EnablerController {
  ListHandle<EnablerControllerAction> Actions{};
};

struct ColliderEnabler {
  std::int32_t Reserved = 0;
};

struct StaticColliderReference {
  std::int32_t StaticColliderIndex = 0;

  void SetEnabled(Frame& frame, bool enabled) const;
};

struct CustomView {
  std::int32_t ViewId = 0;
  std::int32_t Padding = 0;
  AssetRef<Simulation::EntityPrototype> EntityPrototype{};
};

struct DestroyTimer {
  EntityDestroyType DestroyType{};
  std::int32_t Padding = 0;
  FP Timer{};
};

struct Despawner {
  EntityRef Origin{};
  FP DespawnDelay{};
  FP DespawnRange{};
  FP DespawnTimer{};

  bool IsInRange(const FPVector3& entityPosition, const FPVector3& spawnpointPosition) const;
  void ResetTimer() { DespawnTimer = FP{}; }
};

struct OnActivate {
  FP ActivateTimer{};
  ComponentPrototypeRef Prototype{};
};

struct OnDeath {
  ComponentPrototypeRef Prototype{};
};

struct SpawnTimeStamp {
  std::int32_t SpawnFrameNumber = 0;
};

struct OutOfBounds {
  std::int32_t Reserved = 0;
};

struct Spawnpoint {
  std::int32_t TotalSpawnedCount = 0;
  Bool32 YieldOnDisable{};
  AssetRef<EntityPrototype> Prototype{};
  EntityRef SpawnedEntity{};
  EntityRef YieldTargetEntity{};
  FP DespawnDelay{};
  FP DespawnRange{};
  FP SpawnDelay{};
  FP SpawnDelayIncreasePerSpawn{};
  FP SpawnTimer{};
};

struct CharacterSpawnpoint {
  std::int32_t LastSpawnedFrame = 0;
};

struct SpawnInterval {
  FP SpawnTimer{};
  ComponentPrototypeRef Prototype{};
};

struct SpawnWithCondition {
  EntityRef SpawnedEntity{};
  FP SpawnTimer{};
  ComponentPrototypeRef Prototype{};
};

}  // namespace ZibbleRaiders::Simulation
