#pragma once
// The game's component prototypes: the authored form of every component an entity starts with.
// Materialize copies the authored fields that the component has; the others stay here as
// settings that systems read through the entity's prototype.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>

namespace Simkit::Json {
class AssetLoader;
}

namespace ZibbleRaiders::Simulation {

class AIAimingPrototype final : public Simkit::ComponentPrototypeOf<AIAiming> {
 public:
  Simulation::AITargetingParams Targeting{};
  void Materialize(Frame& frame, AIAiming& c, const MaterializationContext& context) const override;
};

class AIDangerZonePrototype final : public Simkit::ComponentPrototypeOf<AIDangerZone> {
 public:
  FP Radius{};
  void Materialize(Frame& frame, AIDangerZone& c, const MaterializationContext& context) const override;
};

class AISafeZonePrototype final : public Simkit::ComponentPrototypeOf<AISafeZone> {
 public:
  void Materialize(Frame& frame, AISafeZone& c, const MaterializationContext& context) const override;
};

class AIWaypointsPrototype final : public Simkit::ComponentPrototypeOf<AIWaypoints> {
 public:
  void Materialize(Frame& frame, AIWaypoints& c, const MaterializationContext& context) const override;
};

class AimTargetPrototype final : public Simkit::ComponentPrototypeOf<AimTarget> {
 public:
  FPVector3 Offset{};
  FP Size{};
  FP AimAssistFactor{};
  Simulation::TargetTypeFilter Type{};
  Simulation::TargetingFlags Flags{};
  void Materialize(Frame& frame, AimTarget& c, const MaterializationContext& context) const override;
};

class AimingPrototype final : public Simkit::ComponentPrototypeOf<Aiming> {
 public:
  Simulation::AimSettings aimSettings{};
  bool PreserveCurrentTarget = false;
  bool RequireWeaponLOS = false;
  Simulation::AimingViewConfig ViewConfig{};
  const Simulation::AimSettings& AimSettings() const { return aimSettings; }
  void Materialize(Frame& frame, Aiming& c, const MaterializationContext& context) const override;
};

class ApplyStatusEffectPrototype final : public Simkit::ComponentPrototypeOf<ApplyStatusEffect> {
 public:
  AssetRef<Simulation::StatusEffectConfig> StatusEffectConfig{};
  void Materialize(Frame& frame, ApplyStatusEffect& c, const MaterializationContext& context) const override;
};

class AttackAndDefendPrototype final : public Simkit::ComponentPrototypeOf<AttackAndDefend> {
 public:
  std::vector<std::int32_t> CapturePointEntities;
  void Materialize(Frame& frame, AttackAndDefend& c, const MaterializationContext& context) const override;
};

class BuildablePrototype final : public Simkit::ComponentPrototypeOf<Buildable> {
 public:
  AssetRef<Simkit::EntityPrototype> Prototype{};
  FPVector3 BuildLocalPosition{};
  FPVector3 BuildLocalRotation{};
  bool SetAsChild = false;
  std::int32_t ProgressAmount = 0;
  std::int32_t ProgressRequireAmount = 0;
  void Materialize(Frame& frame, Buildable& c, const MaterializationContext& context) const override;
};

class BulletPenetrationPrototype final : public Simkit::ComponentPrototypeOf<BulletPenetration> {
 public:
  std::int32_t PenetrationCount = 0;
  void Materialize(Frame& frame, BulletPenetration& c, const MaterializationContext& context) const override;
};

class CapturePointPrototype final : public Simkit::ComponentPrototypeOf<CapturePoint> {
 public:
  std::int32_t Index = 0;
  std::string Name;
  std::int32_t AddedTimeOnCapture = 0;
  FP Radius{};
  FP Height{};
  FP MaxCapturePoint{};
  FP CaptureRateLimit{};
  FP CaptureRatePerPlayer{};
  FP DefendRate{};
  FP OvertimeCaptureLimit{};
  FP OvertimeCaptureRatePerPlayer{};
  FP OvertimeDefendRate{};
  void Materialize(Frame& frame, CapturePoint& c, const MaterializationContext& context) const override;
};

class CharacterPrototype final : public Simkit::ComponentPrototypeOf<Character> {
 public:
  AssetRef<Simulation::CharacterConfig> CharacterConfig{};
  AssetRef<Simulation::ClassConfig> ClassConfig{};
  Simulation::CharacterState State{};
  void Materialize(Frame& frame, Character& c, const MaterializationContext& context) const override;
};

class CharacterSpawnpointPrototype final : public Simkit::ComponentPrototypeOf<CharacterSpawnpoint> {
 public:
  void Materialize(Frame& frame, CharacterSpawnpoint& c, const MaterializationContext& context) const override;
};

class ColliderEnablerPrototype final : public Simkit::ComponentPrototypeOf<ColliderEnabler> {
 public:
  void Materialize(Frame& frame, ColliderEnabler& c, const MaterializationContext& context) const override;
};

class CustomViewPrototype final : public Simkit::ComponentPrototypeOf<CustomView> {
 public:
  std::string View;
  std::string ViewTemplate;
  void Materialize(Frame& frame, CustomView& c, const MaterializationContext& context) const override;
};

class DamageAssetReferencePrototype final : public Simkit::ComponentPrototypeOf<DamageAssetReference> {
 public:
  std::uint64_t Asset = 0;
  void Materialize(Frame& frame, DamageAssetReference& c, const MaterializationContext& context) const override;
};

class DamageReductionPrototype final : public Simkit::ComponentPrototypeOf<DamageReduction> {
 public:
  std::vector<DamageModifierPrototype> Modifiers;
  void Materialize(Frame& frame, DamageReduction& c, const MaterializationContext& context) const override;
};

class DamageTargetPrototype final : public Simkit::ComponentPrototypeOf<DamageTarget> {
 public:
  std::int32_t DamageAmount = 0;
  FP Interval{};
  Simulation::TargetTypes Targets{};
  void Materialize(Frame& frame, DamageTarget& c, const MaterializationContext& context) const override;
};

class DamageZonePrototype final : public Simkit::ComponentPrototypeOf<DamageZone> {
 public:
  AssetRef<Simulation::DamageZoneConfig> Config{};
  Simulation::TeamFlags TeamFilter{};
  void Materialize(Frame& frame, DamageZone& c, const MaterializationContext& context) const override;
};

class DestroyTimerPrototype final : public Simkit::ComponentPrototypeOf<DestroyTimer> {
 public:
  FP Timer{};
  Simulation::EntityDestroyType DestroyType{};
  void Materialize(Frame& frame, DestroyTimer& c, const MaterializationContext& context) const override;
};

class DronePrototype final : public Simkit::ComponentPrototypeOf<Drone> {
 public:
  FP Acceleration{};
  FP MaxSpeed{};
  FP VerticalAcceleration{};
  FP TargetVerticalOffset{};
  FP FollowRadius{};
  FP RandomOffsetRadius{};
  FP RandomOffsetInterval{};
  FP DeployTime{};
  FP AccelerationLeaningFactor{};
  FP TurningTorque{};
  FP LeaningTorque{};
  bool ExpireIfTargetIsEnemy = false;
  void Materialize(Frame& frame, Drone& c, const MaterializationContext& context) const override;
};

class EnabledExclusiveTagPrototype final : public Simkit::ComponentPrototypeOf<EnabledExclusiveTag> {
 public:
  std::string Tag;
  void Materialize(Frame& frame, EnabledExclusiveTag& c, const MaterializationContext& context) const override;
};

class EnabledPrototype final : public Simkit::ComponentPrototypeOf<Enabled> {
 public:
  void Materialize(Frame& frame, Enabled& c, const MaterializationContext& context) const override;
};

class EnablerControllerPrototype final : public Simkit::ComponentPrototypeOf<EnablerController> {
 public:
  std::vector<EnablerControllerActionPrototype> Actions;
  void Materialize(Frame& frame, EnablerController& c, const MaterializationContext& context) const override;
};

class ExplosionPrototype final : public Simkit::ComponentPrototypeOf<Explosion> {
 public:
  std::uint32_t HitLayerMask = 0;
  Simulation::TargetTypes HitTargets{};
  Simulation::CharacterState IgnoreCharacterStates{};
  std::int32_t Damage = 0;
  FP InfantryDamagePercent{};
  FP VehicleDamagePercent{};
  FP Radius{};
  FP FalloffStart{};
  FP HorizontalForce{};
  FP VerticalForce{};
  FP AngularForce{};
  void Materialize(Frame& frame, Explosion& c, const MaterializationContext& context) const override;
};

class ForceFieldPrototype final : public Simkit::ComponentPrototypeOf<ForceField> {
 public:
  Simulation::TeamFlags TeamFilter{};
  Simulation::ShapeConfig ShapeConfig{};
  std::uint32_t Layers = 0;
  FP PushVelocity{};
  void Materialize(Frame& frame, ForceField& c, const MaterializationContext& context) const override;
};

class GameModeComponentPrototype final : public Simkit::ComponentPrototypeOf<GameModeComponent> {
 public:
  AssetRef<Simulation::GameModeConfig> GameModeConfig{};
  void Materialize(Frame& frame, GameModeComponent& c, const MaterializationContext& context) const override;
};

class GrabTargetPrototype final : public Simkit::ComponentPrototypeOf<GrabTarget> {
 public:
  AssetRef<Simulation::GrabTargetConfig> GrabTargetConfig{};
  void Materialize(Frame& frame, GrabTarget& c, const MaterializationContext& context) const override;
};

class HatPrototype final : public Simkit::ComponentPrototypeOf<Hat> {
 public:
  std::string ItemId;
  void Materialize(Frame& frame, Hat& c, const MaterializationContext& context) const override;
};

class HealthPrototype final : public Simkit::ComponentPrototypeOf<Health> {
 public:
  std::int32_t Amount = 0;
  std::int32_t MaxAmount = 0;
  bool ManualDestroy = false;
  void Materialize(Frame& frame, Health& c, const MaterializationContext& context) const override;
};

class ImpassableCheckPrototype final : public Simkit::ComponentPrototypeOf<ImpassableCheck> {
 public:
  void Materialize(Frame& frame, ImpassableCheck& c, const MaterializationContext& context) const override;
};

class InertiaMultiplierPrototype final : public Simkit::ComponentPrototypeOf<InertiaMultiplier> {
 public:
  FPVector3 Multiplier{};
  void Materialize(Frame& frame, InertiaMultiplier& c, const MaterializationContext& context) const override;
};

class InvulnerabilityZonePrototype final : public Simkit::ComponentPrototypeOf<InvulnerabilityZone> {
 public:
  FP StartDelay{};
  Simulation::TeamFlags TeamFilter{};
  void Materialize(Frame& frame, InvulnerabilityZone& c, const MaterializationContext& context) const override;
};

class JumpPadPrototype final : public Simkit::ComponentPrototypeOf<JumpPad> {
 public:
  std::uint32_t Layers = 0;
  FPVector3 LaunchVelocity{};
  Simulation::JumpPadCharacterState ForceCharacterState{};
  Simulation::TeamFlags TeamFilter{};
  void Materialize(Frame& frame, JumpPad& c, const MaterializationContext& context) const override;
};

class KickTargetPrototype final : public Simkit::ComponentPrototypeOf<KickTarget> {
 public:
  bool IsFriendlyFireOn = false;
  FPVector2 KickForce{};
  FP KickAngularForce{};
  std::int32_t KickDamage = 0;
  void Materialize(Frame& frame, KickTarget& c, const MaterializationContext& context) const override;
};

class LoadoutPrototype final : public Simkit::ComponentPrototypeOf<Loadout> {
 public:
  AssetRef<Simkit::EntityPrototype> WeaponEntityPrototype{};
  AssetRef<Simkit::EntityPrototype> UtilityEntityPrototype{};
  void Materialize(Frame& frame, Loadout& c, const MaterializationContext& context) const override;
};

class MapEntityGroupPrototype final : public Simkit::ComponentPrototypeOf<MapEntityGroup> {
 public:
  std::vector<std::int32_t> GroupEntities;
  void Materialize(Frame& frame, MapEntityGroup& c, const MaterializationContext& context) const override;
};

class MapEventPrototype final : public Simkit::ComponentPrototypeOf<MapEvent> {
 public:
  FP PreTriggerTimeSeconds{};
  FP PreActionTimeSeconds{};
  void Materialize(Frame& frame, MapEvent& c, const MaterializationContext& context) const override;
};

class MapItemPrototype final : public Simkit::ComponentPrototypeOf<MapItem> {
 public:
  AssetRef<Simkit::EntityPrototype> Prototype{};
  void Materialize(Frame& frame, MapItem& c, const MaterializationContext& context) const override;
};

class MovementSwitchPrototype final : public Simkit::ComponentPrototypeOf<MovementSwitch> {
 public:
  FPVector3 OffPosition{};
  FPVector3 OnPosition{};
  FP MovementTime{};
  void Materialize(Frame& frame, MovementSwitch& c, const MaterializationContext& context) const override;
};

class OnActivatePrototype final : public Simkit::ComponentPrototypeOf<OnActivate> {
 public:
  FP ActivationTime{};
  void Materialize(Frame& frame, OnActivate& c, const MaterializationContext& context) const override;
};

class OnDeathPrototype final : public Simkit::ComponentPrototypeOf<OnDeath> {
 public:
  void Materialize(Frame& frame, OnDeath& c, const MaterializationContext& context) const override;
};

class OutOfBoundsPrototype final : public Simkit::ComponentPrototypeOf<OutOfBounds> {
 public:
  void Materialize(Frame& frame, OutOfBounds& c, const MaterializationContext& context) const override;
};

class OutfitPrototype final : public Simkit::ComponentPrototypeOf<Outfit> {
 public:
  std::string ItemId;
  void Materialize(Frame& frame, Outfit& c, const MaterializationContext& context) const override;
};

class ParentPrototype final : public Simkit::ComponentPrototypeOf<Parent> {
 public:
  std::vector<ChildEntityDefPrototype> ChildEntityDefs;
  void Materialize(Frame& frame, Parent& c, const MaterializationContext& context) const override;
};

class PlayerLinkPrototype final : public Simkit::ComponentPrototypeOf<PlayerLink> {
 public:
  std::int32_t Player = -1;
  void Materialize(Frame& frame, PlayerLink& c, const MaterializationContext& context) const override;
};

class ProjectileHomingPrototype final : public Simkit::ComponentPrototypeOf<ProjectileHoming> {
 public:
  FP HomingSpeed{};
  FP PredictionFactor{};
  void Materialize(Frame& frame, ProjectileHoming& c, const MaterializationContext& context) const override;
};

class ProjectileOriginOffsetPrototype final : public Simkit::ComponentPrototypeOf<ProjectileOriginOffset> {
 public:
  FP AimSpaceOffsetY{};
  void Materialize(Frame& frame, ProjectileOriginOffset& c, const MaterializationContext& context) const override;
};

class ProjectilePrototype final : public Simkit::ComponentPrototypeOf<Projectile> {
 public:
  Simulation::TargetTypes HitTargets{};
  Simulation::CharacterState FlyThroughCharacterStates{};
  std::int32_t HitDamage = 0;
  FP HitTemperatureAdd{};
  FP HitTemperatureMax{};
  Simulation::DamageType DamageType{};
  FP InfantryDamagePercent{};
  FP VehicleDamagePercent{};
  FP CollisionForce{};
  FP CollisionForceUp{};
  bool ForceRagdoll = false;
  FP Speed{};
  FP TimeToLive{};
  FP HitRadius{};
  std::uint32_t HitLayerMask = 0;
  FP GravityMultiplier{};
  FP Bounciness{};
  FP BounceFriction{};
  bool RotateToVelocity = false;
  FPVector3 RandomAngularVelocity{};
  FP RadiusForRotation{};
  AssetRef<Simkit::EntityPrototype> ExplosionPrototype{};
  bool ExplodeOnHit = false;
  bool ExplodeOnExpire = false;
  AssetRef<Simkit::EntityPrototype> OnHitPrototype{};
  bool OnHitRotateToHitNormal = false;
  std::uint32_t GroundLayerMask = 0;
  FP GroundCheckDistance{};
  AssetRef<Simkit::EntityPrototype> DeployablePrototype{};
  void Materialize(Frame& frame, Projectile& c, const MaterializationContext& context) const override;
};

class RepairTargetPrototype final : public Simkit::ComponentPrototypeOf<RepairTarget> {
 public:
  std::int32_t RepairHealthAmount = 0;
  std::int32_t BuildAmount = 0;
  FP Interval{};
  void Materialize(Frame& frame, RepairTarget& c, const MaterializationContext& context) const override;
};

class RevitalizeTargetPrototype final : public Simkit::ComponentPrototypeOf<RevitalizeTarget> {
 public:
  Simulation::RevitalizeType RevitalizeType{};
  std::int32_t HealthAmountToRevitalize = 0;
  FP Interval{};
  void Materialize(Frame& frame, RevitalizeTarget& c, const MaterializationContext& context) const override;
};

class ReviveTargetPrototype final : public Simkit::ComponentPrototypeOf<ReviveTarget> {
 public:
  FP ReviveHealthPercent{};
  void Materialize(Frame& frame, ReviveTarget& c, const MaterializationContext& context) const override;
};

class ScoreConfigurationPrototype final : public Simkit::ComponentPrototypeOf<ScoreConfiguration> {
 public:
  AssetRef<Simulation::ScoreConfig> PlayerScoreConfig{};
  AssetRef<Simulation::ScoreConfig> TeamScoreConfig{};
  void Materialize(Frame& frame, ScoreConfiguration& c, const MaterializationContext& context) const override;
};

class ScoreOnKillPrototype final : public Simkit::ComponentPrototypeOf<ScoreOnKill> {
 public:
  Simulation::ScoreType ScoreType{};
  void Materialize(Frame& frame, ScoreOnKill& c, const MaterializationContext& context) const override;
};

class SetTargetAsParentPrototype final : public Simkit::ComponentPrototypeOf<SetTargetAsParent> {
 public:
  void Materialize(Frame& frame, SetTargetAsParent& c, const MaterializationContext& context) const override;
};

class SetTargetingFlagsPrototype final : public Simkit::ComponentPrototypeOf<SetTargetingFlags> {
 public:
  Simulation::TargetingFlags EnableFlags{};
  Simulation::TargetingFlags DisableFlags{};
  void Materialize(Frame& frame, SetTargetingFlags& c, const MaterializationContext& context) const override;
};

class ShoulderPadsPrototype final : public Simkit::ComponentPrototypeOf<ShoulderPads> {
 public:
  std::string ItemId;
  void Materialize(Frame& frame, ShoulderPads& c, const MaterializationContext& context) const override;
};

class SpawnIntervalPrototype final : public Simkit::ComponentPrototypeOf<SpawnInterval> {
 public:
  AssetRef<Simkit::EntityPrototype> SpawnPrototype{};
  FP Interval{};
  FP InitialDelay{};
  Simulation::SpawnEntityParams SpawnParams{};
  void Materialize(Frame& frame, SpawnInterval& c, const MaterializationContext& context) const override;
};

class SpawnProtectionPrototype final : public Simkit::ComponentPrototypeOf<SpawnProtection> {
 public:
  void Materialize(Frame& frame, SpawnProtection& c, const MaterializationContext& context) const override;
};

class SpawnWithConditionPrototype final : public Simkit::ComponentPrototypeOf<SpawnWithCondition> {
 public:
  AssetRef<Simkit::EntityPrototype> SpawnPrototype{};
  FP InitialDelay{};
  Simulation::TargetingFlags RequiredFlags{};
  Simulation::TargetingFlags AnyFlags{};
  Simulation::TargetingFlags SkipFlags{};
  void Materialize(Frame& frame, SpawnWithCondition& c, const MaterializationContext& context) const override;
};

class SpawnpointPrototype final : public Simkit::ComponentPrototypeOf<Spawnpoint> {
 public:
  AssetRef<Simkit::EntityPrototype> Prototype{};
  FP SpawnDelay{};
  FP SpawnDelayIncreasePerSpawn{};
  FP DespawnDelay{};
  FP DespawnRange{};
  bool YieldOnDisable = false;
  std::int32_t YieldTargetEntity = -1;
  void Materialize(Frame& frame, Spawnpoint& c, const MaterializationContext& context) const override;
};

class SpeedMultiplierPrototype final : public Simkit::ComponentPrototypeOf<SpeedMultiplier> {
 public:
  void Materialize(Frame& frame, SpeedMultiplier& c, const MaterializationContext& context) const override;
};

class SpeedZonePrototype final : public Simkit::ComponentPrototypeOf<SpeedZone> {
 public:
  FP SpeedPercent{};
  FP Drag{};
  void Materialize(Frame& frame, SpeedZone& c, const MaterializationContext& context) const override;
};

class StaticColliderReferencePrototype final : public Simkit::ComponentPrototypeOf<StaticColliderReference> {
 public:
  std::int32_t StaticColliderIndex = 0;
  void Materialize(Frame& frame, StaticColliderReference& c, const MaterializationContext& context) const override;
};

class StatusEffectPrototype final : public Simkit::ComponentPrototypeOf<StatusEffect> {
 public:
  void Materialize(Frame& frame, StatusEffect& c, const MaterializationContext& context) const override;
};

class TagPrototype final : public Simkit::ComponentPrototypeOf<Tag> {
 public:
  std::string Name;
  void Materialize(Frame& frame, Tag& c, const MaterializationContext& context) const override;
};

class TargetReferencePrototype final : public Simkit::ComponentPrototypeOf<TargetReference> {
 public:
  void Materialize(Frame& frame, TargetReference& c, const MaterializationContext& context) const override;
};

class TeamDeathmatchPrototype final : public Simkit::ComponentPrototypeOf<TeamDeathmatch> {
 public:
  void Materialize(Frame& frame, TeamDeathmatch& c, const MaterializationContext& context) const override;
};

class TeamPrototype final : public Simkit::ComponentPrototypeOf<Team> {
 public:
  std::int32_t TeamId = 0;
  void Materialize(Frame& frame, Team& c, const MaterializationContext& context) const override;
};

class TeamScoreVictoryPrototype final : public Simkit::ComponentPrototypeOf<TeamScoreVictory> {
 public:
  std::int32_t ScoreLimit = 0;
  void Materialize(Frame& frame, TeamScoreVictory& c, const MaterializationContext& context) const override;
};

class TemperaturePrototype final : public Simkit::ComponentPrototypeOf<Temperature> {
 public:
  void Materialize(Frame& frame, Temperature& c, const MaterializationContext& context) const override;
};

class TutorialPrototype final : public Simkit::ComponentPrototypeOf<Tutorial> {
 public:
  std::int32_t CapturePoint = -1;
  void Materialize(Frame& frame, Tutorial& c, const MaterializationContext& context) const override;
};

class VehiclePrototype final : public Simkit::ComponentPrototypeOf<Vehicle> {
 public:
  AssetRef<Simulation::VehicleConfig> VehicleConfig{};
  Simulation::VehicleState State{};
  void Materialize(Frame& frame, Vehicle& c, const MaterializationContext& context) const override;
};

class WeaponActivateOnHoldPrototype final : public Simkit::ComponentPrototypeOf<WeaponActivateOnHold> {
 public:
  FP MinAimDuration{};
  FP ActiveDuration{};
  bool ActivationRequiresTarget = false;
  void Materialize(Frame& frame, WeaponActivateOnHold& c, const MaterializationContext& context) const override;
};

class WeaponActivateOnPressPrototype final : public Simkit::ComponentPrototypeOf<WeaponActivateOnPress> {
 public:
  void Materialize(Frame& frame, WeaponActivateOnPress& c, const MaterializationContext& context) const override;
};

class WeaponActivateOnReleasePrototype final : public Simkit::ComponentPrototypeOf<WeaponActivateOnRelease> {
 public:
  FP MinAimDuration{};
  FP ActiveDuration{};
  bool ActivationRequiresTarget = false;
  void Materialize(Frame& frame, WeaponActivateOnRelease& c, const MaterializationContext& context) const override;
};

class WeaponActivatePeriodicPrototype final : public Simkit::ComponentPrototypeOf<WeaponActivatePeriodic> {
 public:
  FP AimDuration{};
  FP ActiveDuration{};
  void Materialize(Frame& frame, WeaponActivatePeriodic& c, const MaterializationContext& context) const override;
};

class WeaponCooldownPrototype final : public Simkit::ComponentPrototypeOf<WeaponCooldown> {
 public:
  FP CooldownSeconds{};
  void Materialize(Frame& frame, WeaponCooldown& c, const MaterializationContext& context) const override;
};

class WeaponFireratePrototype final : public Simkit::ComponentPrototypeOf<WeaponFirerate> {
 public:
  FP FireRatePerSecond{};
  void Materialize(Frame& frame, WeaponFirerate& c, const MaterializationContext& context) const override;
};

class WeaponOverheatPrototype final : public Simkit::ComponentPrototypeOf<WeaponOverheat> {
 public:
  FP OverheatLimit{};
  FP OverheatAddAmount{};
  FP OverheatRemovalAmount{};
  FP OverheatDuration{};
  void Materialize(Frame& frame, WeaponOverheat& c, const MaterializationContext& context) const override;
};

class WeaponPostActivateChildPrototype final : public Simkit::ComponentPrototypeOf<WeaponPostActivateChild> {
 public:
  bool CanActivate = false;
  bool ActivateIfOrphaned = false;
  FP ActivationTime{};
  void Materialize(Frame& frame, WeaponPostActivateChild& c, const MaterializationContext& context) const override;
};

class WeaponPostActivatePrototype final : public Simkit::ComponentPrototypeOf<WeaponPostActivate> {
 public:
  void Materialize(Frame& frame, WeaponPostActivate& c, const MaterializationContext& context) const override;
};

class WeaponPrototype final : public Simkit::ComponentPrototypeOf<Weapon> {
 public:
  AssetRef<Simulation::WeaponConfig> WeaponConfig{};
  Simulation::CharacterState ShootingStates{};
  FP ShootMoveSpeedMultiplier{};
  void Materialize(Frame& frame, Weapon& c, const MaterializationContext& context) const override;
};

class WeaponReloadPrototype final : public Simkit::ComponentPrototypeOf<WeaponReload> {
 public:
  std::int32_t MaxAmmo = 0;
  FP ReloadStartDelay{};
  FP ReloadDuration{};
  std::int32_t ReloadAmmoCount = 0;
  bool ReloadWhileShooting = false;
  void Materialize(Frame& frame, WeaponReload& c, const MaterializationContext& context) const override;
};

class WeaponShootProjectilePrototype final : public Simkit::ComponentPrototypeOf<WeaponShootProjectile> {
 public:
  Simulation::ShootPattern ShootPattern{};
  std::vector<FPVector3> ShootOriginPoints;
  FP InaccuracyAngleVertical{};
  FP InaccuracyAngleHorizontal{};
  std::int32_t BulletsPerShot = 0;
  FP RecoilForce{};
  AssetRef<Simkit::EntityPrototype> ProjectilePrototype{};
  void Materialize(Frame& frame, WeaponShootProjectile& c, const MaterializationContext& context) const override;
};

class WeaponSpawnEntityPrototype final : public Simkit::ComponentPrototypeOf<WeaponSpawnEntity> {
 public:
  AssetRef<Simkit::EntityPrototype> SpawnPrototype{};
  bool DestroyOnDeactivate = false;
  FPVector3 Offset{};
  FPVector3 Velocity{};
  void Materialize(Frame& frame, WeaponSpawnEntity& c, const MaterializationContext& context) const override;
};

class ZoneMapPrototype final : public Simkit::ComponentPrototypeOf<ZoneMap> {
 public:
  FP GridSize{};
  FP MaxHeight{};
  std::vector<std::int32_t> CellIndices;
  std::vector<std::uint64_t> CellData;
  void Materialize(Frame& frame, ZoneMap& c, const MaterializationContext& context) const override;
};

class ZonePrototype final : public Simkit::ComponentPrototypeOf<Zone> {
 public:
  void Materialize(Frame& frame, Zone& c, const MaterializationContext& context) const override;
};

// Registers every component prototype with the asset loader under its type name.
void RegisterComponentPrototypes(Simkit::Json::AssetLoader& loader);

}  // namespace ZibbleRaiders::Simulation
