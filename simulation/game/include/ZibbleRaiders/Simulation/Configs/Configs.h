/*
 * Declares the data a match is tuned with, as assets that point to one another through AssetRef.
 * SimulationConfig ties the shared parts together: it names the character prototype, the default
 * score config and the ItemIdMapping, whose lists translate item id strings to class and weapon
 * configs and back. Score, status effect and vehicle configs are base classes with a virtual
 * function, so code holding the base can ask for points or for the concrete kind, while game modes
 * differ only in the data they add. Fractions are FP fixed-point numbers with 65536 raw units to
 * one; fields written with {} start out zero or empty until authored.
 */
#pragma once
// Configuration assets: everything a designer tunes. Read-only during a match and identical on
// every peer; state refers to them by asset id. Fields are in declaration order with their
// authoring defaults; presentation fields are client-side resource addresses the simulation
// never reads.

#include <string>
#include <vector>

#include <simkit/Settings.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>

namespace ZibbleRaiders::Simulation {

using Presentation = std::string;

// Declared ahead because the configs below name some of these types in an AssetRef before their
// definitions appear.
class ScoreConfig;
class ItemIdMapping;
class GrabTargetConfig;
class WeaponConfig;
class ClassConfig;

struct AimAssistProximitySettings {
  FP AimFactor{};
  FP DistanceFactor{};
  FP VerticalFactor{};
};

// Aim-assist geometry of the whole match.
struct AimAssistSettings {
  FP SizeIncrement{};
  FP SizeMultiplier{};
  FP DistanceSizeIncrement{};
  FP AimVectorLerp{};
  FP HeightLimit{};
  FP SizeDistanceAdjustment{};
  FP InsideThreshold{};
  AimAssistProximitySettings Proximity{};
  AimAssistProximitySettings NeutralProximity{};
};

// What a bot may target and from how far (0 = not given).
struct AITargetingParams {
  TargetTypes AimTargets{};
  // The type is qualified because the member takes the same name; unqualified, the name would
  // change its meaning inside the class, which C++ does not allow. The same holds for
  // ItemIdMapping, Class and GameMode members further down.
  Simulation::TargetTypeFilter TargetTypeFilter{};
  TargetingFlags RequiredFlags{};
  TargetingFlags SkipFlags{};
  bool TargetInvulnerable = false;
  FP TargetingRange{};
  FP ActivationRange{};
};

struct TemperatureConfig {
  FP CombustionTemperature = FP::FromInt(100);
  FP AmbientTemperature{};
  FP AmbientHeatTransferRate = FP::One;
  FP BurningDamagePerSecond = FP::One;
  std::int32_t BurningDamageThreshold = 1;
};

// The kit's settings fields come first (entities, physics, scene loading, threading, checksums,
// heap), then the game's.
class SimulationConfig : public Simkit::SimulationConfig {
 public:
  AssetRef<EntityPrototype> CharacterPrototype{};
  std::int32_t PredictionAreaRadius = 0;
  std::int32_t PredictionAreaOffset = 0;
  FP AimTargetYSizeMultiplier{};
  FP AimTargetYOffset{};
  AimAssistSettings AimAssist{};
  CharacterState AimAssistIgnoreCharacterStates{};
  LayerMask ProjectileHitLayerMask{};
  AssetRef<Simulation::ItemIdMapping> ItemIdMapping{};
  LayerMask CharacterMovementLayerMask{};
  LayerMask VehicleMovementLayerMask{};
  FP VehicleEnterDistance{};
  FP VehicleEmptyTimeSeconds{};
  AITargetingParams KickTargeting{};
  FP ObstacleJumpOverDistance{};
  std::int32_t ObstacleMoveToPrevWaypointUpdateCount = 0;
  FP WeaponTargetingAimRangeOffset{};
  std::int32_t KeepTargetLosBlockedCount = 0;
  TemperatureConfig Temperature{};
  AssetRef<ScoreConfig> DefaultScoreConfig{};
};

class CharacterConfig : public AssetObject {
 public:
  // These two are compile-time constants and not authored fields, so a change applies to every
  // character config at once and has to be built into every peer alike.
  static constexpr std::int32_t GroundCheckOffsetLerpFactor = 5;
  static constexpr std::int32_t GroundCheckOffsetChangeSpeed = 2;

