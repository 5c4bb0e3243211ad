#pragma once
// Records authored inside component prototypes, and the settings records systems read from them.

#include <vector>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// What an aimed item may pick as its target.
struct AimSettings {
  TargetTypes AimTargets{};
  Simulation::TargetTypeFilter TargetTypeFilter{};
  TargetingFlags RequiredFlags{};
  TargetingFlags AnyFlags{};
  TargetingFlags SkipFlags{};
  FP PreservedSizeIncrement{};
  FP AimRange{};
  FP VelocityPredictionFactor{};
  bool TargetInvulnerableEntities = false;
  bool DisableAimVectorLerp = false;
};

// Read only by the client's aiming display.
struct AimingViewConfig {
  bool ShowTrajectoryLine = false;
  bool ShowTrajectoryLineBeforeAimPrepared = false;
  bool ShowTrajectoryLineOnlyWithTarget = false;
  bool AlwaysUpdateTrajectory = false;
  bool HideCrosshair = false;
  bool ShowHealingIndicators = false;
};

// One entity an entity event spawns.
struct SpawnAction {
  AssetRef<Simkit::EntityPrototype> EntityPrototype{};
  // The spawned entity belongs to the event's source player and team.
  bool SourceIsOwner = false;
  // In the spawning entity's space.
  FPVector3 Offset{};
  // World space.
  FPVector3 Velocity{};
  // Largest extra speed in a random direction.
  FP VelocityRandom{};
  // Per-axis bound of a random angular velocity.
  FPVector3 AngularVelocityRandom{};
};

// What an entity does on its death or activation.
struct EntityEventActions {
  std::vector<SpawnAction> Spawn;
  // Destroys the entity itself after spawning.
  bool Destroy = false;
};

// A map entity by its 1-based number in the map's entity list (0: none).
struct MapEntityRef {
  std::int32_t MapEntity = 0;
};

struct MapEventTrigger {
  // Component type ids (any of them qualifies an entity); empty: every entity.
  std::vector<std::int32_t> ComponentFilter;
  MapEventTriggerType Type{};
  MapEntityRef TargetEntity{};
  // The result the trigger must give.
  bool True = true;
  bool TeamFilter = false;
  std::int32_t Team = 0;
  CharacterState CharacterStates{};
};

struct MapEventAction {
  // Component type ids removed from every target.
  std::vector<std::int32_t> RemoveComponents;
  MapEventActionType Type{};
  std::vector<MapEntityRef> TargetEntities;
  bool Enable = false;
};

struct ChildEntityDefPrototype {
  FPVector3 LocalPosition{};
  FPVector3 LocalRotation{};
  AssetRef<Simkit::EntityPrototype> EntityPrototype{};
};

struct DamageModifierPrototype {
  std::int32_t Amount = 0;
  FP Multiplier{};
  // Source is not authored and stays none.
  void Materialize(Frame& frame, DamageModifier& value, const MaterializationContext& context) const;
};

struct EnablerControllerActionPrototype {
  std::int32_t CapturePointIndex = 0;
  Simulation::CapturePointState CapturePointState{};
  bool Enable = false;
  void Materialize(Frame& frame, EnablerControllerAction& value, const MaterializationContext& context) const;
};

struct ShootDataPrototype {
  FPVector3 OriginPointLocal{};
  std::int32_t OriginPointIndex = 0;
  FPVector3 ShotDirection{};
  void Materialize(Frame& frame, ShootData& value, const MaterializationContext& context) const;
};

// Takes the first shots up to the record's capacity.
struct ShootArrayDataPrototype {
  std::int32_t ShotCount = 0;
  std::vector<ShootDataPrototype> ShootData;
  void Materialize(Frame& frame, ShootArrayData& value, const MaterializationContext& context) const;
};

// Takes the first counters up to one per score kind.
struct ScoreDataPrototype {
  std::vector<std::int32_t> ScoreCounts;
  void Materialize(Frame& frame, ScoreData& value, const MaterializationContext& context) const;
};

// Map-entity fields below are indexes into the map's entity list; an unknown index gives none.

struct DamageInfoPrototype {
  std::int32_t Amount = 0;
  std::int32_t RawAmount = 0;
  Simulation::DamageType DamageType{};
  std::int32_t TargetEntity = -1;
  std::int32_t SourceEntity = -1;
  std::int32_t SourceTeamId = 0;
  std::int32_t SourcePlayer = -1;
  FPVector3 SourceDirection{};
  std::uint64_t SourceAssetId = 0;
  bool IgnoreDamageReduction = false;
  void Materialize(Frame& frame, DamageInfo& value, const MaterializationContext& context) const;
};

struct DamageZoneEntityInfoPrototype {
  std::int32_t Entity = -1;
  FP StartTime{};
  void Materialize(Frame& frame, DamageZoneEntityInfo& value, const MaterializationContext& context) const;
};

struct GroundCollisionPrototype {
  std::int32_t GroundEntity = -1;
  FPVector3 GroundLocalPosition{};
  FPVector3 GroundCheckOffset{};
  std::int32_t LastGroundedFrameNumber = 0;
  void Materialize(Frame& frame, GroundCollision& value, const MaterializationContext& context) const;
};

struct HoverThrusterPrototype {
  FPVector3 Position{};
  FP Distance{};
  FP ForceMultiplier{};
  void Materialize(Frame& frame, HoverThruster& value, const MaterializationContext& context) const;
};

// Authored buttons are down from the frame the record is made in.
struct InputPrototype {
  bool Jump = false;
  bool Kick = false;
  bool Shoot = false;
  bool Utility = false;
  bool Cancel = false;
  std::int8_t MoveX = 0;
  std::int8_t MoveY = 0;
  std::uint16_t RotX = 0;
  std::uint16_t AimTargetId = 0;
  void Materialize(Frame& frame, Input& value, const MaterializationContext& context) const;
};

struct ProjectileCollisionPrototype {
  Simulation::CollisionType CollisionType{};
  std::int32_t Entity = -1;
  std::int32_t StaticColliderIndex = 0;
  FPVector3 Position{};
  FPVector3 TrajectoryPosition{};
  FPVector3 NormalVector{};
  void Materialize(Frame& frame, ProjectileCollision& value, const MaterializationContext& context) const;
};

struct SpawnEntityParamsPrototype {
  bool InheritVelocity = false;
  FPVector3 VelocityMin{};
  FPVector3 VelocityMax{};
  FPVector3 OffsetMin{};
  FPVector3 OffsetMax{};
  void Materialize(Frame& frame, SpawnEntityParams& value, const MaterializationContext& context) const;
};

struct StatusEffectInfoPrototype {
  StatusEffectType Type{};
  AssetRef<StatusEffectConfig> Config{};
  std::int32_t SourceEntity = -1;
  std::int32_t SourcePlayer = -1;
  std::int32_t SourceTeamId = 0;
  FP DurationTimer{};
  void Materialize(Frame& frame, StatusEffectInfo& value, const MaterializationContext& context) const;
};

}  // namespace ZibbleRaiders::Simulation
