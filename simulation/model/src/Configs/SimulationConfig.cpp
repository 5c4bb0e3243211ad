#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>

#include <simkit/AssetJson.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

void ReadProximity(const FieldReader& r, AimAssistProximitySettings& a) {
  ZR_READ(AimFactor);
  ZR_READ(DistanceFactor);
  ZR_READ(VerticalFactor);
}

void ReadAimAssist(const FieldReader& r, AimAssistSettings& a) {
  ZR_READ(SizeIncrement);
  ZR_READ(SizeMultiplier);
  ZR_READ(DistanceSizeIncrement);
  ZR_READ(AimVectorLerp);
  ZR_READ(HeightLimit);
  ZR_READ(SizeDistanceAdjustment);
  ZR_READ(InsideThreshold);
  r.Object("Proximity", [&](const FieldReader& p) { ReadProximity(p, a.Proximity); });
  r.Object("NeutralProximity", [&](const FieldReader& p) { ReadProximity(p, a.NeutralProximity); });
}

void ReadTemperature(const FieldReader& r, TemperatureConfig& a) {
  ZR_READ(CombustionTemperature);
  ZR_READ(AmbientTemperature);
  ZR_READ(AmbientHeatTransferRate);
  ZR_READ(BurningDamagePerSecond);
  ZR_READ(BurningDamageThreshold);
}

void ReadSimulationConfig(const FieldReader& r, SimulationConfig& a) {
  Simkit::Json::ReadSimulationConfig(r.Raw(), a);
  ZR_READ(CharacterPrototype);
  ZR_READ(PredictionAreaRadius);
  ZR_READ(PredictionAreaOffset);
  ZR_READ(AimTargetYSizeMultiplier);
  ZR_READ(AimTargetYOffset);
  r.Object("AimAssist", [&](const FieldReader& m) { ReadAimAssist(m, a.AimAssist); });
  ZR_READ(AimAssistIgnoreCharacterStates);
  ZR_READ(ProjectileHitLayerMask);
  ZR_READ(ItemIdMapping);
  ZR_READ(CharacterMovementLayerMask);
  ZR_READ(VehicleMovementLayerMask);
  ZR_READ(VehicleEnterDistance);
  ZR_READ(VehicleEmptyTimeSeconds);
  ZR_READ(KickTargeting);
  ZR_READ(ObstacleJumpOverDistance);
  ZR_READ(ObstacleMoveToPrevWaypointUpdateCount);
  ZR_READ(WeaponTargetingAimRangeOffset);
  ZR_READ(KeepTargetLosBlockedCount);
  r.Object("Temperature", [&](const FieldReader& m) { ReadTemperature(m, a.Temperature); });
  ZR_READ(DefaultScoreConfig);
}

}  // namespace

void RegisterSimulationConfig(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<SimulationConfig>(loader, "SimulationConfig", ReadSimulationConfig);
}

}  // namespace ZibbleRaiders::Simulation
