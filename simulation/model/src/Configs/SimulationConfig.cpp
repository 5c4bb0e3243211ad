/*
 * Computes the aim assist measurements for one target and reads the simulation settings, including
 * the nested aim assist and temperature groups. The range checks made while reading uphold what
 * Calculate assumes about its limits.
 */
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>

#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeChecks.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

// Expects aimDirection to have unit length. When it returns false the result is incomplete, and
// VerticalOffset may already be set.
bool AimAssistSettings::Calculate(FPVector3 aimPosition, FPVector3 aimDirection, FPVector3 targetPosition,
                                  FP size, FP sizeFactor, AimAssistResult& result) const {
  using S = SaturatingMath;
  result = {};
  const FP dy = targetPosition.Y - aimPosition.Y;
  if (FPMath::Abs(dy) > HeightLimit) return false;
  result.VerticalOffset = dy;
  // Height counts as a fraction of the limit, so it adds at most 1 to the vector: 3 up with a
  // limit of 6 gives 0.5. A limit of 0 lets only dy = 0 through, and the division is skipped.
  const FPVector3 v{targetPosition.X - aimPosition.X, HeightLimit == FP::Zero ? FP::Zero : dy / HeightLimit,
                    targetPosition.Z - aimPosition.Z};
  const FP along = FPVector3::Dot(v, aimDirection);
  // Drops targets behind or beside the aim. A zero vector also ends here, before anything is
  // divided by its length.
  if (along <= FP::FromRaw(655)) return false;  // 0.01
  const FP dist = v.Magnitude();
  const FP inside = InsideThreshold * size;
  // Rejects a target that is close by and lies more than the inside range below the aim position.
  if (-dy > inside && dist < inside) return false;
  // The floor keeps the distance positive when the size adjustment exceeds dist.
  result.Distance = FPMath::Max(dist - SizeDistanceAdjustment * size, FP::FromRaw(655));
  // The lateral miss at the target's range; nearly sideways aims saturate rather than wrap.
  const FP p = S::Multiply(S::Divide(result.Distance, dist), along);
  // With c the cosine of the aim error, p is Distance * c and q is Distance / c, the hypotenuse,
  // so the root below is Distance * tan. For dist 10, along 8 and no adjustment: p = 8, q = 12.5,
  // 156.25 - 100 = 56.25, and the miss is 7.5.
  const FP distanceSq = S::Multiply(result.Distance, result.Distance);
  const FP q = S::Divide(distanceSq, p);
  const FP perpendicularSq = S::Multiply(q, q) - distanceSq;
  // Rounding can push a dead-on aim slightly below zero, which has no root.
  result.PerpendicularDistance = perpendicularSq > FP::Zero ? FPMath::Sqrt(perpendicularSq) : FP::Zero;
  result.ScaledSize = (SizeMultiplier * sizeFactor + FP::One) * size + SizeIncrement * sizeFactor;
  const FP grown = result.ScaledSize + DistanceSizeIncrement * result.Distance * sizeFactor;
  // The outer Max makes size win over the cap at dist: grown 4, dist 3 and size 1 give 3, but dist
  // 0.5 gives 1.
  result.DistanceScaledSize = FPMath::Max(FPMath::Min(grown, dist), size);
  return true;
}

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
  // A negative limit would make Calculate reject every target, as no absolute height is below it.
  PrototypeChecks::NotNegative("AimAssist", "HeightLimit", a.HeightLimit);
  PrototypeChecks::NotNegative("AimAssist", "InsideThreshold", a.InsideThreshold);
}

void ReadTemperature(const FieldReader& r, TemperatureConfig& a) {
  ZR_READ(CombustionTemperature);
  ZR_READ(AmbientTemperature);
  ZR_READ(AmbientHeatTransferRate);
  ZR_READ(BurningDamagePerSecond);
  ZR_READ(BurningDamageThreshold);
  PrototypeChecks::NotNegative("Temperature", "AmbientHeatTransferRate", a.AmbientHeatTransferRate);
  PrototypeChecks::NotNegative("Temperature", "BurningDamagePerSecond", a.BurningDamagePerSecond);
  PrototypeChecks::NotNegative("Temperature", "BurningDamageThreshold", a.BurningDamageThreshold);
}

void ReadSimulationConfig(const FieldReader& r, SimulationConfig& a) {
  // The library's reader of the same name fills its own settings from the same JSON object, and
  // takes the raw JSON instead of a FieldReader.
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
