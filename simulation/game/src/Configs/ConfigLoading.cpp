/*
 * Turns JSON game content into typed config objects by registering a reader callback for each
 * config type with an asset loader. A callback gets the JSON object and a config that already
 * holds its defaults, then copies members across with field macros, helpers for nested blocks and
 * readers shared by related configs. LoadSimulationContent ties this together: it registers the
 * readers first and loads the text into the asset database afterwards, because the loader needs a
 * reader before it can fill a type.
 */
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include <nlohmann/json.hpp>
#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include "Prototypes/PrototypeReading.h"

namespace ZibbleRaiders::Simulation {

using nlohmann::json;
namespace Json = Simkit::Json;

namespace {

// Missing members keep the authoring default already in the object.
#define ZR_FP(name) a.name = Json::GetFP(j, #name, a.name)
// These macros work only where the JSON object is called j and the target is called a. The
// stringised member name doubles as the JSON key, so renaming a C++ member also changes the key
// that content must use.
#define ZR_V3(name) a.name = Json::GetFPVector3(j, #name, a.name)
#define ZR_I32(name) a.name = GetInt32(j, #name, a.name)
// Goes through the 64-bit reader because a mask with bit 31 set, such as 2147483648, is beyond the
// int32 maximum of 2147483647.
#define ZR_U32(name) a.name = static_cast<std::uint32_t>(Json::GetUInt64(j, #name, a.name))
#define ZR_BOOL(name) a.name = Json::GetBool(j, #name, a.name)
#define ZR_STR(name) a.name = Json::GetString(j, #name, a.name)
// Content stores the enum's number and not its enumerator name, so renumbering an enum changes the
// meaning of existing content. decltype casts the number back to the member's own type.
#define ZR_ENUM(name) a.name = static_cast<decltype(a.name)>(GetInt32(j, #name, static_cast<std::int32_t>(a.name)))
// Copies just the id. Nothing is looked up at this point, so this step does not need the
// referenced asset to be loaded already.
#define ZR_ASSET(name) a.name.Id = Json::GetUInt64(j, #name, a.name.Id)

// Takes the base type by reference so that the derived mode configs can pass themselves in and
// then read their own extras. ReadScore and ReadVehicle are used in the same way.
void ReadGameMode(const json& j, GameModeConfig& a) {
  ZR_ENUM(GameMode);
  ZR_BOOL(AutoRestartMatch);
  ZR_FP(StartTimeLimit);
  ZR_FP(MatchTimeLimit);
  ZR_FP(WinLoseTimeLimit);
  ZR_FP(EndTimeLimit);
  ZR_I32(RoomOpenTimeLeftSeconds);
  ZR_FP(HealthRegenerationDelay);
  ZR_FP(HealthRegenerationUpdateTime);
  ZR_FP(HealthRegenerationPercent);
  ZR_I32(TeamCount);
  ZR_ENUM(TeamAssignment);
  ZR_STR(m_displayName);
  ZR_STR(m_localizationKey);
  ZR_STR(m_icon);
  // Unlike the macros, this assigns the list without passing the current one as a fallback. The
  // braces fill TeamSettingsData by position, so name and id must stay in the order in which the
  // struct declares them.
  a.m_teamSettings = GetArray<TeamSettingsData>(j, "m_teamSettings", [](const json& e) {
    return TeamSettingsData{Json::GetString(e, "TeamName"), GetInt32(e, "TeamId")};
  });
}

void ReadScore(const json& j, ScoreConfig& a) {
  ZR_I32(Kill);
  ZR_I32(Revive);
  ZR_I32(VehicleDestroyed);
  ZR_I32(Repair);
  ZR_I32(Damage);
  ZR_I32(VehicleKillAssist);
  ZR_I32(BuildingComplete);
  ZR_I32(MeleeKill);
  ZR_I32(Healing);
  ZR_I32(UtilityDestroyed);
  ZR_I32(HazardKill);
  ZR_I32(AssistedSuicide);
  ZR_FP(AssistTagDuration);
}

void ReadVehicle(const json& j, VehicleConfig& a) {
  ZR_V3(SeatPosition);
  ZR_V3(ExitPosition);
  ZR_BOOL(NeutralAsEmpty);
  ZR_STR(TouchControlTemplate);
  ZR_STR(DriverAnimationController);
}

// For members a tick operation cannot take when negative: rejected with the asset instead.
void RequireNotNegative(FP value, const char* name, const char* why) {
  // Zero passes and only values below it throw, so 0 loads while -1 stops with an error that names
  // the member and gives the caller's reason.
  if (value < FP::Zero)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + value.ToString() + " is negative; " + why);
}

template <typename T>
void ReadMappings(const json& j, const char* name, ItemIdMappingList<T>& list) {
  const json* m = FindMember(j, name);
  // A missing block leaves the list as it was; a present one replaces Mappings as a whole and does
  // not append to it. The references are built from bare ids and not resolved here.
  if (m == nullptr) return;
  list.Mappings = GetArray<ItemIdMappingEntry<T>>(*m, "Mappings", [](const json& e) {
    return ItemIdMappingEntry<T>{Json::GetString(e, "ItemId"), Simkit::AssetRef<T>{Json::GetUInt64(e, "AssetRef")}};
  });
}

}  // namespace

