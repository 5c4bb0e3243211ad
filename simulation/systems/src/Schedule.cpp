// The one place that names every game system, in the order the schedule runs them.
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHealthRegenerationSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/ForceFieldSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/GrabSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/InvulnerabilitySystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/JumpPadSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/MovementSwitchSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/PhysicsHelperSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/RevitalizeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/ReviveSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedZoneSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/ZRMapGroundSpeedSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/AimTargetSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/CollisionDamageSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageOverTimeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/DamageZoneSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/ExplosionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileHomingSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/StatusEffectSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponCooldownSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponOverheatSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponPostActivateSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponReloadSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponShootProjectileSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSpawnEntitySystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/DroneSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/RepairSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystemFrameEnd.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DespawnSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DestroyTimerSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EnablerControllerSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Map/MapEventSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Map/ZRMapSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/GameModeSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/CharacterSpawnSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/LoadoutSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerCommandsSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/SpawnPointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/SpawnWithConditionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/TeamManagementSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Vehicles/VehicleSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetAsParentSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetingFlagsSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/ZoneSystem.h>

namespace ZibbleRaiders::Simulation {

// The position in this list decides whether a system sees another's work in the same frame or one
// frame later. A new entry belongs after the systems whose results it reads and before those that
// read its own.
void AddSystemsUser(Simkit::SystemSchedule& schedule) {
  schedule.Add<ZRMapSystem>();
  // Refreshes the cull marks early, so the weapon systems further down work with the marks of the
  // current frame. Placed behind them, it would leave them working with marks that do not match
  // the frame.
  schedule.Add<PlayerSystem>();
  schedule.Add<EntityParentingSystem>();
  schedule.Add<PhysicsHelperSystem>();
  // Has its turn before LoadoutSystem, which resolves the aim target in the player's input through
  // FindAimTarget.
  schedule.Add<AimTargetSystem>();
  schedule.Add<BotSystem>();
  schedule.Add<InvulnerabilitySystem>();
  schedule.Add<StaticColliderReferenceSystem>();
  schedule.Add<BuildSystem>();
  schedule.Add<CapturePointSystem>();
  schedule.Add<CharacterHealthRegenerationSystem>();
  // SpawnCharacter takes effect at the moment it is called, so a new character appears at the
  // caller's place in the order and not at this one.
  schedule.Add<CharacterSpawnSystem>();
  schedule.Add<CharacterSystem>();
  schedule.Add<DamageReductionSystem>();
  schedule.Add<DamageZoneSystem>();
  // Comes before SpawnPointSystem, so a Despawner attached there is first present for this system
  // in the next frame.
  schedule.Add<DespawnSystem>();
  schedule.Add<EnablerControllerSystem>();
  schedule.Add<ExplosionSystem>();
  schedule.Add<GameModeSystem>();
  schedule.Add<GrabSystem>();
  schedule.Add<HealthSystem>();
  schedule.Add<KillAssistSystem>();
  schedule.Add<MapItemSystem>();
  // Commands run after PlayerSystem and before LoadoutSystem. What a command changes is therefore
  // visible to the loadout and weapon systems in the same frame, while the systems above see it
  // one frame later.
  schedule.Add<PlayerCommandsSystem>();
  schedule.Add<ProjectileHomingSystem>();
  schedule.Add<ProjectileSystem>();
  schedule.Add<ScoreSystem>();
  schedule.Add<TeamScoreSystem>();
  // An entity spawned here can be picked up in the same frame by the systems below, LoadoutSystem
  // among them. Systems above meet it in the next frame.
  schedule.Add<SpawnPointSystem>();
  schedule.Add<StatusEffectSystem>();
  // Team assignment happens inside the signals that PlayerSystem and SpawnPointSystem send, so a
  // new player has a team before this entry is reached. Moving the entry does not change when
  // those handlers are called.
  schedule.Add<TeamManagementSystem>();
  // Must stay ahead of the weapon systems: it writes the buttons, cancel state, owner and team
  // onto the items. Behind them, a press of the shoot button would reach the item one frame late.
  schedule.Add<LoadoutSystem>();
  schedule.Add<VehicleSystem>();
  // Cooldown, reload and overheat have their turns before activation; shooting, entity spawning
  // and the post-activation step follow it. Keep this sequence when adding a weapon system, and
  // place the new one on the side of activation that it depends on.
  schedule.Add<WeaponCooldownSystem>();
  schedule.Add<WeaponReloadSystem>();
  schedule.Add<WeaponOverheatSystem>();
  schedule.Add<WeaponActivationSystem>();
  schedule.Add<WeaponSystem>();
  schedule.Add<WeaponShootProjectileSystem>();
  schedule.Add<WeaponSpawnEntitySystem>();
  schedule.Add<WeaponPostActivateSystem>();
  schedule.Add<SetTargetAsParentSystem>();
  schedule.Add<ReviveSystem>();
  schedule.Add<CollisionDamageSystem>();
  schedule.Add<ZoneSystem>();
  schedule.Add<ForceFieldSystem>();
  schedule.Add<JumpPadSystem>();
  schedule.Add<SpeedMultiplierSystem>();
  schedule.Add<SpeedZoneSystem>();
  schedule.Add<ZRMapGroundSpeedSystem>();
  // Follows LoadoutSystem, so for an entity with both components the condition is tested against
  // the target chosen in this frame. Changes to the target's flags made by systems below count
  // from the next frame.
  schedule.Add<SpawnWithConditionSystem>();
  schedule.Add<DroneSystem>();
  schedule.Add<SetTargetingFlagsSystem>();
  schedule.Add<RepairSystem>();
  schedule.Add<MovementSwitchSystem>();
  schedule.Add<MapEventSystem>();
  schedule.Add<RevitalizeSystem>();
  // SpawnWithConditionSystem calls SpawnEntity on this system directly, so those entities are
  // created during its own turn and do not wait for this entry.
  schedule.Add<EntityEventSystem>();
  schedule.Add<DamageOverTimeSystem>();
  schedule.Add<TemperatureSystem>();
  schedule.Add<DestroyTimerSystem>();
  // Stays last: a system added below it would still change the frame after this closing step has
  // run.
  schedule.Add<CustomViewSystemFrameEnd>();
}

}  // namespace ZibbleRaiders::Simulation