  LayerMask GroundLayerMask{};
  FP FeetHeight{};
  FP GroundCheckOffset{};
  FP GroundCheckDistance{};
  FP GroundVelocityFadeTime{};
  // 0.7 * 65536 is 45875.2, stored as 45875, so the limit is a hair under 0.7. Writing the raw
  // number avoids a floating-point conversion.
  FP GroundSlopeAngle = FP::FromRaw(45875);  // 0.7
  FP MaxSpeed{};
  FP Acceleration{};
  FP Deceleration{};
  FP AirAcceleration{};
  FP JumpVerticalVelocity{};
  FP MinJumpDuration{};
  FP JumpCoyoteTime{};
  FP StandingImpulseFactor{};
  FP StandingImpulseDamping{};
  FP DiveSlideTime{};
  FP DiveSlideSpeedThreshold{};
  FP DiveHorizontalVelocity{};
  FP DiveRechargeTime{};
  FP RagdollSlideTime{};
  FP RagdollSlideSpeedThreshold{};
  FP DownedCenterOfMassOffset{};
  FP DownedInertiaScale{};
  FP DownedAngularVelocityDamp{};
  AssetRef<GrabTargetConfig> DownedGrabConfig{};
  FP KickTime{};
  FP KickRange{};
  FP KickHeight{};
  FP KickAngle{};
  FP KickRechargeTime{};
  CharacterState KickIgnoreCharacterStates = CharacterState::InVehicle;
  FPVector3 InteractOffset{};
  FP InteractRadius{};
  CharacterState InteractStates{};
  LayerMask InteractLayerMask{};
  QueryOptions InteractQueryOptions{};
  bool AutoAdjustGrabMapItemPosition = false;
  // Materials and collision shapes come in matching sets of Normal, Dive and Ragdoll; a further
  // posture would need an entry in both.
  AssetRef<PhysicsMaterial> NormalMaterial{};
  AssetRef<PhysicsMaterial> DiveMaterial{};
  AssetRef<PhysicsMaterial> RagdollMaterial{};
  ShapeConfig NormalCollisionShape{};
  ShapeConfig DiveCollisionShape{};
  ShapeConfig RagdollCollisionShape{};
};

class ClassConfig : public AssetObject {
 public:
  Simulation::Class Class{};
  AssetRef<EntityPrototype> DefaultWeapon{};
  AssetRef<EntityPrototype> DefaultUtility{};
  std::string DisplayName;
  Presentation ClassIcon;
  Presentation DefaultOutfit;
};

class WeaponConfig : public AssetObject {
 public:
  AssetRef<EntityPrototype> WeaponPrototype{};
  std::string DisplayName;
  Presentation KillfeedIcon;
  Presentation SimpleIcon;
  Presentation PostActivateIcon;
  Presentation AnimationController;
  Presentation ModelTemplate;
  bool IsFullBodyAnimationRequired = false;
};

struct TeamSettingsData {
  std::string TeamName;
  // The default equals NeutralTeamId, so the empty entry GetTeamSettings returns for an unknown id
  // reads as the neutral team without a name. Compare the id with the one asked for to tell a
  // miss.
  std::int32_t TeamId = 0;
};

class GameModeConfig : public AssetObject {
 public:
  static constexpr std::int32_t NeutralTeamId = 0;

  Simulation::GameMode GameMode{};
  bool AutoRestartMatch = false;
  FP StartTimeLimit{};
  FP MatchTimeLimit{};
  FP WinLoseTimeLimit{};
  FP EndTimeLimit{};
  std::int32_t RoomOpenTimeLeftSeconds = 120;
  FP HealthRegenerationDelay = FP::FromInt(4);
  // 0.1 * 65536 is 6553.6, rounded up to 6554, so the interval is very slightly longer than a
  // tenth.
  FP HealthRegenerationUpdateTime = FP::FromRaw(6554);  // 0.1
  FP HealthRegenerationPercent = FP::FromInt(1);
  std::int32_t TeamCount = 2;
  TeamAssignmentStrategy TeamAssignment{};
  std::string m_displayName;
  std::string m_localizationKey;
  Presentation m_icon;
  std::vector<TeamSettingsData> m_teamSettings;

