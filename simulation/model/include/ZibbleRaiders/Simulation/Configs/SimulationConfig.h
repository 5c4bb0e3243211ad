#pragma once
// The match-wide simulation settings (asset 1000 of the content) and the records they hold.

#include <string>
#include <vector>

#include <simkit/Settings.h>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ScoreConfig;
class ItemIdMapping;

struct AimAssistProximitySettings {
  FP AimFactor{};
  FP DistanceFactor{};
  FP VerticalFactor{};
};

struct AimAssistResult {
  FP ScaledSize{};
  FP DistanceScaledSize{};
  FP Distance{};
  FP PerpendicularDistance{};
  FP VerticalOffset{};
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

  // How a target at targetPosition sits against an aim from aimPosition along aimDirection:
  // false when it is out of the height band, behind, or right below inside its own size.
  bool Calculate(FPVector3 aimPosition, FPVector3 aimDirection, FPVector3 targetPosition, FP size,
                 FP sizeFactor, AimAssistResult& result) const;
};

// What a bot may target and from how far (0 = not given).
struct AITargetingParams {
  TargetTypes AimTargets{};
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

}  // namespace ZibbleRaiders::Simulation
