#pragma once

#include <optional>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace ZibbleRaiders::Simulation {

class OnActivatePrototype;

// Whose event an action list runs for, and who is credited with what it spawns.
struct EntityEventParams {
  EntityRef TargetEntity{};
  EntityRef SourcePlayer{};
  std::uint64_t SourceAssetId = 0;
  std::int32_t SourceTeamId = 0;
};

// The one spawn routine every spawner goes through, and the authored actions of an entity's death
// and activation.
class EntityEventSystem : public Simkit::SystemPerFrame, public ISignalEntityDied {
 public:
  EntityEventSystem() : Simkit::SystemPerFrame("EntityEventSystem") {}
  // Counts down the activation timers.
  void Update(Frame& frame) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;

  // The new entity, owned by the spawner (and ownerPlayer, when given), placed in the spawner's
  // space, moving with the spawner's velocity added. None when neither the caller nor the
  // spawner gives it a team: nothing is spawned then.
  static EntityRef SpawnEntity(Frame& frame, AssetRef<EntityPrototype> prototype, EntityRef spawnerEntity,
                               EntityRef ownerPlayer, EntityRef targetEntity,
                               std::optional<std::int32_t> teamId, std::optional<FPVector3> offset,
                               FPVector3 velocity, FPVector3 localAngularVelocity, std::uint64_t assetGuid,
                               std::optional<FPVector3> worldPosition = std::nullopt,
                               std::optional<FPQuaternion> worldRotation = std::nullopt);
  static void ExecuteActions(Frame& frame, const EntityEventActions& actions,
                             const EntityEventParams& eventParams);
  // Starts the activation: at once without an activation time, else when its timer runs out.
  static void Activate(Frame& frame, EntityRef entity);
  static void ExecuteOnActivate(Frame& frame, EntityRef entity, const OnActivate& onActivate);
};

}  // namespace ZibbleRaiders::Simulation