  const std::string& DisplayName() const { return m_displayName; }
  const std::string& LocalizationKey() const { return m_localizationKey; }
  const Presentation& Icon() const { return m_icon; }

  // The first entry with that id, or an empty entry.
  TeamSettingsData GetTeamSettings(std::int32_t teamId) const;
  std::vector<std::int32_t> GetTeamIds() const;
  // The first other non-neutral team; an argument error when there is none.
  std::int32_t GetOppositeTeamId(std::int32_t teamId) const;
};

class TeamDeathmatchConfig : public GameModeConfig {};

class AttackAndDefendConfig : public GameModeConfig {
 public:
  // Both defaults avoid the neutral id 0. With teams 1 and 2 in the team settings,
  // GetOppositeTeamId(1) gives 2 and GetOppositeTeamId(2) gives 1.
  std::int32_t AttackingTeamId = 1;
  std::int32_t DefendingTeamId = 2;
};

class ScoreConfig : public AssetObject {
 public:
  std::int32_t Kill = 100;
  std::int32_t Revive = 200;
  std::int32_t VehicleDestroyed = 100;
  std::int32_t Repair = 1;
  std::int32_t Damage = 1;
  std::int32_t VehicleKillAssist = 50;
  std::int32_t BuildingComplete = 200;
  std::int32_t MeleeKill = 100;
  std::int32_t Healing = 1;
  std::int32_t UtilityDestroyed = 50;
  std::int32_t HazardKill = 100;
  std::int32_t AssistedSuicide = 100;
  FP AssistTagDuration = FP::FromInt(3);

  // Virtual so that a caller holding a ScoreConfig also gets the points of a mode's own config,
  // such as the capture and defence values of AttackAndDefendScoreConfig.
  virtual std::int32_t GetScorePoints(ScoreType type) const;
  // The statistic key of a kind; a kind without a key is an error.
  static const std::string& GetStatString(ScoreType type);
  // Exact match only; Count when no key matches.
  static ScoreType GetScoreType(std::string_view key);
};

class AttackAndDefendScoreConfig : public ScoreConfig {
 public:
  std::int32_t CapturingPoint = 50;
  std::int32_t DefendingPoint = 50;
  std::int32_t PointCaptured = 100;
  std::int32_t ObjectiveKill = 200;
  FP CapturingAndDefendingScoreUpdateTime = FP::FromInt(3);

  std::int32_t GetScorePoints(ScoreType type) const override;
};

class StatusEffectConfig : public AssetObject {
 public:
  Presentation EffectTemplate;
  // Pure virtual, so each concrete effect must state its kind, and code with only the base can
  // tell which config it has.
  virtual StatusEffectType Type() const = 0;
};

class BurnStatusEffectConfig : public StatusEffectConfig {
 public:
  // Each effect declares its own Duration; the base has none, so the concrete type must be known
  // before reading it.
  FP Duration{};
  std::int32_t DamagePerUpdate = 1;
  StatusEffectType Type() const override { return StatusEffectType::Burn; }
};

class TurboBoostStatusEffectConfig : public StatusEffectConfig {
 public:
  FP Duration{};
  FP ForwardMaxSpeedBonus{};
  FP ForwardAccelerationBonus{};
  StatusEffectType Type() const override { return StatusEffectType::TurboBoost; }
};

class ShieldStatusEffectConfig : public StatusEffectConfig {
 public:
  FP Duration{};
  StatusEffectType Type() const override { return StatusEffectType::Shield; }
};

class VehicleConfig : public AssetObject {
 public:
  FPVector3 SeatPosition{};
  FPVector3 ExitPosition{};
  bool NeutralAsEmpty = true;
  Presentation TouchControlTemplate;
  Presentation DriverAnimationController;
  virtual Simulation::VehicleType VehicleType() const = 0;
};

class HoverVehicleConfig : public VehicleConfig {
 public:
  FP ForwardMaxSpeed{};
  FP ForwardAcceleration{};
  FP StrafeMaxSpeed{};
  FP StrafeAcceleration{};
  FP TurnSpeed{};
  FP TurnAngleThreshold = FP::FromRaw(6554);  // 0.1
  FP StoppingDeacceleration{};
  FP StoppingStartDelay = FP::Half;
  // 0.75 * 65536 is exactly 49152, so no rounding is involved here.
  FP FreezingVelocityThreshold = FP::FromRaw(49152);         // 0.75
  FP FreezingAngularVelocityThreshold = FP::FromRaw(49152);  // 0.75
  LayerMask HoverLayerMask{};
  FP HoverForce{};
  FP HoverForceDecreaseSpeed{};
  FP HoverForceIncreaseSpeed{};
  FP HoverDampingCoefficientRatio{};
  std::vector<HoverThruster> HoverThrusters;
  FP MaxAngle = FP::FromInt(90);
  FP CollisionDamageSpeedThreshold{};
  FP CollisionDamageMaxAmount{};
  FP CollisionDamageStationaryMultiplier{};

