#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>

#include <string>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void EntityEventSystem::Update(Frame& /*frame*/) {}

void EntityEventSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

EntityRef EntityEventSystem::SpawnEntity(Frame& frame, AssetRef<EntityPrototype> prototype, EntityRef spawnerEntity,
                                         EntityRef ownerPlayer, EntityRef targetEntity,
                                         std::optional<std::int32_t> teamId, std::optional<FPVector3> offset,
                                         FPVector3 velocity, FPVector3 localAngularVelocity, std::uint64_t assetGuid,
                                         std::optional<FPVector3> worldPosition,
                                         std::optional<FPQuaternion> worldRotation) {
  namespace Physics = Simkit::Physics;
  std::int32_t team = 0;
  if (teamId.has_value())
    team = *teamId;
  else if (!TryGetTeamId(frame, spawnerEntity, team)) {
    const EntityPrototype* asset = frame.FindAsset(prototype);
    throw Simkit::InvalidOperationError("Failed to get team for " + (asset != nullptr ? asset->Path : std::to_string(prototype.Id)));
  }
  const EntityRef entity = CreateWithSourcePrototype(frame, prototype);
  DescendOwnership(frame, entity, spawnerEntity, ownerPlayer);
  TargetReference spawnerTarget{};
  if (frame.Exists(targetEntity))
    frame.Set<TargetReference>(entity, TargetReference{targetEntity});
  else if (frame.TryGet<TargetReference>(spawnerEntity, spawnerTarget))
    frame.Set<TargetReference>(entity, spawnerTarget);
  frame.Set<Team>(entity, Team{team});

  Transform3D pose{FPVector3::Zero, FPQuaternion::Identity};
  Transform3D spawnerTransform{};
  if (frame.TryGet<Transform3D>(spawnerEntity, spawnerTransform))
    pose = Transform3D{spawnerTransform.TransformPoint(offset.value_or(FPVector3::Zero)), spawnerTransform.Rotation};
  if (worldPosition.has_value()) pose.Position = *worldPosition;
  if (worldRotation.has_value()) pose.Rotation = *worldRotation;
  if (frame.Has<Transform3D>(entity)) frame.Set<Transform3D>(entity, pose);

  Physics::PhysicsBody3D spawnerBody{};
  const bool spawnerMoves = frame.TryGet<Physics::PhysicsBody3D>(spawnerEntity, spawnerBody);
  if (spawnerMoves) velocity = velocity + spawnerBody.Velocity;
  Physics::PhysicsBody3D* body = nullptr;
  if (frame.TryGetPointer<Physics::PhysicsBody3D>(entity, body)) {
    body->Velocity = velocity;
    body->AngularVelocity = pose.Right() * localAngularVelocity.X + pose.Up() * localAngularVelocity.Y +
                            pose.Forward() * localAngularVelocity.Z;
    if (spawnerMoves) body->AngularVelocity = body->AngularVelocity + spawnerBody.AngularVelocity;
  }
  Projectile* projectile = nullptr;
  if (frame.TryGetPointer<Projectile>(entity, projectile)) projectile->Velocity = velocity;
  if (assetGuid != 0) frame.Set<DamageAssetReference>(entity, DamageAssetReference{assetGuid});
  frame.Signal(&ISignalEntityCreated::EntityCreated, entity);
  return entity;
}

}  // namespace ZibbleRaiders::Simulation
