#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>

#include <string>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

FP HoverVehicleConfig::CalculateHoverDampingCoefficient(FP mass) const {
  const std::int64_t n = HoverThrusters.empty() ? 1 : static_cast<std::int64_t>(HoverThrusters.size());
  return HoverDampingCoefficientRatio * FP::Two * FPMath::Sqrt(mass * HoverForce * mass / n);
}

namespace {

void ReadVehicle(const FieldReader& r, VehicleConfig& a) {
  ZR_READ(SeatPosition);
  ZR_READ(ExitPosition);
  ZR_READ(NeutralAsEmpty);
  ZR_READ(TouchControlTemplate);
  ZR_READ(DriverAnimationController);
}

// For members a tick operation cannot take when negative: rejected with the asset instead.
void RequireNotNegative(FP value, const char* name, const char* why) {
  if (value < FP::Zero)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + value.ToString() + " is negative; " +
                              why);
}

void ReadHoverVehicle(const FieldReader& r, HoverVehicleConfig& a) {
  ReadVehicle(r, a);
  ZR_READ(ForwardMaxSpeed);
  ZR_READ(ForwardAcceleration);
  ZR_READ(StrafeMaxSpeed);
  ZR_READ(StrafeAcceleration);
  ZR_READ(TurnSpeed);
  ZR_READ(TurnAngleThreshold);
  ZR_READ(StoppingDeacceleration);
  ZR_READ(StoppingStartDelay);
  ZR_READ(FreezingVelocityThreshold);
  ZR_READ(FreezingAngularVelocityThreshold);
  ZR_READ(HoverLayerMask);
  ZR_READ(HoverForce);
  ZR_READ(HoverForceDecreaseSpeed);
  ZR_READ(HoverForceIncreaseSpeed);
  ZR_READ(HoverDampingCoefficientRatio);
  r.Array("HoverThrusters", a.HoverThrusters, [](const FieldReader& e, HoverThruster& thruster) {
    e("Position", thruster.Position);
    e("Distance", thruster.Distance);
    e("ForceMultiplier", thruster.ForceMultiplier);
  });
  ZR_READ(MaxAngle);
  ZR_READ(CollisionDamageSpeedThreshold);
  ZR_READ(CollisionDamageMaxAmount);
  ZR_READ(CollisionDamageStationaryMultiplier);
  RequireNotNegative(a.HoverForce, "HoverForce",
                     "the hover damping takes the square root of mass * HoverForce * mass");
}

void ReadTurret(const FieldReader& r, TurretConfig& a) {
  ReadVehicle(r, a);
  ZR_READ(RotateSpeed);
}

}  // namespace

void RegisterVehicleConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<HoverVehicleConfig>(loader, "HoverVehicleConfig", ReadHoverVehicle);
  RegisterConfig<TurretConfig>(loader, "TurretConfig", ReadTurret);
}

}  // namespace ZibbleRaiders::Simulation