// The callbacks capture nothing and work purely on their arguments, so no data passes between
// registrations.
void RegisterSimulationAssets(Json::AssetLoader& loader) {
  loader.RegisterAsset<SimulationConfig>("SimulationConfig", [](const json& j, SimulationConfig& a, Json::AssetLoader&) {
    Json::ReadSimulationConfig(j, a);
    ZR_ASSET(CharacterPrototype);
    ZR_I32(PredictionAreaRadius);
    ZR_I32(PredictionAreaOffset);
    ZR_FP(AimTargetYSizeMultiplier);
    ZR_FP(AimTargetYOffset);
    // Without this block the AimAssist defaults stand. Once it is present, its members are read
    // without the current value as a fallback, so a partial block does not keep the defaults for
    // what it leaves out.
    if (const json* m = FindMember(j, "AimAssist")) {
      // Builds a fresh settings object and returns it even when the named block is missing, which
      // means Proximity and NeutralProximity are both replaced as soon as AimAssist exists.
      auto readProximity = [](const json& o, const char* name) {
        AimAssistProximitySettings p;
        if (const json* q = FindMember(o, name)) {
          p.AimFactor = Json::GetFP(*q, "AimFactor");
          p.DistanceFactor = Json::GetFP(*q, "DistanceFactor");
          p.VerticalFactor = Json::GetFP(*q, "VerticalFactor");
        }
        return p;
      };
      AimAssistSettings& s = a.AimAssist;
      s.SizeIncrement = Json::GetFP(*m, "SizeIncrement");
      s.SizeMultiplier = Json::GetFP(*m, "SizeMultiplier");
      s.DistanceSizeIncrement = Json::GetFP(*m, "DistanceSizeIncrement");
      s.AimVectorLerp = Json::GetFP(*m, "AimVectorLerp");
      s.HeightLimit = Json::GetFP(*m, "HeightLimit");
      s.SizeDistanceAdjustment = Json::GetFP(*m, "SizeDistanceAdjustment");
      s.InsideThreshold = Json::GetFP(*m, "InsideThreshold");
      s.Proximity = readProximity(*m, "Proximity");
      s.NeutralProximity = readProximity(*m, "NeutralProximity");
    }
    ZR_ENUM(AimAssistIgnoreCharacterStates);
    ZR_U32(ProjectileHitLayerMask);
    ZR_ASSET(ItemIdMapping);
    ZR_U32(CharacterMovementLayerMask);
    ZR_U32(VehicleMovementLayerMask);
    ZR_FP(VehicleEnterDistance);
    ZR_FP(VehicleEmptyTimeSeconds);
    a.KickTargeting = ReadAITargetingParams(j, "KickTargeting");
    ZR_FP(ObstacleJumpOverDistance);
    ZR_I32(ObstacleMoveToPrevWaypointUpdateCount);
    ZR_FP(WeaponTargetingAimRangeOffset);
    ZR_I32(KeepTargetLosBlockedCount);
    // Here the current values are passed as fallbacks, so the block can be partial: one holding
    // just AmbientTemperature changes that member and leaves the other four at their defaults.
    if (const json* m = FindMember(j, "Temperature")) {
      TemperatureConfig& t = a.Temperature;
      t.CombustionTemperature = Json::GetFP(*m, "CombustionTemperature", t.CombustionTemperature);
      t.AmbientTemperature = Json::GetFP(*m, "AmbientTemperature", t.AmbientTemperature);
      t.AmbientHeatTransferRate = Json::GetFP(*m, "AmbientHeatTransferRate", t.AmbientHeatTransferRate);
      t.BurningDamagePerSecond = Json::GetFP(*m, "BurningDamagePerSecond", t.BurningDamagePerSecond);
      t.BurningDamageThreshold = GetInt32(*m, "BurningDamageThreshold", t.BurningDamageThreshold);
    }
    ZR_ASSET(DefaultScoreConfig);
  });

  loader.RegisterAsset<CharacterConfig>("CharacterConfig", [](const json& j, CharacterConfig& a, Json::AssetLoader&) {
    ZR_U32(GroundLayerMask);
    ZR_FP(FeetHeight);
    ZR_FP(GroundCheckOffset);
    ZR_FP(GroundCheckDistance);
    ZR_FP(GroundVelocityFadeTime);
    ZR_FP(GroundSlopeAngle);
    ZR_FP(MaxSpeed);
    ZR_FP(Acceleration);
    ZR_FP(Deceleration);
    ZR_FP(AirAcceleration);
    ZR_FP(JumpVerticalVelocity);
    ZR_FP(MinJumpDuration);
    ZR_FP(JumpCoyoteTime);
    ZR_FP(StandingImpulseFactor);
    ZR_FP(StandingImpulseDamping);
    ZR_FP(DiveSlideTime);
    ZR_FP(DiveSlideSpeedThreshold);
    ZR_FP(DiveHorizontalVelocity);
    ZR_FP(DiveRechargeTime);
    ZR_FP(RagdollSlideTime);
    ZR_FP(RagdollSlideSpeedThreshold);
    ZR_FP(DownedCenterOfMassOffset);
    ZR_FP(DownedInertiaScale);
    ZR_FP(DownedAngularVelocityDamp);
    ZR_ASSET(DownedGrabConfig);
    ZR_FP(KickTime);
    ZR_FP(KickRange);
    ZR_FP(KickHeight);
    ZR_FP(KickAngle);
    ZR_FP(KickRechargeTime);
    ZR_ENUM(KickIgnoreCharacterStates);
    ZR_V3(InteractOffset);
    ZR_FP(InteractRadius);
    ZR_ENUM(InteractStates);
    ZR_U32(InteractLayerMask);
    ZR_ENUM(InteractQueryOptions);
    ZR_BOOL(AutoAdjustGrabMapItemPosition);
    ZR_ASSET(NormalMaterial);
    ZR_ASSET(DiveMaterial);
    ZR_ASSET(RagdollMaterial);
    // Shapes are structured values, so they go through ReadShape and are assigned unconditionally,
    // with no default passed in from the object.
    a.NormalCollisionShape = ReadShape(j, "NormalCollisionShape");
    a.DiveCollisionShape = ReadShape(j, "DiveCollisionShape");
    a.RagdollCollisionShape = ReadShape(j, "RagdollCollisionShape");
  });

  loader.RegisterAsset<ClassConfig>("ClassConfig", [](const json& j, ClassConfig& a, Json::AssetLoader&) {
    ZR_ENUM(Class);
    ZR_ASSET(DefaultWeapon);
    ZR_ASSET(DefaultUtility);
    ZR_STR(DisplayName);
    ZR_STR(ClassIcon);
    ZR_STR(DefaultOutfit);
  });

  loader.RegisterAsset<WeaponConfig>("WeaponConfig", [](const json& j, WeaponConfig& a, Json::AssetLoader&) {
    ZR_ASSET(WeaponPrototype);
    ZR_STR(DisplayName);
    ZR_STR(KillfeedIcon);
    ZR_STR(SimpleIcon);
    ZR_STR(PostActivateIcon);
    ZR_STR(AnimationController);
    ZR_STR(ModelTemplate);
    ZR_BOOL(IsFullBodyAnimationRequired);
  });

  loader.RegisterAsset<GameModeConfig>("GameModeConfig",
                                       [](const json& j, GameModeConfig& a, Json::AssetLoader&) { ReadGameMode(j, a); });
  // Reads nothing beyond the common members, but is registered under its own type so that content
  // can name it separately from GameModeConfig.
  loader.RegisterAsset<TeamDeathmatchConfig>(
      "TeamDeathmatchConfig", [](const json& j, TeamDeathmatchConfig& a, Json::AssetLoader&) { ReadGameMode(j, a); });
  loader.RegisterAsset<AttackAndDefendConfig>("AttackAndDefendConfig",
                                              [](const json& j, AttackAndDefendConfig& a, Json::AssetLoader&) {
                                                ReadGameMode(j, a);
                                                ZR_I32(AttackingTeamId);
                                                ZR_I32(DefendingTeamId);
                                              });

  loader.RegisterAsset<ScoreConfig>("ScoreConfig", [](const json& j, ScoreConfig& a, Json::AssetLoader&) { ReadScore(j, a); });
  loader.RegisterAsset<AttackAndDefendScoreConfig>("AttackAndDefendScoreConfig",
                                                   [](const json& j, AttackAndDefendScoreConfig& a, Json::AssetLoader&) {
                                                     ReadScore(j, a);
                                                     ZR_I32(CapturingPoint);
                                                     ZR_I32(DefendingPoint);
                                                     ZR_I32(PointCaptured);
                                                     ZR_I32(ObjectiveKill);
                                                     ZR_FP(CapturingAndDefendingScoreUpdateTime);
                                                   });

  // The three status effect callbacks each read EffectTemplate and Duration themselves, with no
  // shared reader, so a new common member has to be added in all of them.
  loader.RegisterAsset<BurnStatusEffectConfig>("BurnStatusEffectConfig",
                                               [](const json& j, BurnStatusEffectConfig& a, Json::AssetLoader&) {
                                                 ZR_STR(EffectTemplate);
                                                 ZR_FP(Duration);
                                                 ZR_I32(DamagePerUpdate);
                                               });
  loader.RegisterAsset<TurboBoostStatusEffectConfig>("TurboBoostStatusEffectConfig",
                                                     [](const json& j, TurboBoostStatusEffectConfig& a, Json::AssetLoader&) {
                                                       ZR_STR(EffectTemplate);
                                                       ZR_FP(Duration);
                                                       ZR_FP(ForwardMaxSpeedBonus);
                                                       ZR_FP(ForwardAccelerationBonus);
                                                     });
  loader.RegisterAsset<ShieldStatusEffectConfig>("ShieldStatusEffectConfig",
                                                 [](const json& j, ShieldStatusEffectConfig& a, Json::AssetLoader&) {
                                                   ZR_STR(EffectTemplate);
                                                   ZR_FP(Duration);
                                                 });

  loader.RegisterAsset<HoverVehicleConfig>("HoverVehicleConfig", [](const json& j, HoverVehicleConfig& a, Json::AssetLoader&) {
    ReadVehicle(j, a);
    ZR_FP(ForwardMaxSpeed);
    ZR_FP(ForwardAcceleration);
    ZR_FP(StrafeMaxSpeed);
    ZR_FP(StrafeAcceleration);
    ZR_FP(TurnSpeed);
    ZR_FP(TurnAngleThreshold);
    ZR_FP(StoppingDeacceleration);
    ZR_FP(StoppingStartDelay);
    ZR_FP(FreezingVelocityThreshold);
    ZR_FP(FreezingAngularVelocityThreshold);
    ZR_U32(HoverLayerMask);
    ZR_FP(HoverForce);
    ZR_FP(HoverForceDecreaseSpeed);
    ZR_FP(HoverForceIncreaseSpeed);
    ZR_FP(HoverDampingCoefficientRatio);
    a.HoverThrusters = GetArray<HoverThruster>(j, "HoverThrusters", [](const json& e) {
      HoverThruster t{};
      t.Position = Json::GetFPVector3(e, "Position");
      t.Distance = Json::GetFP(e, "Distance");
      t.ForceMultiplier = Json::GetFP(e, "ForceMultiplier");
      return t;
    });
    ZR_FP(MaxAngle);
    ZR_FP(CollisionDamageSpeedThreshold);
    ZR_FP(CollisionDamageMaxAmount);
    ZR_FP(CollisionDamageStationaryMultiplier);
    // Must come after HoverForce has been read, because it checks the final value, including a
    // default kept for a missing member. Mass squared cannot be negative, so HoverForce decides
    // the sign under the root: mass 2 and force 9 give 36, whose root is 6, while force -9 gives
    // -36, which has no real root.
    RequireNotNegative(a.HoverForce, "HoverForce", "the hover damping takes the square root of mass * HoverForce * mass");
  });
  loader.RegisterAsset<TurretConfig>("TurretConfig", [](const json& j, TurretConfig& a, Json::AssetLoader&) {
    ReadVehicle(j, a);
    ZR_FP(RotateSpeed);
  });

  loader.RegisterAsset<GrabTargetConfig>("GrabTargetConfig", [](const json& j, GrabTargetConfig& a, Json::AssetLoader&) {
    ZR_V3(GrabPosition);
    ZR_V3(GrabRotation);
    ZR_I32(MaxGrabCharacters);
    ZR_FP(GrabSpeedMultiplier);
    ZR_BOOL(DisableColliderOnGrab);
  });

  loader.RegisterAsset<DamageZoneConfig>("DamageZoneConfig", [](const json& j, DamageZoneConfig& a, Json::AssetLoader&) {
    ZR_FP(StartDelayTime);
    ZR_I32(Damage);
    ZR_FP(InfantryDamagePercent);
    ZR_FP(VehicleDamagePercent);
    ZR_FP(Time);
    ZR_BOOL(IgnoreDamageReduction);
  });

  // These two types take nothing from the JSON. Registering them with empty readers still gives
  // the loader an entry for their names, and the readers leave the objects as they receive them.
  loader.RegisterAsset<BotMatchConfig>("BotMatchConfig", [](const json&, BotMatchConfig&, Json::AssetLoader&) {});
  loader.RegisterAsset<BotPlayerConfig>("BotPlayerConfig", [](const json&, BotPlayerConfig&, Json::AssetLoader&) {});

  loader.RegisterAsset<ItemIdMapping>("ItemIdMapping", [](const json& j, ItemIdMapping& a, Json::AssetLoader&) {
    ReadMappings(j, "Classes", a.Classes);
    ReadMappings(j, "Weapons", a.Weapons);
    ReadMappings(j, "Utilities", a.Utilities);
  });

  // Component prototypes go into the same loader so that one Load call can handle configs and
  // prototypes from the same text.
  RegisterComponentPrototypes(loader);
}

// The loader lives only for this call, so its registrations are rebuilt each time. Nothing is
// caught here, so an exception leaving Load reaches the caller.
void LoadSimulationContent(std::string_view jsonText, Simkit::AssetDB& db) {
  Json::AssetLoader loader;
  RegisterSimulationAssets(loader);
  loader.Load(jsonText, db);
}

}  // namespace ZibbleRaiders::Simulation
