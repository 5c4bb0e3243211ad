#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>

namespace ZibbleRaiders::Simulation {

// Type ids follow registration order, so the order is part of the snapshot layout: every peer
// registers the same catalogue alphabetically, after the kit's own components.
void RegisterComponents() {
  Simkit::ComponentRegistry::Register<AIAiming>("AIAiming");
  Simkit::ComponentRegistry::Register<AIDangerZone>("AIDangerZone");
  Simkit::ComponentRegistry::Register<AISafeZone>("AISafeZone");
  Simkit::ComponentRegistry::Register<AIWaypoints>("AIWaypoints");
  Simkit::ComponentRegistry::Register<AimTarget>("AimTarget");
  Simkit::ComponentRegistry::Register<Aiming>("Aiming");
  Simkit::ComponentRegistry::Register<ApplyStatusEffect>("ApplyStatusEffect");
  Simkit::ComponentRegistry::Register<AttackAndDefend>("AttackAndDefend", Simkit::ComponentFlags::Singleton);
  Simkit::ComponentRegistry::Register<Bot>("Bot");
  Simkit::ComponentRegistry::Register<Buildable>("Buildable");
  Simkit::ComponentRegistry::Register<BulletPenetration>("BulletPenetration");
  Simkit::ComponentRegistry::Register<CapturePoint>("CapturePoint");
  Simkit::ComponentRegistry::Register<Character>("Character");
  Simkit::ComponentRegistry::Register<CharacterSpawnpoint>("CharacterSpawnpoint");
  Simkit::ComponentRegistry::Register<Child>("Child");
  Simkit::ComponentRegistry::Register<ColliderEnabler>("ColliderEnabler");
  Simkit::ComponentRegistry::Register<CollisionDamage>("CollisionDamage");
  Simkit::ComponentRegistry::Register<CustomView>("CustomView");
  Simkit::ComponentRegistry::Register<DamageAssetReference>("DamageAssetReference");
  Simkit::ComponentRegistry::Register<DamageReduction>("DamageReduction");
  Simkit::ComponentRegistry::Register<DamageTarget>("DamageTarget");
  Simkit::ComponentRegistry::Register<DamageZone>("DamageZone");
  Simkit::ComponentRegistry::Register<Despawner>("Despawner");
  Simkit::ComponentRegistry::Register<DestroyTimer>("DestroyTimer");
  Simkit::ComponentRegistry::Register<Drone>("Drone");
  Simkit::ComponentRegistry::Register<Enabled>("Enabled");
  Simkit::ComponentRegistry::Register<EnabledExclusiveTag>("EnabledExclusiveTag");
  Simkit::ComponentRegistry::Register<EnablerController>("EnablerController");
  Simkit::ComponentRegistry::Register<Explosion>("Explosion");
  Simkit::ComponentRegistry::Register<ForceField>("ForceField");
  Simkit::ComponentRegistry::Register<GameModeComponent>("GameModeComponent",
                                                         Simkit::ComponentFlags::Singleton);
  Simkit::ComponentRegistry::Register<GrabTarget>("GrabTarget");
  Simkit::ComponentRegistry::Register<Hat>("Hat");
  Simkit::ComponentRegistry::Register<Health>("Health");
  Simkit::ComponentRegistry::Register<HoverVehicleStateComponent>("HoverVehicleStateComponent");
  Simkit::ComponentRegistry::Register<ImpassableCheck>("ImpassableCheck");
  Simkit::ComponentRegistry::Register<InertiaMultiplier>("InertiaMultiplier");
  Simkit::ComponentRegistry::Register<Invulnerability>("Invulnerability");
  Simkit::ComponentRegistry::Register<InvulnerabilityZone>("InvulnerabilityZone");
  Simkit::ComponentRegistry::Register<JumpPad>("JumpPad");
  Simkit::ComponentRegistry::Register<KickTarget>("KickTarget");
  Simkit::ComponentRegistry::Register<KillAssist>("KillAssist");
  Simkit::ComponentRegistry::Register<Loadout>("Loadout");
  Simkit::ComponentRegistry::Register<LoadoutItem>("LoadoutItem");
  Simkit::ComponentRegistry::Register<MapEntityGroup>("MapEntityGroup");
  Simkit::ComponentRegistry::Register<MapEvent>("MapEvent");
  Simkit::ComponentRegistry::Register<MapItem>("MapItem");
  Simkit::ComponentRegistry::Register<MovementSwitch>("MovementSwitch");
  Simkit::ComponentRegistry::Register<OnActivate>("OnActivate");
  Simkit::ComponentRegistry::Register<OnDeath>("OnDeath");
  Simkit::ComponentRegistry::Register<OutOfBounds>("OutOfBounds");
  Simkit::ComponentRegistry::Register<Outfit>("Outfit");
  Simkit::ComponentRegistry::Register<Owner>("Owner");
  Simkit::ComponentRegistry::Register<Parent>("Parent");
  Simkit::ComponentRegistry::Register<Player>("Player");
  Simkit::ComponentRegistry::Register<PlayerLink>("PlayerLink");
  Simkit::ComponentRegistry::Register<Projectile>("Projectile");
  Simkit::ComponentRegistry::Register<ProjectileHoming>("ProjectileHoming");
  Simkit::ComponentRegistry::Register<ProjectileOriginOffset>("ProjectileOriginOffset");
  Simkit::ComponentRegistry::Register<RepairTarget>("RepairTarget");
  Simkit::ComponentRegistry::Register<RevitalizeTarget>("RevitalizeTarget");
  Simkit::ComponentRegistry::Register<ReviveTarget>("ReviveTarget");
  Simkit::ComponentRegistry::Register<ScoreComponent>("ScoreComponent");
  Simkit::ComponentRegistry::Register<ScoreConfiguration>("ScoreConfiguration",
                                                          Simkit::ComponentFlags::Singleton);
  Simkit::ComponentRegistry::Register<ScoreOnKill>("ScoreOnKill");
  Simkit::ComponentRegistry::Register<SetTargetAsParent>("SetTargetAsParent");
  Simkit::ComponentRegistry::Register<SetTargetingFlags>("SetTargetingFlags");
  Simkit::ComponentRegistry::Register<ShoulderPads>("ShoulderPads");
  Simkit::ComponentRegistry::Register<SourceEntityPrototype>("SourceEntityPrototype");
  Simkit::ComponentRegistry::Register<SpawnInterval>("SpawnInterval");
  Simkit::ComponentRegistry::Register<SpawnProtection>("SpawnProtection");
  Simkit::ComponentRegistry::Register<SpawnTimeStamp>("SpawnTimeStamp");
  Simkit::ComponentRegistry::Register<SpawnWithCondition>("SpawnWithCondition");
  Simkit::ComponentRegistry::Register<Spawnpoint>("Spawnpoint");
  Simkit::ComponentRegistry::Register<SpeedMultiplier>("SpeedMultiplier");
  Simkit::ComponentRegistry::Register<SpeedZone>("SpeedZone");
  Simkit::ComponentRegistry::Register<StaticColliderReference>("StaticColliderReference");
  Simkit::ComponentRegistry::Register<StatusEffect>("StatusEffect");
  Simkit::ComponentRegistry::Register<Tag>("Tag");
  Simkit::ComponentRegistry::Register<TargetReference>("TargetReference");
  Simkit::ComponentRegistry::Register<TargetedByBots>("TargetedByBots");
  Simkit::ComponentRegistry::Register<Team>("Team");
  Simkit::ComponentRegistry::Register<TeamDeathmatch>("TeamDeathmatch", Simkit::ComponentFlags::Singleton);
  Simkit::ComponentRegistry::Register<TeamEntity>("TeamEntity");
  Simkit::ComponentRegistry::Register<TeamScoreVictory>("TeamScoreVictory");
  Simkit::ComponentRegistry::Register<Temperature>("Temperature");
  Simkit::ComponentRegistry::Register<Tutorial>("Tutorial", Simkit::ComponentFlags::Singleton);
  Simkit::ComponentRegistry::Register<Vehicle>("Vehicle");
  Simkit::ComponentRegistry::Register<Weapon>("Weapon");
  Simkit::ComponentRegistry::Register<WeaponActivateOnHold>("WeaponActivateOnHold");
  Simkit::ComponentRegistry::Register<WeaponActivateOnPress>("WeaponActivateOnPress");
  Simkit::ComponentRegistry::Register<WeaponActivateOnRelease>("WeaponActivateOnRelease");
  Simkit::ComponentRegistry::Register<WeaponActivatePeriodic>("WeaponActivatePeriodic");
  Simkit::ComponentRegistry::Register<WeaponCooldown>("WeaponCooldown");
  Simkit::ComponentRegistry::Register<WeaponFirerate>("WeaponFirerate");
  Simkit::ComponentRegistry::Register<WeaponOverheat>("WeaponOverheat");
  Simkit::ComponentRegistry::Register<WeaponPostActivate>("WeaponPostActivate");
  Simkit::ComponentRegistry::Register<WeaponPostActivateChild>("WeaponPostActivateChild");
  Simkit::ComponentRegistry::Register<WeaponReload>("WeaponReload");
  Simkit::ComponentRegistry::Register<WeaponShootProjectile>("WeaponShootProjectile");
  Simkit::ComponentRegistry::Register<WeaponSpawnEntity>("WeaponSpawnEntity");
  Simkit::ComponentRegistry::Register<Zone>("Zone");
  Simkit::ComponentRegistry::Register<ZoneMap>("ZoneMap");
}

void RegisterGameTypes() {
  Simkit::Physics::RegisterComponents();
  RegisterComponents();
}

}  // namespace ZibbleRaiders::Simulation
