#pragma once

#include <optional>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// The one spawn routine every spawner goes through, and the authored actions of entity events.
class EntityEventSystem : public Simkit::SystemPerFrame, public ISignalEntityDied {
 public:
  EntityEventSystem() : Simkit::SystemPerFrame("EntityEventSystem") {}
  void Update(Frame& frame) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;

  // The one spawn routine: ownership descends from the spawner, the target and team come from the
  // caller or the spawner, the pose from the spawner (or the world pose given), and the spawner's
  // own velocity is added to what the caller asks for.
  static EntityRef SpawnEntity(Frame& frame, AssetRef<EntityPrototype> prototype, EntityRef spawnerEntity,
                               EntityRef ownerPlayer, EntityRef targetEntity, std::optional<std::int32_t> teamId,
                               std::optional<FPVector3> offset, FPVector3 velocity, FPVector3 localAngularVelocity,
                               std::uint64_t assetGuid, std::optional<FPVector3> worldPosition,
                               std::optional<FPQuaternion> worldRotation);
};

}  // namespace ZibbleRaiders::Simulation