  // In the body, a name followed by :: is looked up among types and namespaces only, so
  // VehicleType there means the enum and not this method.
  Simulation::VehicleType VehicleType() const override { return VehicleType::HoverVehicle; }
  // Critical damping share of one thruster for a body of mass m.
  FP CalculateHoverDampingCoefficient(FP mass) const;
};

class TurretConfig : public VehicleConfig {
 public:
  FP RotateSpeed{};
  Simulation::VehicleType VehicleType() const override { return VehicleType::Turret; }
};

class GrabTargetConfig : public AssetObject {
 public:
  FPVector3 GrabPosition{};
  FPVector3 GrabRotation{};
  std::int32_t MaxGrabCharacters = 0;
  // A factor whose neutral value is One, unlike the damage zone percentages below, where 100
  // stands for the whole.
  FP GrabSpeedMultiplier = FP::One;
  bool DisableColliderOnGrab = false;
};

class DamageZoneConfig : public AssetObject {
 public:
  FP StartDelayTime{};
  std::int32_t Damage = 0;
  FP InfantryDamagePercent = FP::FromInt(100);
  FP VehicleDamagePercent = FP::FromInt(100);
  FP Time{};
  bool IgnoreDamageReduction = true;
};

// Bot line-ups; their fields belong to the bot system.
class BotPlayerConfig : public AssetObject {};
class BotMatchConfig : public AssetObject {};

template <typename T>
struct ItemIdMappingEntry {
  std::string ItemId;
  Simkit::AssetRef<T> AssetRef{};
};

// Searches the entries in order, in both directions, and the first match wins. If "a" and "b" both
// map to asset X, "b" finds X but X gives back "a", so a round trip keeps the id only when each
// asset is listed once. The cost grows with the list's length.
template <typename T>
struct ItemIdMappingList {
  std::vector<ItemIdMappingEntry<T>> Mappings;

  // A miss resets out to an empty reference, so the caller never keeps a value from an earlier
  // lookup; the return value tells the two outcomes apart.
  bool TryGetAssetRef(std::string_view itemId, Simulation::AssetRef<T>& out) const {
    for (const auto& m : Mappings)
      if (m.ItemId == itemId) {
        out = m.AssetRef;
        return true;
      }
    out = {};
    return false;
  }
  // An entry whose reference was left at its default is compared like the rest, so looking up an
  // empty reference can succeed and return that entry's id.
  bool TryGetItemId(Simulation::AssetRef<T> ref, std::string& out) const {
    for (const auto& m : Mappings)
      if (m.AssetRef == ref) {
        out = m.ItemId;
        return true;
      }
    out.clear();
    return false;
  }
};

class ItemIdMapping : public AssetObject {
 public:
  ItemIdMappingList<ClassConfig> Classes;
  ItemIdMappingList<WeaponConfig> Weapons;
  // Utilities share the WeaponConfig type but have a list of their own, so an id listed only here
  // is not found through Weapons; the caller has to pick the right list.
  ItemIdMappingList<WeaponConfig> Utilities;
};

}  // namespace ZibbleRaiders::Simulation
