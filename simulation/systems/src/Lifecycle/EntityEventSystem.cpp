/*
 * Runs the spawn and destroy actions that entities carry for their death or activation. EntityDied
 * acts at once, while Activate may start a timer that Update counts down; both ways end in
 * ExecuteActions. That draws the random velocities and calls SpawnEntity, which passes team,
 * ownership, target, pose and motion from the spawner to the new entity.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Utils/ExtensionMethods.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;

EntityRef EntityEventSystem::SpawnEntity(Frame& frame, AssetRef<EntityPrototype> prototype,
                                         EntityRef spawnerEntity, EntityRef ownerPlayer,
                                         EntityRef targetEntity, std::optional<std::int32_t> teamId,
                                         std::optional<FPVector3> offset, FPVector3 velocity,
                                         FPVector3 localAngularVelocity, std::uint64_t assetGuid,
                                         std::optional<FPVector3> worldPosition,
                                         std::optional<FPQuaternion> worldRotation) {
  // A spawn needs a team; one that has none is dropped rather than failing the tick.
  std::int32_t team = 0;
  if (teamId.has_value())
    team = *teamId;
  else if (!TryGetTeamId(frame, spawnerEntity, team))
    return EntityRef::None;
  // Both refusals come before the entity is created, so a failed spawn leaves nothing behind.
  if (frame.FindAsset(prototype) == nullptr) return EntityRef::None;

  const EntityRef entity = CreateWithSourcePrototype(frame, prototype);
  DescendOwnership(frame, entity, spawnerEntity, ownerPlayer);
  TargetReference spawnerTarget{};
  // An existing explicit target wins over the spawner's own. With neither, no target is written
  // here.
  if (frame.Exists(targetEntity))
    frame.Set<TargetReference>(entity, TargetReference{targetEntity});
  else if (frame.TryGet<TargetReference>(spawnerEntity, spawnerTarget))
    frame.Set<TargetReference>(entity, spawnerTarget);
  frame.Set<Team>(entity, Team{team});

  FPVector3 position{};
  FPQuaternion rotation = FPQuaternion::Identity;
  Transform3D spawner{};
  if (frame.TryGet<Transform3D>(spawnerEntity, spawner)) {
    // The offset is in the spawner's local space. A spawner without a transform leaves the
    // position at the origin, with no rotation.
    position = spawner.TransformPoint(offset.value_or(FPVector3::Zero));
    rotation = spawner.Rotation;
  }
  // A world position replaces the spawner's position together with the offset, and a world
  // rotation replaces only the rotation.
  if (worldPosition) position = *worldPosition;
  if (worldRotation) rotation = *worldRotation;
  const Transform3D pose{position, rotation};
  // The pose is written only if the prototype has a transform, but it still orients the angular
  // velocity below.
  if (frame.Has<Transform3D>(entity)) frame.Set<Transform3D>(entity, pose);

  PhysicsBody3D spawnerBody{};
  const bool spawnerHasBody = frame.TryGet<PhysicsBody3D>(spawnerEntity, spawnerBody);
  // The new entity inherits the spawner's motion: a spawner moving at 5 along an axis and a spawn
  // velocity of 10 along it give 15.
  if (spawnerHasBody) velocity += spawnerBody.Velocity;
  PhysicsBody3D* body = nullptr;
  if (frame.TryGetPointer(entity, body)) {
    body->Velocity = velocity;
    // Turns the local spin into world axes, using the new entity's right, up and forward, then
    // adds the spawner's spin, which is already in world axes.
    body->AngularVelocity = pose.Right() * localAngularVelocity.X + pose.Up() * localAngularVelocity.Y +
                            pose.Forward() * localAngularVelocity.Z +
                            (spawnerHasBody ? spawnerBody.AngularVelocity : FPVector3::Zero);
  }
  Projectile* projectile = nullptr;
  // A projectile gets the same summed velocity, whether or not it also has a physics body.
  if (frame.TryGetPointer(entity, projectile)) projectile->Velocity = velocity;
  if (assetGuid != 0) frame.Set<DamageAssetReference>(entity, DamageAssetReference{assetGuid});
  // Raised last, so that listeners see the entity with its team, pose and velocity set.
  frame.Signal(&ISignalEntityCreated::EntityCreated, entity);
  return entity;
}

void EntityEventSystem::ExecuteActions(Frame& frame, const EntityEventActions& actions,
                                       const EntityEventParams& eventParams) {
  // The session belongs to the frame. Changing the number or order of the draws below changes the
  // random results that follow.
  RNGSession& rng = frame.RNG();
  for (const SpawnAction& spawn : actions.Spawn) {
    FPVector3 velocity = spawn.Velocity;
    if (spawn.VelocityRandom > FP::Zero) {
      const FPVector3 direction = ExtensionMethods::OnUnitSphere(rng);
      // A VelocityRandom of 4 adds a vector between 0 and 4 long in a random direction.
      velocity += direction * rng.NextInclusive(FP::Zero, spawn.VelocityRandom);
    }
    const FPVector3 bound = spawn.AngularVelocityRandom;
    FPVector3 angular{};
    angular.X = rng.NextInclusive(-bound.X, bound.X);
    angular.Y = rng.NextInclusive(-bound.Y, bound.Y);
    angular.Z = rng.NextInclusive(-bound.Z, bound.Z);
    const EntityRef ownerPlayer = spawn.SourceIsOwner ? eventParams.SourcePlayer : EntityRef::None;
    // An empty team makes SpawnEntity take the team of the entity that triggered the actions, and
    // drop the spawn if it has none.
    const std::optional<std::int32_t> team =
        spawn.SourceIsOwner ? std::optional<std::int32_t>(eventParams.SourceTeamId) : std::nullopt;
    SpawnEntity(frame, spawn.EntityPrototype, eventParams.TargetEntity, ownerPlayer, EntityRef::None, team,
                spawn.Offset, velocity, angular, eventParams.SourceAssetId);
  }
  // Comes after the spawns because they read this entity's team, pose and velocity.
  if (actions.Destroy) frame.Destroy(eventParams.TargetEntity);
}

void EntityEventSystem::EntityDied(Frame& frame, DamageInfo& damageInfo) {
  OnDeath onDeath{};
  if (!frame.TryGet<OnDeath>(damageInfo.TargetEntity, onDeath)) return;
  const auto& prototype = GetComponentPrototype<OnDeathPrototype>(frame, onDeath.Prototype);
  ExecuteActions(frame, prototype.Actions,
                 EntityEventParams{damageInfo.TargetEntity, damageInfo.SourcePlayer, damageInfo.SourceAssetId,
                                   damageInfo.SourceTeamId});
}

void EntityEventSystem::Activate(Frame& frame, EntityRef entity) {
  OnActivate* onActivate = nullptr;
  // A countdown in progress is left alone, so activating again neither restarts nor shortens it.
  if (!frame.TryGetPointer(entity, onActivate) || onActivate->ActivateTimer > FP::Zero) return;
  const auto& prototype = GetComponentPrototype<OnActivatePrototype>(frame, onActivate->Prototype);
  if (prototype.ActivationTime > FP::Zero)
    onActivate->ActivateTimer = prototype.ActivationTime;
  else
    ExecuteOnActivate(frame, entity, *onActivate);
}

void EntityEventSystem::ExecuteOnActivate(Frame& frame, EntityRef entity, const OnActivate& onActivate) {
  const auto& prototype = GetComponentPrototype<OnActivatePrototype>(frame, onActivate.Prototype);
  // An activation has no source: no player, asset 0 and team 0. Asset 0 also means that spawned
  // entities get no DamageAssetReference.
  ExecuteActions(frame, prototype.Actions, EntityEventParams{entity, EntityRef::None, 0, 0});
}

void EntityEventSystem::Update(Frame& frame) {
  for (auto [entity, onActivate] : frame.Filter<OnActivate>()) {
    // A timer at zero is idle, not due.
    if (onActivate->ActivateTimer <= FP::Zero) continue;
    onActivate->ActivateTimer -= frame.DeltaTime();
    if (onActivate->ActivateTimer > FP::Zero) continue;
    // Cleared before the actions run, so the timer does not stay negative and the entity can be
    // activated again.
    onActivate->ActivateTimer = FP::Zero;
    // The copy does not depend on the component's storage while the actions spawn and destroy
    // entities.
    const OnActivate copy = *onActivate;
    ExecuteOnActivate(frame, entity, copy);
  }
}

}  // namespace ZibbleRaiders::Simulation
