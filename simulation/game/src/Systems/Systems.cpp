/*
 * Adds the game's systems to a schedule in one fixed sequence and creates the dictionary of static
 * collider entities held in the frame globals. BuildSchedule calls AddSystemsUser after adding the
 * configured systems or plain physics, so these entries follow those.
 * StaticColliderReferenceSystem is itself one of the entries.
 */
#include <ZibbleRaiders/Simulation/Systems/Systems.h>

namespace ZibbleRaiders::Simulation {

void StaticColliderReferenceSystem::OnInit(Frame& frame) {
  FrameGlobals& globals = Globals(frame);
  // A handle that is already valid is kept, so a second OnInit on the same globals neither
  // replaces the dictionary nor allocates another.
  if (!globals.StaticColliderEntities.IsValid())
    globals.StaticColliderEntities = frame.AllocateDictionary<std::int32_t, EntityRef>();
}

void AddSystemsUser(Simkit::SystemSchedule& schedule) {
  // PhysicsSystem3D is absent from this list because BuildSchedule adds it in its fallback branch;
  // adding it here too would register it twice there.
  schedule.Add<ZRMapSystem>();
  schedule.Add<PlayerSystem>();
  schedule.Add<EntityParentingSystem>();
  schedule.Add<PhysicsHelperSystem>();
  schedule.Add<AimTargetSystem>();
  schedule.Add<BotSystem>();
  schedule.Add<InvulnerabilitySystem>();
  schedule.Add<StaticColliderReferenceSystem>();
  schedule.Add<BuildSystem>();
  schedule.Add<CapturePointSystem>();
  schedule.Add<CharacterHealthRegenerationSystem>();
  schedule.Add<CharacterSpawnSystem>();
  schedule.Add<CharacterSystem>();
  schedule.Add<DamageReductionSystem>();
  schedule.Add<DamageZoneSystem>();
  schedule.Add<DespawnSystem>();
  schedule.Add<EnablerControllerSystem>();
  schedule.Add<ExplosionSystem>();
  schedule.Add<GameModeSystem>();
  schedule.Add<GrabSystem>();
  schedule.Add<HealthSystem>();
  schedule.Add<KillAssistSystem>();
  schedule.Add<MapItemSystem>();
  schedule.Add<PlayerCommandsSystem>();
  schedule.Add<ProjectileHomingSystem>();
  schedule.Add<ProjectileSystem>();
  schedule.Add<ScoreSystem>();
  schedule.Add<TeamScoreSystem>();
  schedule.Add<SpawnPointSystem>();
  schedule.Add<StatusEffectSystem>();
  schedule.Add<TeamManagementSystem>();
  schedule.Add<LoadoutSystem>();
  schedule.Add<VehicleSystem>();
  // Cooldown, reload and overheat are added before activation and WeaponSystem; the projectile and
  // entity spawning systems come next, and the post-activate system closes the group.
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
  schedule.Add<SpawnWithConditionSystem>();
  schedule.Add<DroneSystem>();
  schedule.Add<SetTargetingFlagsSystem>();
  schedule.Add<RepairSystem>();
  schedule.Add<MovementSwitchSystem>();
  schedule.Add<MapEventSystem>();
  schedule.Add<RevitalizeSystem>();
  schedule.Add<EntityEventSystem>();
  schedule.Add<DamageOverTimeSystem>();
  schedule.Add<TemperatureSystem>();
  schedule.Add<DestroyTimerSystem>();
  // Stays at the end so that it is added after every other system of this list.
  schedule.Add<CustomViewSystemFrameEnd>();
}

}  // namespace ZibbleRaiders::Simulation
