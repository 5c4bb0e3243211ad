#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include <nlohmann/json.hpp>
#include <simkit/AssetJson.h>

#include "Prototypes/PrototypeReading.h"

namespace ZibbleRaiders::Simulation {

using nlohmann::json;
namespace Json = Simkit::Json;

namespace {
// The component prototype being materialised, for components that keep their settings there.
ComponentPrototypeRef PrototypeRefOf(const MaterializationContext& context) {
  return {AssetRef<Simkit::EntityPrototype>{context.PrototypeId}, context.ComponentIndex, 0};
}
}  // namespace

void AIAimingPrototype::Materialize(Frame& /*frame*/, AIAiming& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void AIDangerZonePrototype::Materialize(Frame& /*frame*/, AIDangerZone& c, const MaterializationContext& /*context*/) const {
  c.Radius = Radius;
}

void AISafeZonePrototype::Materialize(Frame& /*frame*/, AISafeZone& /*c*/, const MaterializationContext& /*context*/) const {
}

void AIWaypointsPrototype::Materialize(Frame& /*frame*/, AIWaypoints& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void AimTargetPrototype::Materialize(Frame& /*frame*/, AimTarget& c, const MaterializationContext& /*context*/) const {
  c.Offset = Offset;
  c.Size = Size;
  c.AimAssistFactor = AimAssistFactor;
  c.Type = Type;
  c.Flags = Flags;
}

void AimingPrototype::Materialize(Frame& /*frame*/, Aiming& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void ApplyStatusEffectPrototype::Materialize(Frame& /*frame*/, ApplyStatusEffect& c, const MaterializationContext& /*context*/) const {
  c.StatusEffectConfig = StatusEffectConfig;
}

void AttackAndDefendPrototype::Materialize(Frame& frame, AttackAndDefend& c, const MaterializationContext& context) const {
  c.CapturePointEntities = ResolveMapEntityList(frame, context, CapturePointEntities);
}

void BuildablePrototype::Materialize(Frame& /*frame*/, Buildable& c, const MaterializationContext& /*context*/) const {
  c.Prototype = Prototype;
  c.BuildLocalPosition = BuildLocalPosition;
  c.BuildLocalRotation = BuildLocalRotation;
  c.SetAsChild = SetAsChild;
  c.ProgressAmount = ProgressAmount;
  c.ProgressRequireAmount = ProgressRequireAmount;
}

void BulletPenetrationPrototype::Materialize(Frame& frame, BulletPenetration& c, const MaterializationContext& /*context*/) const {
  c.PenetrationCount = PenetrationCount;
  c.HitTargets = frame.AllocateHashSet<EntityRef>();
}

void CapturePointPrototype::Materialize(Frame& /*frame*/, CapturePoint& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void CharacterPrototype::Materialize(Frame& /*frame*/, Character& c, const MaterializationContext& /*context*/) const {
  c.CharacterConfig = CharacterConfig;
  c.ClassConfig = ClassConfig;
  c.State = State;
}

void CharacterSpawnpointPrototype::Materialize(Frame& /*frame*/, CharacterSpawnpoint& /*c*/, const MaterializationContext& /*context*/) const {
}

void ColliderEnablerPrototype::Materialize(Frame& /*frame*/, ColliderEnabler& /*c*/, const MaterializationContext& /*context*/) const {
}

void CustomViewPrototype::Materialize(Frame& /*frame*/, CustomView& c, const MaterializationContext& context) const {
  c.EntityPrototype = AssetRef<Simkit::EntityPrototype>{context.PrototypeId};
}

void DamageAssetReferencePrototype::Materialize(Frame& /*frame*/, DamageAssetReference& c, const MaterializationContext& /*context*/) const {
  c.Id = Asset;
}

void DamageReductionPrototype::Materialize(Frame& frame, DamageReduction& c, const MaterializationContext& context) const {
  c.Modifiers = MaterializeList<DamageModifier>(frame, context, Modifiers);
}

void DamageTargetPrototype::Materialize(Frame& /*frame*/, DamageTarget& c, const MaterializationContext& /*context*/) const {
  c.DamageAmount = DamageAmount;
  c.Interval = Interval;
  c.Targets = Targets;
}

void DamageZonePrototype::Materialize(Frame& frame, DamageZone& c, const MaterializationContext& /*context*/) const {
  c.Config = Config;
  c.TeamFilter = TeamFilter;
  c.DamageZoneEntityInfos = frame.AllocateList<DamageZoneEntityInfo>();
}

void DestroyTimerPrototype::Materialize(Frame& /*frame*/, DestroyTimer& c, const MaterializationContext& /*context*/) const {
  c.Timer = Timer;
  c.DestroyType = DestroyType;
}

void DronePrototype::Materialize(Frame& /*frame*/, Drone& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
  c.DeployTimer = DeployTime;
}

void EnabledExclusiveTagPrototype::Materialize(Frame& /*frame*/, EnabledExclusiveTag& c, const MaterializationContext& /*context*/) const {
  c.Tag = ToText<decltype(c.Tag)>(Tag);
}

void EnabledPrototype::Materialize(Frame& /*frame*/, Enabled& /*c*/, const MaterializationContext& /*context*/) const {
}

void EnablerControllerPrototype::Materialize(Frame& frame, EnablerController& c, const MaterializationContext& context) const {
  c.Actions = MaterializeList<EnablerControllerAction>(frame, context, Actions);
}

void ExplosionPrototype::Materialize(Frame& /*frame*/, Explosion& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void ForceFieldPrototype::Materialize(Frame& /*frame*/, ForceField& c, const MaterializationContext& context) const {
  c.TeamFilter = TeamFilter;
  c.Prototype = PrototypeRefOf(context);
  if (ShapeConfig.Type != Simkit::Physics::Shape3DType::None) c.Shape = ShapeConfig;
}

void GameModeComponentPrototype::Materialize(Frame& /*frame*/, GameModeComponent& c, const MaterializationContext& /*context*/) const {
  c.GameModeConfig = GameModeConfig;
}

void GrabTargetPrototype::Materialize(Frame& /*frame*/, GrabTarget& c, const MaterializationContext& /*context*/) const {
  c.GrabTargetConfig = GrabTargetConfig;
}

void HatPrototype::Materialize(Frame& /*frame*/, Hat& c, const MaterializationContext& /*context*/) const {
  c.ItemId = ToText<decltype(c.ItemId)>(ItemId);
}

void HealthPrototype::Materialize(Frame& /*frame*/, Health& c, const MaterializationContext& /*context*/) const {
  c.Amount = Amount;
  c.MaxAmount = MaxAmount;
  c.ManualDestroy = ManualDestroy;
}

void ImpassableCheckPrototype::Materialize(Frame& /*frame*/, ImpassableCheck& /*c*/, const MaterializationContext& /*context*/) const {
}

void InertiaMultiplierPrototype::Materialize(Frame& /*frame*/, InertiaMultiplier& c, const MaterializationContext& /*context*/) const {
  c.Multiplier = Multiplier;
}

void InvulnerabilityZonePrototype::Materialize(Frame& /*frame*/, InvulnerabilityZone& c, const MaterializationContext& /*context*/) const {
  c.StartDelay = StartDelay;
  c.TeamFilter = TeamFilter;
}

void JumpPadPrototype::Materialize(Frame& /*frame*/, JumpPad& c, const MaterializationContext& /*context*/) const {
  c.Layers = Layers;
  c.LaunchVelocity = LaunchVelocity;
  c.ForceCharacterState = ForceCharacterState;
  c.TeamFilter = TeamFilter;
}

void KickTargetPrototype::Materialize(Frame& /*frame*/, KickTarget& c, const MaterializationContext& context) const {
  c.IsFriendlyFireOn = IsFriendlyFireOn;
  c.Prototype = PrototypeRefOf(context);
}

void LoadoutPrototype::Materialize(Frame& /*frame*/, Loadout& c, const MaterializationContext& /*context*/) const {
  c.WeaponEntityPrototype = WeaponEntityPrototype;
  c.UtilityEntityPrototype = UtilityEntityPrototype;
}

void MapEntityGroupPrototype::Materialize(Frame& /*frame*/, MapEntityGroup& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void MapEventPrototype::Materialize(Frame& /*frame*/, MapEvent& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void MapItemPrototype::Materialize(Frame& /*frame*/, MapItem& c, const MaterializationContext& /*context*/) const {
  c.Prototype = Prototype;
}

void MovementSwitchPrototype::Materialize(Frame& /*frame*/, MovementSwitch& c, const MaterializationContext& /*context*/) const {
  c.OffPosition = OffPosition;
  c.OnPosition = OnPosition;
  c.MovementTime = MovementTime;
}

void OnActivatePrototype::Materialize(Frame& /*frame*/, OnActivate& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
  c.ActivateTimer = FP::Zero;
}

void OnDeathPrototype::Materialize(Frame& /*frame*/, OnDeath& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void OutOfBoundsPrototype::Materialize(Frame& /*frame*/, OutOfBounds& /*c*/, const MaterializationContext& /*context*/) const {
}

void OutfitPrototype::Materialize(Frame& /*frame*/, Outfit& c, const MaterializationContext& /*context*/) const {
  c.ItemId = ToText<decltype(c.ItemId)>(ItemId);
}

void ParentPrototype::Materialize(Frame& /*frame*/, Parent& /*c*/, const MaterializationContext& /*context*/) const {
}

void PlayerLinkPrototype::Materialize(Frame& /*frame*/, PlayerLink& c, const MaterializationContext& /*context*/) const {
  c.Player = Player >= 0 ? PlayerRef::FromSlot(Player) : PlayerRef::None;
}

void ProjectileHomingPrototype::Materialize(Frame& /*frame*/, ProjectileHoming& c, const MaterializationContext& /*context*/) const {
  c.HomingSpeed = HomingSpeed;
  c.PredictionFactor = PredictionFactor;
}

void ProjectileOriginOffsetPrototype::Materialize(Frame& /*frame*/, ProjectileOriginOffset& c, const MaterializationContext& /*context*/) const {
  c.AimSpaceOffsetY = AimSpaceOffsetY;
}

void ProjectilePrototype::Materialize(Frame& /*frame*/, Projectile& /*c*/, const MaterializationContext& /*context*/) const {
}

void RepairTargetPrototype::Materialize(Frame& /*frame*/, RepairTarget& c, const MaterializationContext& /*context*/) const {
  c.RepairHealthAmount = RepairHealthAmount;
  c.BuildAmount = BuildAmount;
  c.Interval = Interval;
}

void RevitalizeTargetPrototype::Materialize(Frame& /*frame*/, RevitalizeTarget& c, const MaterializationContext& /*context*/) const {
  c.RevitalizeType = RevitalizeType;
  c.HealthAmountToRevitalize = HealthAmountToRevitalize;
  c.Interval = Interval;
}

void ReviveTargetPrototype::Materialize(Frame& /*frame*/, ReviveTarget& c, const MaterializationContext& /*context*/) const {
  c.ReviveHealthPercent = ReviveHealthPercent;
}

void ScoreConfigurationPrototype::Materialize(Frame& /*frame*/, ScoreConfiguration& c, const MaterializationContext& /*context*/) const {
  c.PlayerScoreConfig = PlayerScoreConfig;
  c.TeamScoreConfig = TeamScoreConfig;
}

void ScoreOnKillPrototype::Materialize(Frame& /*frame*/, ScoreOnKill& c, const MaterializationContext& /*context*/) const {
  c.ScoreType = ScoreType;
}

void SetTargetAsParentPrototype::Materialize(Frame& /*frame*/, SetTargetAsParent& /*c*/, const MaterializationContext& /*context*/) const {
}

void SetTargetingFlagsPrototype::Materialize(Frame& /*frame*/, SetTargetingFlags& c, const MaterializationContext& /*context*/) const {
  c.EnableFlags = EnableFlags;
  c.DisableFlags = DisableFlags;
}

void ShoulderPadsPrototype::Materialize(Frame& /*frame*/, ShoulderPads& c, const MaterializationContext& /*context*/) const {
  c.ItemId = ToText<decltype(c.ItemId)>(ItemId);
}

void SpawnIntervalPrototype::Materialize(Frame& /*frame*/, SpawnInterval& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
  c.SpawnTimer = InitialDelay;
}

void SpawnProtectionPrototype::Materialize(Frame& /*frame*/, SpawnProtection& /*c*/, const MaterializationContext& /*context*/) const {
}

void SpawnWithConditionPrototype::Materialize(Frame& /*frame*/, SpawnWithCondition& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
  c.SpawnTimer = InitialDelay;
}

void SpawnpointPrototype::Materialize(Frame& /*frame*/, Spawnpoint& c, const MaterializationContext& context) const {
  c.Prototype = Prototype;
  c.SpawnDelay = SpawnDelay;
  c.SpawnDelayIncreasePerSpawn = SpawnDelayIncreasePerSpawn;
  c.DespawnDelay = DespawnDelay;
  c.DespawnRange = DespawnRange;
  c.YieldOnDisable = YieldOnDisable;
  c.YieldTargetEntity = context.ResolveMapEntity(YieldTargetEntity);
}

void SpeedMultiplierPrototype::Materialize(Frame& /*frame*/, SpeedMultiplier& /*c*/, const MaterializationContext& /*context*/) const {
}

void SpeedZonePrototype::Materialize(Frame& /*frame*/, SpeedZone& c, const MaterializationContext& /*context*/) const {
  c.SpeedPercent = SpeedPercent;
  c.Drag = Drag;
}

void StaticColliderReferencePrototype::Materialize(Frame& /*frame*/, StaticColliderReference& c, const MaterializationContext& /*context*/) const {
  c.StaticColliderIndex = StaticColliderIndex;
}

void StatusEffectPrototype::Materialize(Frame& /*frame*/, StatusEffect& /*c*/, const MaterializationContext& /*context*/) const {
}

void TagPrototype::Materialize(Frame& /*frame*/, Tag& c, const MaterializationContext& /*context*/) const {
  c.Name = ToText<decltype(c.Name)>(Name);
}

void TargetReferencePrototype::Materialize(Frame& /*frame*/, TargetReference& /*c*/, const MaterializationContext& /*context*/) const {
}

void TeamDeathmatchPrototype::Materialize(Frame& /*frame*/, TeamDeathmatch& /*c*/, const MaterializationContext& /*context*/) const {
}

void TeamPrototype::Materialize(Frame& /*frame*/, Team& c, const MaterializationContext& /*context*/) const {
  c.TeamId = TeamId;
}

void TeamScoreVictoryPrototype::Materialize(Frame& /*frame*/, TeamScoreVictory& c, const MaterializationContext& /*context*/) const {
  c.ScoreLimit = ScoreLimit;
}

void TemperaturePrototype::Materialize(Frame& /*frame*/, Temperature& /*c*/, const MaterializationContext& /*context*/) const {
}

void TutorialPrototype::Materialize(Frame& /*frame*/, Tutorial& c, const MaterializationContext& context) const {
  c.CapturePoint = context.ResolveMapEntity(CapturePoint);
}

void VehiclePrototype::Materialize(Frame& /*frame*/, Vehicle& c, const MaterializationContext& /*context*/) const {
  c.VehicleConfig = VehicleConfig;
  c.State = State;
}

void WeaponActivateOnHoldPrototype::Materialize(Frame& /*frame*/, WeaponActivateOnHold& c, const MaterializationContext& /*context*/) const {
  c.MinAimDuration = MinAimDuration;
  c.ActiveDuration = ActiveDuration;
  c.ActivationRequiresTarget = ActivationRequiresTarget;
}

void WeaponActivateOnPressPrototype::Materialize(Frame& /*frame*/, WeaponActivateOnPress& /*c*/, const MaterializationContext& /*context*/) const {
}

void WeaponActivateOnReleasePrototype::Materialize(Frame& /*frame*/, WeaponActivateOnRelease& c, const MaterializationContext& /*context*/) const {
  c.MinAimDuration = MinAimDuration;
  c.ActiveDuration = ActiveDuration;
  c.ActivationRequiresTarget = ActivationRequiresTarget;
}

void WeaponActivatePeriodicPrototype::Materialize(Frame& /*frame*/, WeaponActivatePeriodic& c, const MaterializationContext& /*context*/) const {
  c.AimDuration = AimDuration;
  c.ActiveDuration = ActiveDuration;
}

void WeaponCooldownPrototype::Materialize(Frame& /*frame*/, WeaponCooldown& c, const MaterializationContext& /*context*/) const {
  c.CooldownStartFrame = -1;
}

void WeaponFireratePrototype::Materialize(Frame& /*frame*/, WeaponFirerate& /*c*/, const MaterializationContext& /*context*/) const {
}

void WeaponOverheatPrototype::Materialize(Frame& /*frame*/, WeaponOverheat& /*c*/, const MaterializationContext& /*context*/) const {
}

void WeaponPostActivateChildPrototype::Materialize(Frame& /*frame*/, WeaponPostActivateChild& c, const MaterializationContext& /*context*/) const {
  c.CanActivate = CanActivate;
  c.ActivateIfOrphaned = ActivateIfOrphaned;
  c.ActivationTime = ActivationTime;
}

void WeaponPostActivatePrototype::Materialize(Frame& /*frame*/, WeaponPostActivate& /*c*/, const MaterializationContext& /*context*/) const {
}

void WeaponPrototype::Materialize(Frame& frame, Weapon& c, const MaterializationContext& /*context*/) const {
  c.WeaponConfig = WeaponConfig;
  c.WeaponState = WeaponState::Idle;
  c.RNG = RNGSession(frame.Number());
}

void WeaponReloadPrototype::Materialize(Frame& /*frame*/, WeaponReload& c, const MaterializationContext& /*context*/) const {
  c.Ammo = MaxAmmo;
  c.ReloadStartFrame = -1;
}

void WeaponShootProjectilePrototype::Materialize(Frame& /*frame*/, WeaponShootProjectile& /*c*/, const MaterializationContext& /*context*/) const {
}

void WeaponSpawnEntityPrototype::Materialize(Frame& /*frame*/, WeaponSpawnEntity& /*c*/, const MaterializationContext& /*context*/) const {
}

void ZoneMapPrototype::Materialize(Frame& /*frame*/, ZoneMap& c, const MaterializationContext& context) const {
  c.Prototype = PrototypeRefOf(context);
}

void ZonePrototype::Materialize(Frame& frame, Zone& c, const MaterializationContext& /*context*/) const {
  c.EntitiesInZone = frame.AllocateHashSet<EntityRef>();
}

void RegisterComponentPrototypes(Json::AssetLoader& loader) {
  loader.RegisterComponentPrototype<AIAimingPrototype>("AIAimingPrototype", [](const json& j, AIAimingPrototype& p, Json::AssetLoader&) {
    p.Targeting = ReadAITargetingParams(j, "Targeting");
  });
  loader.RegisterComponentPrototype<AIDangerZonePrototype>("AIDangerZonePrototype", [](const json& j, AIDangerZonePrototype& p, Json::AssetLoader&) {
    p.Radius = Json::GetFP(j, "Radius");
  });
  loader.RegisterComponentPrototype<AISafeZonePrototype>("AISafeZonePrototype", [](const json& /*j*/, AISafeZonePrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<AIWaypointsPrototype>("AIWaypointsPrototype", [](const json& /*j*/, AIWaypointsPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<AimTargetPrototype>("AimTargetPrototype", [](const json& j, AimTargetPrototype& p, Json::AssetLoader&) {
    p.Offset = Json::GetFPVector3(j, "Offset");
    p.Size = Json::GetFP(j, "Size");
    p.AimAssistFactor = Json::GetFP(j, "AimAssistFactor");
    p.Type = static_cast<Simulation::TargetTypeFilter>(GetInt32(j, "Type"));
    p.Flags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "Flags"));
  });
  loader.RegisterComponentPrototype<AimingPrototype>("AimingPrototype", [](const json& j, AimingPrototype& p, Json::AssetLoader&) {
    p.aimSettings = ReadAimSettings(j, "aimSettings");
    p.PreserveCurrentTarget = Json::GetBool(j, "PreserveCurrentTarget");
    p.RequireWeaponLOS = Json::GetBool(j, "RequireWeaponLOS");
    p.ViewConfig = ReadAimingViewConfig(j, "ViewConfig");
  });
  loader.RegisterComponentPrototype<ApplyStatusEffectPrototype>("ApplyStatusEffectPrototype", [](const json& j, ApplyStatusEffectPrototype& p, Json::AssetLoader&) {
    p.StatusEffectConfig = {Json::GetUInt64(j, "StatusEffectConfig")};
  });
  loader.RegisterComponentPrototype<AttackAndDefendPrototype>("AttackAndDefendPrototype", [](const json& j, AttackAndDefendPrototype& p, Json::AssetLoader&) {
    p.CapturePointEntities = GetArray<std::int32_t>(j, "CapturePointEntities", ReadInt32);
  });
  loader.RegisterComponentPrototype<BuildablePrototype>("BuildablePrototype", [](const json& j, BuildablePrototype& p, Json::AssetLoader&) {
    p.Prototype = {Json::GetUInt64(j, "Prototype")};
    p.BuildLocalPosition = Json::GetFPVector3(j, "BuildLocalPosition");
    p.BuildLocalRotation = Json::GetFPVector3(j, "BuildLocalRotation");
    p.SetAsChild = Json::GetBool(j, "SetAsChild");
    p.ProgressAmount = GetInt32(j, "ProgressAmount");
    p.ProgressRequireAmount = GetInt32(j, "ProgressRequireAmount");
  });
  loader.RegisterComponentPrototype<BulletPenetrationPrototype>("BulletPenetrationPrototype", [](const json& j, BulletPenetrationPrototype& p, Json::AssetLoader&) {
    p.PenetrationCount = GetInt32(j, "PenetrationCount");
  });
  loader.RegisterComponentPrototype<CapturePointPrototype>("CapturePointPrototype", [](const json& j, CapturePointPrototype& p, Json::AssetLoader&) {
    p.Index = GetInt32(j, "Index");
    p.Name = Json::GetString(j, "Name");
    p.AddedTimeOnCapture = GetInt32(j, "AddedTimeOnCapture");
    p.Radius = Json::GetFP(j, "Radius");
    p.Height = Json::GetFP(j, "Height");
    p.MaxCapturePoint = Json::GetFP(j, "MaxCapturePoint");
    p.CaptureRateLimit = Json::GetFP(j, "CaptureRateLimit");
    p.CaptureRatePerPlayer = Json::GetFP(j, "CaptureRatePerPlayer");
    p.DefendRate = Json::GetFP(j, "DefendRate");
    p.OvertimeCaptureLimit = Json::GetFP(j, "OvertimeCaptureLimit");
    p.OvertimeCaptureRatePerPlayer = Json::GetFP(j, "OvertimeCaptureRatePerPlayer");
    p.OvertimeDefendRate = Json::GetFP(j, "OvertimeDefendRate");
  });
  loader.RegisterComponentPrototype<CharacterPrototype>("CharacterPrototype", [](const json& j, CharacterPrototype& p, Json::AssetLoader&) {
    p.CharacterConfig = {Json::GetUInt64(j, "CharacterConfig")};
    p.ClassConfig = {Json::GetUInt64(j, "ClassConfig")};
    p.State = static_cast<Simulation::CharacterState>(GetInt32(j, "State"));
  });
  loader.RegisterComponentPrototype<CharacterSpawnpointPrototype>("CharacterSpawnpointPrototype", [](const json& /*j*/, CharacterSpawnpointPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<ColliderEnablerPrototype>("ColliderEnablerPrototype", [](const json& /*j*/, ColliderEnablerPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<CustomViewPrototype>("CustomViewPrototype", [](const json& j, CustomViewPrototype& p, Json::AssetLoader&) {
    p.View = Json::GetString(j, "View");
    p.ViewTemplate = Json::GetString(j, "ViewTemplate");
  });
  loader.RegisterComponentPrototype<DamageAssetReferencePrototype>("DamageAssetReferencePrototype", [](const json& j, DamageAssetReferencePrototype& p, Json::AssetLoader&) {
    p.Asset = Json::GetUInt64(j, "Asset");
  });
  loader.RegisterComponentPrototype<DamageReductionPrototype>("DamageReductionPrototype", [](const json& j, DamageReductionPrototype& p, Json::AssetLoader&) {
    p.Modifiers = GetArray<DamageModifierPrototype>(j, "Modifiers", ReadDamageModifier);
  });
  loader.RegisterComponentPrototype<DamageTargetPrototype>("DamageTargetPrototype", [](const json& j, DamageTargetPrototype& p, Json::AssetLoader&) {
    p.DamageAmount = GetInt32(j, "DamageAmount");
    p.Interval = Json::GetFP(j, "Interval");
    p.Targets = static_cast<Simulation::TargetTypes>(GetInt32(j, "Targets"));
  });
  loader.RegisterComponentPrototype<DamageZonePrototype>("DamageZonePrototype", [](const json& j, DamageZonePrototype& p, Json::AssetLoader&) {
    p.Config = {Json::GetUInt64(j, "Config")};
    p.TeamFilter = static_cast<Simulation::TeamFlags>(GetInt32(j, "TeamFilter"));
  });
  loader.RegisterComponentPrototype<DestroyTimerPrototype>("DestroyTimerPrototype", [](const json& j, DestroyTimerPrototype& p, Json::AssetLoader&) {
    p.Timer = Json::GetFP(j, "Timer");
    p.DestroyType = static_cast<Simulation::EntityDestroyType>(GetInt32(j, "DestroyType"));
  });
  loader.RegisterComponentPrototype<DronePrototype>("DronePrototype", [](const json& j, DronePrototype& p, Json::AssetLoader&) {
    p.Acceleration = Json::GetFP(j, "Acceleration");
    p.MaxSpeed = Json::GetFP(j, "MaxSpeed");
    p.VerticalAcceleration = Json::GetFP(j, "VerticalAcceleration");
    p.TargetVerticalOffset = Json::GetFP(j, "TargetVerticalOffset");
    p.FollowRadius = Json::GetFP(j, "FollowRadius");
    p.RandomOffsetRadius = Json::GetFP(j, "RandomOffsetRadius");
    p.RandomOffsetInterval = Json::GetFP(j, "RandomOffsetInterval");
    p.DeployTime = Json::GetFP(j, "DeployTime");
    p.AccelerationLeaningFactor = Json::GetFP(j, "AccelerationLeaningFactor");
    p.TurningTorque = Json::GetFP(j, "TurningTorque");
    p.LeaningTorque = Json::GetFP(j, "LeaningTorque");
    p.ExpireIfTargetIsEnemy = Json::GetBool(j, "ExpireIfTargetIsEnemy");
  });
  loader.RegisterComponentPrototype<EnabledExclusiveTagPrototype>("EnabledExclusiveTagPrototype", [](const json& j, EnabledExclusiveTagPrototype& p, Json::AssetLoader&) {
    p.Tag = GetText<decltype(EnabledExclusiveTag::Tag)>(j, "Tag", "EnabledExclusiveTagPrototype");
  });
  loader.RegisterComponentPrototype<EnabledPrototype>("EnabledPrototype", [](const json& /*j*/, EnabledPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<EnablerControllerPrototype>("EnablerControllerPrototype", [](const json& j, EnablerControllerPrototype& p, Json::AssetLoader&) {
    p.Actions = GetArray<EnablerControllerActionPrototype>(j, "Actions", ReadEnablerControllerAction);
  });
  loader.RegisterComponentPrototype<ExplosionPrototype>("ExplosionPrototype", [](const json& j, ExplosionPrototype& p, Json::AssetLoader&) {
    p.HitLayerMask = static_cast<std::uint32_t>(Json::GetUInt64(j, "HitLayerMask"));
    p.HitTargets = static_cast<Simulation::TargetTypes>(GetInt32(j, "HitTargets"));
    p.IgnoreCharacterStates = static_cast<Simulation::CharacterState>(GetInt32(j, "IgnoreCharacterStates"));
    p.Damage = GetInt32(j, "Damage");
    p.InfantryDamagePercent = Json::GetFP(j, "InfantryDamagePercent");
    p.VehicleDamagePercent = Json::GetFP(j, "VehicleDamagePercent");
    p.Radius = Json::GetFP(j, "Radius");
    p.FalloffStart = Json::GetFP(j, "FalloffStart");
    p.HorizontalForce = Json::GetFP(j, "HorizontalForce");
    p.VerticalForce = Json::GetFP(j, "VerticalForce");
    p.AngularForce = Json::GetFP(j, "AngularForce");
  });
  loader.RegisterComponentPrototype<ForceFieldPrototype>("ForceFieldPrototype", [](const json& j, ForceFieldPrototype& p, Json::AssetLoader&) {
    p.TeamFilter = static_cast<Simulation::TeamFlags>(GetInt32(j, "TeamFilter"));
    p.ShapeConfig = ReadShape(j, "ShapeConfig");
    p.Layers = static_cast<std::uint32_t>(Json::GetUInt64(j, "Layers"));
    p.PushVelocity = Json::GetFP(j, "PushVelocity");
  });
  loader.RegisterComponentPrototype<GameModeComponentPrototype>("GameModeComponentPrototype", [](const json& j, GameModeComponentPrototype& p, Json::AssetLoader&) {
    p.GameModeConfig = {Json::GetUInt64(j, "GameModeConfig")};
  });
  loader.RegisterComponentPrototype<GrabTargetPrototype>("GrabTargetPrototype", [](const json& j, GrabTargetPrototype& p, Json::AssetLoader&) {
    p.GrabTargetConfig = {Json::GetUInt64(j, "GrabTargetConfig")};
  });
  loader.RegisterComponentPrototype<HatPrototype>("HatPrototype", [](const json& j, HatPrototype& p, Json::AssetLoader&) {
    p.ItemId = GetText<decltype(Hat::ItemId)>(j, "ItemId", "HatPrototype");
  });
  loader.RegisterComponentPrototype<HealthPrototype>("HealthPrototype", [](const json& j, HealthPrototype& p, Json::AssetLoader&) {
    p.Amount = GetInt32(j, "Amount");
    p.MaxAmount = GetInt32(j, "MaxAmount");
    p.ManualDestroy = Json::GetBool(j, "ManualDestroy");
  });
  loader.RegisterComponentPrototype<ImpassableCheckPrototype>("ImpassableCheckPrototype", [](const json& /*j*/, ImpassableCheckPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<InertiaMultiplierPrototype>("InertiaMultiplierPrototype", [](const json& j, InertiaMultiplierPrototype& p, Json::AssetLoader&) {
    p.Multiplier = Json::GetFPVector3(j, "Multiplier");
  });
  loader.RegisterComponentPrototype<InvulnerabilityZonePrototype>("InvulnerabilityZonePrototype", [](const json& j, InvulnerabilityZonePrototype& p, Json::AssetLoader&) {
    p.StartDelay = Json::GetFP(j, "StartDelay");
    p.TeamFilter = static_cast<Simulation::TeamFlags>(GetInt32(j, "TeamFilter"));
  });
  loader.RegisterComponentPrototype<JumpPadPrototype>("JumpPadPrototype", [](const json& j, JumpPadPrototype& p, Json::AssetLoader&) {
    p.Layers = static_cast<std::uint32_t>(Json::GetUInt64(j, "Layers"));
    p.LaunchVelocity = Json::GetFPVector3(j, "LaunchVelocity");
    p.ForceCharacterState = static_cast<Simulation::JumpPadCharacterState>(GetInt32(j, "ForceCharacterState"));
    p.TeamFilter = static_cast<Simulation::TeamFlags>(GetInt32(j, "TeamFilter"));
  });
  loader.RegisterComponentPrototype<KickTargetPrototype>("KickTargetPrototype", [](const json& j, KickTargetPrototype& p, Json::AssetLoader&) {
    p.IsFriendlyFireOn = Json::GetBool(j, "IsFriendlyFireOn");
    p.KickForce = Json::GetFPVector2(j, "KickForce");
    p.KickAngularForce = Json::GetFP(j, "KickAngularForce");
    p.KickDamage = GetInt32(j, "KickDamage");
  });
  loader.RegisterComponentPrototype<LoadoutPrototype>("LoadoutPrototype", [](const json& j, LoadoutPrototype& p, Json::AssetLoader&) {
    p.WeaponEntityPrototype = {Json::GetUInt64(j, "WeaponEntityPrototype")};
    p.UtilityEntityPrototype = {Json::GetUInt64(j, "UtilityEntityPrototype")};
  });
  loader.RegisterComponentPrototype<MapEntityGroupPrototype>("MapEntityGroupPrototype", [](const json& j, MapEntityGroupPrototype& p, Json::AssetLoader&) {
    p.GroupEntities = GetArray<std::int32_t>(j, "GroupEntities", ReadInt32);
  });
  loader.RegisterComponentPrototype<MapEventPrototype>("MapEventPrototype", [](const json& j, MapEventPrototype& p, Json::AssetLoader&) {
    p.PreTriggerTimeSeconds = Json::GetFP(j, "PreTriggerTimeSeconds");
    p.PreActionTimeSeconds = Json::GetFP(j, "PreActionTimeSeconds");
  });
  loader.RegisterComponentPrototype<MapItemPrototype>("MapItemPrototype", [](const json& j, MapItemPrototype& p, Json::AssetLoader&) {
    p.Prototype = {Json::GetUInt64(j, "Prototype")};
  });
  loader.RegisterComponentPrototype<MovementSwitchPrototype>("MovementSwitchPrototype", [](const json& j, MovementSwitchPrototype& p, Json::AssetLoader&) {
    p.OffPosition = Json::GetFPVector3(j, "OffPosition");
    p.OnPosition = Json::GetFPVector3(j, "OnPosition");
    p.MovementTime = Json::GetFP(j, "MovementTime");
  });
  loader.RegisterComponentPrototype<OnActivatePrototype>("OnActivatePrototype", [](const json& j, OnActivatePrototype& p, Json::AssetLoader&) {
    p.ActivationTime = Json::GetFP(j, "ActivationTime");
  });
  loader.RegisterComponentPrototype<OnDeathPrototype>("OnDeathPrototype", [](const json& /*j*/, OnDeathPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<OutOfBoundsPrototype>("OutOfBoundsPrototype", [](const json& /*j*/, OutOfBoundsPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<OutfitPrototype>("OutfitPrototype", [](const json& j, OutfitPrototype& p, Json::AssetLoader&) {
    p.ItemId = GetText<decltype(Outfit::ItemId)>(j, "ItemId", "OutfitPrototype");
  });
  loader.RegisterComponentPrototype<ParentPrototype>("ParentPrototype", [](const json& j, ParentPrototype& p, Json::AssetLoader&) {
    p.ChildEntityDefs = GetArray<ChildEntityDefPrototype>(j, "ChildEntityDefs", ReadChildEntityDef);
  });
  loader.RegisterComponentPrototype<PlayerLinkPrototype>("PlayerLinkPrototype", [](const json& j, PlayerLinkPrototype& p, Json::AssetLoader&) {
    p.Player = GetInt32(j, "Player", -1);
  });
  loader.RegisterComponentPrototype<ProjectileHomingPrototype>("ProjectileHomingPrototype", [](const json& j, ProjectileHomingPrototype& p, Json::AssetLoader&) {
    p.HomingSpeed = Json::GetFP(j, "HomingSpeed");
    p.PredictionFactor = Json::GetFP(j, "PredictionFactor");
  });
  loader.RegisterComponentPrototype<ProjectileOriginOffsetPrototype>("ProjectileOriginOffsetPrototype", [](const json& j, ProjectileOriginOffsetPrototype& p, Json::AssetLoader&) {
    p.AimSpaceOffsetY = Json::GetFP(j, "AimSpaceOffsetY");
  });
  loader.RegisterComponentPrototype<ProjectilePrototype>("ProjectilePrototype", [](const json& j, ProjectilePrototype& p, Json::AssetLoader&) {
    p.HitTargets = static_cast<Simulation::TargetTypes>(GetInt32(j, "HitTargets"));
    p.FlyThroughCharacterStates = static_cast<Simulation::CharacterState>(GetInt32(j, "FlyThroughCharacterStates"));
    p.HitDamage = GetInt32(j, "HitDamage");
    p.HitTemperatureAdd = Json::GetFP(j, "HitTemperatureAdd");
    p.HitTemperatureMax = Json::GetFP(j, "HitTemperatureMax");
    p.DamageType = static_cast<Simulation::DamageType>(GetInt32(j, "DamageType"));
    p.InfantryDamagePercent = Json::GetFP(j, "InfantryDamagePercent");
    p.VehicleDamagePercent = Json::GetFP(j, "VehicleDamagePercent");
    p.CollisionForce = Json::GetFP(j, "CollisionForce");
    p.CollisionForceUp = Json::GetFP(j, "CollisionForceUp");
    p.ForceRagdoll = Json::GetBool(j, "ForceRagdoll");
    p.Speed = Json::GetFP(j, "Speed");
    p.TimeToLive = Json::GetFP(j, "TimeToLive");
    p.HitRadius = Json::GetFP(j, "HitRadius");
    p.HitLayerMask = static_cast<std::uint32_t>(Json::GetUInt64(j, "HitLayerMask"));
    p.GravityMultiplier = Json::GetFP(j, "GravityMultiplier");
    p.Bounciness = Json::GetFP(j, "Bounciness");
    p.BounceFriction = Json::GetFP(j, "BounceFriction");
    p.RotateToVelocity = Json::GetBool(j, "RotateToVelocity");
    p.RandomAngularVelocity = Json::GetFPVector3(j, "RandomAngularVelocity");
    p.RadiusForRotation = Json::GetFP(j, "RadiusForRotation");
    p.ExplosionPrototype = {Json::GetUInt64(j, "ExplosionPrototype")};
    p.ExplodeOnHit = Json::GetBool(j, "ExplodeOnHit");
    p.ExplodeOnExpire = Json::GetBool(j, "ExplodeOnExpire");
    p.OnHitPrototype = {Json::GetUInt64(j, "OnHitPrototype")};
    p.OnHitRotateToHitNormal = Json::GetBool(j, "OnHitRotateToHitNormal");
    p.GroundLayerMask = static_cast<std::uint32_t>(Json::GetUInt64(j, "GroundLayerMask"));
    p.GroundCheckDistance = Json::GetFP(j, "GroundCheckDistance");
    p.DeployablePrototype = {Json::GetUInt64(j, "DeployablePrototype")};
  });
  loader.RegisterComponentPrototype<RepairTargetPrototype>("RepairTargetPrototype", [](const json& j, RepairTargetPrototype& p, Json::AssetLoader&) {
    p.RepairHealthAmount = GetInt32(j, "RepairHealthAmount");
    p.BuildAmount = GetInt32(j, "BuildAmount");
    p.Interval = Json::GetFP(j, "Interval");
  });
  loader.RegisterComponentPrototype<RevitalizeTargetPrototype>("RevitalizeTargetPrototype", [](const json& j, RevitalizeTargetPrototype& p, Json::AssetLoader&) {
    p.RevitalizeType = static_cast<Simulation::RevitalizeType>(GetInt32(j, "RevitalizeType"));
    p.HealthAmountToRevitalize = GetInt32(j, "HealthAmountToRevitalize");
    p.Interval = Json::GetFP(j, "Interval");
  });
  loader.RegisterComponentPrototype<ReviveTargetPrototype>("ReviveTargetPrototype", [](const json& j, ReviveTargetPrototype& p, Json::AssetLoader&) {
    p.ReviveHealthPercent = Json::GetFP(j, "ReviveHealthPercent");
  });
  loader.RegisterComponentPrototype<ScoreConfigurationPrototype>("ScoreConfigurationPrototype", [](const json& j, ScoreConfigurationPrototype& p, Json::AssetLoader&) {
    p.PlayerScoreConfig = {Json::GetUInt64(j, "PlayerScoreConfig")};
    p.TeamScoreConfig = {Json::GetUInt64(j, "TeamScoreConfig")};
  });
  loader.RegisterComponentPrototype<ScoreOnKillPrototype>("ScoreOnKillPrototype", [](const json& j, ScoreOnKillPrototype& p, Json::AssetLoader&) {
    p.ScoreType = static_cast<Simulation::ScoreType>(GetInt32(j, "ScoreType"));
  });
  loader.RegisterComponentPrototype<SetTargetAsParentPrototype>("SetTargetAsParentPrototype", [](const json& /*j*/, SetTargetAsParentPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<SetTargetingFlagsPrototype>("SetTargetingFlagsPrototype", [](const json& j, SetTargetingFlagsPrototype& p, Json::AssetLoader&) {
    p.EnableFlags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "EnableFlags"));
    p.DisableFlags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "DisableFlags"));
  });
  loader.RegisterComponentPrototype<ShoulderPadsPrototype>("ShoulderPadsPrototype", [](const json& j, ShoulderPadsPrototype& p, Json::AssetLoader&) {
    p.ItemId = GetText<decltype(ShoulderPads::ItemId)>(j, "ItemId", "ShoulderPadsPrototype");
  });
  loader.RegisterComponentPrototype<SpawnIntervalPrototype>("SpawnIntervalPrototype", [](const json& j, SpawnIntervalPrototype& p, Json::AssetLoader&) {
    p.SpawnPrototype = {Json::GetUInt64(j, "SpawnPrototype")};
    p.Interval = Json::GetFP(j, "Interval");
    p.InitialDelay = Json::GetFP(j, "InitialDelay");
    p.SpawnParams = ReadSpawnEntityParams(j, "SpawnParams");
  });
  loader.RegisterComponentPrototype<SpawnProtectionPrototype>("SpawnProtectionPrototype", [](const json& /*j*/, SpawnProtectionPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<SpawnWithConditionPrototype>("SpawnWithConditionPrototype", [](const json& j, SpawnWithConditionPrototype& p, Json::AssetLoader&) {
    p.SpawnPrototype = {Json::GetUInt64(j, "SpawnPrototype")};
    p.InitialDelay = Json::GetFP(j, "InitialDelay");
    p.RequiredFlags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "RequiredFlags"));
    p.AnyFlags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "AnyFlags"));
    p.SkipFlags = static_cast<Simulation::TargetingFlags>(GetInt32(j, "SkipFlags"));
  });
  loader.RegisterComponentPrototype<SpawnpointPrototype>("SpawnpointPrototype", [](const json& j, SpawnpointPrototype& p, Json::AssetLoader&) {
    p.Prototype = {Json::GetUInt64(j, "Prototype")};
    p.SpawnDelay = Json::GetFP(j, "SpawnDelay");
    p.SpawnDelayIncreasePerSpawn = Json::GetFP(j, "SpawnDelayIncreasePerSpawn");
    p.DespawnDelay = Json::GetFP(j, "DespawnDelay");
    p.DespawnRange = Json::GetFP(j, "DespawnRange");
    p.YieldOnDisable = Json::GetBool(j, "YieldOnDisable");
    p.YieldTargetEntity = GetInt32(j, "YieldTargetEntity", -1);
  });
  loader.RegisterComponentPrototype<SpeedMultiplierPrototype>("SpeedMultiplierPrototype", [](const json& /*j*/, SpeedMultiplierPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<SpeedZonePrototype>("SpeedZonePrototype", [](const json& j, SpeedZonePrototype& p, Json::AssetLoader&) {
    p.SpeedPercent = Json::GetFP(j, "SpeedPercent");
    p.Drag = Json::GetFP(j, "Drag");
  });
  loader.RegisterComponentPrototype<StaticColliderReferencePrototype>("StaticColliderReferencePrototype", [](const json& j, StaticColliderReferencePrototype& p, Json::AssetLoader&) {
    p.StaticColliderIndex = GetInt32(j, "StaticColliderIndex");
  });
  loader.RegisterComponentPrototype<StatusEffectPrototype>("StatusEffectPrototype", [](const json& /*j*/, StatusEffectPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<TagPrototype>("TagPrototype", [](const json& j, TagPrototype& p, Json::AssetLoader&) {
    p.Name = GetText<decltype(Simulation::Tag::Name)>(j, "Name", "TagPrototype");
  });
  loader.RegisterComponentPrototype<TargetReferencePrototype>("TargetReferencePrototype", [](const json& /*j*/, TargetReferencePrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<TeamDeathmatchPrototype>("TeamDeathmatchPrototype", [](const json& /*j*/, TeamDeathmatchPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<TeamPrototype>("TeamPrototype", [](const json& j, TeamPrototype& p, Json::AssetLoader&) {
    p.TeamId = GetInt32(j, "TeamId");
  });
  loader.RegisterComponentPrototype<TeamScoreVictoryPrototype>("TeamScoreVictoryPrototype", [](const json& j, TeamScoreVictoryPrototype& p, Json::AssetLoader&) {
    p.ScoreLimit = GetInt32(j, "ScoreLimit");
  });
  loader.RegisterComponentPrototype<TemperaturePrototype>("TemperaturePrototype", [](const json& /*j*/, TemperaturePrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<TutorialPrototype>("TutorialPrototype", [](const json& j, TutorialPrototype& p, Json::AssetLoader&) {
    p.CapturePoint = GetInt32(j, "CapturePoint", -1);
  });
  loader.RegisterComponentPrototype<VehiclePrototype>("VehiclePrototype", [](const json& j, VehiclePrototype& p, Json::AssetLoader&) {
    p.VehicleConfig = {Json::GetUInt64(j, "VehicleConfig")};
    p.State = static_cast<Simulation::VehicleState>(GetInt32(j, "State"));
  });
  loader.RegisterComponentPrototype<WeaponActivateOnHoldPrototype>("WeaponActivateOnHoldPrototype", [](const json& j, WeaponActivateOnHoldPrototype& p, Json::AssetLoader&) {
    p.MinAimDuration = Json::GetFP(j, "MinAimDuration");
    p.ActiveDuration = Json::GetFP(j, "ActiveDuration");
    p.ActivationRequiresTarget = Json::GetBool(j, "ActivationRequiresTarget");
  });
  loader.RegisterComponentPrototype<WeaponActivateOnPressPrototype>("WeaponActivateOnPressPrototype", [](const json& /*j*/, WeaponActivateOnPressPrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<WeaponActivateOnReleasePrototype>("WeaponActivateOnReleasePrototype", [](const json& j, WeaponActivateOnReleasePrototype& p, Json::AssetLoader&) {
    p.MinAimDuration = Json::GetFP(j, "MinAimDuration");
    p.ActiveDuration = Json::GetFP(j, "ActiveDuration");
    p.ActivationRequiresTarget = Json::GetBool(j, "ActivationRequiresTarget");
  });
  loader.RegisterComponentPrototype<WeaponActivatePeriodicPrototype>("WeaponActivatePeriodicPrototype", [](const json& j, WeaponActivatePeriodicPrototype& p, Json::AssetLoader&) {
    p.AimDuration = Json::GetFP(j, "AimDuration");
    p.ActiveDuration = Json::GetFP(j, "ActiveDuration");
  });
  loader.RegisterComponentPrototype<WeaponCooldownPrototype>("WeaponCooldownPrototype", [](const json& j, WeaponCooldownPrototype& p, Json::AssetLoader&) {
    p.CooldownSeconds = Json::GetFP(j, "CooldownSeconds");
  });
  loader.RegisterComponentPrototype<WeaponFireratePrototype>("WeaponFireratePrototype", [](const json& j, WeaponFireratePrototype& p, Json::AssetLoader&) {
    p.FireRatePerSecond = Json::GetFP(j, "FireRatePerSecond");
  });
  loader.RegisterComponentPrototype<WeaponOverheatPrototype>("WeaponOverheatPrototype", [](const json& j, WeaponOverheatPrototype& p, Json::AssetLoader&) {
    p.OverheatLimit = Json::GetFP(j, "OverheatLimit");
    p.OverheatAddAmount = Json::GetFP(j, "OverheatAddAmount");
    p.OverheatRemovalAmount = Json::GetFP(j, "OverheatRemovalAmount");
    p.OverheatDuration = Json::GetFP(j, "OverheatDuration");
  });
  loader.RegisterComponentPrototype<WeaponPostActivateChildPrototype>("WeaponPostActivateChildPrototype", [](const json& j, WeaponPostActivateChildPrototype& p, Json::AssetLoader&) {
    p.CanActivate = Json::GetBool(j, "CanActivate");
    p.ActivateIfOrphaned = Json::GetBool(j, "ActivateIfOrphaned");
    p.ActivationTime = Json::GetFP(j, "ActivationTime");
  });
  loader.RegisterComponentPrototype<WeaponPostActivatePrototype>("WeaponPostActivatePrototype", [](const json& /*j*/, WeaponPostActivatePrototype& /*p*/, Json::AssetLoader&) {
  });
  loader.RegisterComponentPrototype<WeaponPrototype>("WeaponPrototype", [](const json& j, WeaponPrototype& p, Json::AssetLoader&) {
    p.WeaponConfig = {Json::GetUInt64(j, "WeaponConfig")};
    p.ShootingStates = static_cast<Simulation::CharacterState>(GetInt32(j, "ShootingStates"));
    p.ShootMoveSpeedMultiplier = Json::GetFP(j, "ShootMoveSpeedMultiplier");
  });
  loader.RegisterComponentPrototype<WeaponReloadPrototype>("WeaponReloadPrototype", [](const json& j, WeaponReloadPrototype& p, Json::AssetLoader&) {
    p.MaxAmmo = GetInt32(j, "MaxAmmo");
    p.ReloadStartDelay = Json::GetFP(j, "ReloadStartDelay");
    p.ReloadDuration = Json::GetFP(j, "ReloadDuration");
    p.ReloadAmmoCount = GetInt32(j, "ReloadAmmoCount");
    p.ReloadWhileShooting = Json::GetBool(j, "ReloadWhileShooting");
  });
  loader.RegisterComponentPrototype<WeaponShootProjectilePrototype>("WeaponShootProjectilePrototype", [](const json& j, WeaponShootProjectilePrototype& p, Json::AssetLoader&) {
    p.ShootPattern = static_cast<Simulation::ShootPattern>(GetInt32(j, "ShootPattern"));
    p.ShootOriginPoints = GetArray<FPVector3>(j, "ShootOriginPoints", ReadVector3);
    p.InaccuracyAngleVertical = Json::GetFP(j, "InaccuracyAngleVertical");
    p.InaccuracyAngleHorizontal = Json::GetFP(j, "InaccuracyAngleHorizontal");
    p.BulletsPerShot = GetInt32(j, "BulletsPerShot");
    p.RecoilForce = Json::GetFP(j, "RecoilForce");
    p.ProjectilePrototype = {Json::GetUInt64(j, "ProjectilePrototype")};
  });
  loader.RegisterComponentPrototype<WeaponSpawnEntityPrototype>("WeaponSpawnEntityPrototype", [](const json& j, WeaponSpawnEntityPrototype& p, Json::AssetLoader&) {
    p.SpawnPrototype = {Json::GetUInt64(j, "SpawnPrototype")};
    p.DestroyOnDeactivate = Json::GetBool(j, "DestroyOnDeactivate");
    p.Offset = Json::GetFPVector3(j, "Offset");
    p.Velocity = Json::GetFPVector3(j, "Velocity");
  });
  loader.RegisterComponentPrototype<ZoneMapPrototype>("ZoneMapPrototype", [](const json& j, ZoneMapPrototype& p, Json::AssetLoader&) {
    p.GridSize = Json::GetFP(j, "GridSize");
    p.MaxHeight = Json::GetFP(j, "MaxHeight");
    p.CellIndices = GetArray<std::int32_t>(j, "CellIndices", ReadInt32);
    p.CellData = GetArray<std::uint64_t>(j, "CellData", ReadUInt64);
  });
  loader.RegisterComponentPrototype<ZonePrototype>("ZonePrototype", [](const json& /*j*/, ZonePrototype& /*p*/, Json::AssetLoader&) {
  });
}

}  // namespace ZibbleRaiders::Simulation
