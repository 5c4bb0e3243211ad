/*
 * Reads the hover vehicle and turret configs and derives the damping of the hover thrusters. Both
 * readers start with ReadVehicle for the members they share, then read their own and check them.
 * The checks keep the square root in the damping formula defined and the movement limits from
 * changing sign.
 */
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>

#include <string>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

// This is the critical damping of a spring, 2 * sqrt(mass * stiffness), scaled by the ratio, where
// the stiffness is one thruster's share, HoverForce * mass / n. For mass 4, HoverForce 9, four
// thrusters and ratio 0.5, the root is sqrt(36) = 6 and the result is 0.5 * 2 * 6 = 6.
FP HoverVehicleConfig::CalculateHoverDampingCoefficient(FP mass) const {
  // An empty list counts as one thruster, which avoids a division by zero.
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
  // The element's reader is e and its target is thruster, so the members are named by hand here
  // instead of through ZR_READ.
  r.Array("HoverThrusters", a.HoverThrusters, [](const FieldReader& e, HoverThruster& thruster) {
    e("Position", thruster.Position);
    e("Distance", thruster.Distance);
    e("ForceMultiplier", thruster.ForceMultiplier);
    // Runs inside the element callback and so checks each thruster as it is read.
    RequireNotNegative(thruster.Distance, "HoverThrusters.Distance",
                       "it is the length of the thruster's ray");
  });
  ZR_READ(MaxAngle);
  ZR_READ(CollisionDamageSpeedThreshold);
  ZR_READ(CollisionDamageMaxAmount);
  ZR_READ(CollisionDamageStationaryMultiplier);
  // Kept out of the table below because its message gives a reason of its own.
  RequireNotNegative(a.HoverForce, "HoverForce",
                     "the hover damping takes the square root of mass * HoverForce * mass");
  // Speeds, rates, limits and times: a negative one turns a clamp or a countdown inside out.
  const struct {
    // Holds a copy, so the table must be built after all the reads above; a member read later
    // would be checked with its old value.
    FP value;
    // Spelled like the JSON member so that an error points at the right entry. A new magnitude
    // needs a row here to be checked.
    const char* name;
  } magnitudes[] = {{a.ForwardMaxSpeed, "ForwardMaxSpeed"},
                    {a.ForwardAcceleration, "ForwardAcceleration"},
                    {a.StrafeMaxSpeed, "StrafeMaxSpeed"},
                    {a.StrafeAcceleration, "StrafeAcceleration"},
                    {a.TurnSpeed, "TurnSpeed"},
                    {a.TurnAngleThreshold, "TurnAngleThreshold"},
                    {a.StoppingDeacceleration, "StoppingDeacceleration"},
                    {a.StoppingStartDelay, "StoppingStartDelay"},
                    {a.FreezingVelocityThreshold, "FreezingVelocityThreshold"},
                    {a.FreezingAngularVelocityThreshold, "FreezingAngularVelocityThreshold"},
                    {a.HoverForceDecreaseSpeed, "HoverForceDecreaseSpeed"},
                    {a.HoverForceIncreaseSpeed, "HoverForceIncreaseSpeed"},
                    {a.HoverDampingCoefficientRatio, "HoverDampingCoefficientRatio"},
                    {a.MaxAngle, "MaxAngle"},
                    {a.CollisionDamageSpeedThreshold, "CollisionDamageSpeedThreshold"},
                    {a.CollisionDamageMaxAmount, "CollisionDamageMaxAmount"},
                    {a.CollisionDamageStationaryMultiplier, "CollisionDamageStationaryMultiplier"}};
  for (const auto& m : magnitudes) RequireNotNegative(m.value, m.name, "it is a speed, rate, limit or time");
}

void ReadTurret(const FieldReader& r, TurretConfig& a) {
  ReadVehicle(r, a);
  ZR_READ(RotateSpeed);
  RequireNotNegative(a.RotateSpeed, "RotateSpeed", "it is a speed");
}

}  // namespace

// VehicleConfig itself is not registered here, only the two kinds that extend it.
void RegisterVehicleConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<HoverVehicleConfig>(loader, "HoverVehicleConfig", ReadHoverVehicle);
  RegisterConfig<TurretConfig>(loader, "TurretConfig", ReadTurret);
}

}  // namespace ZibbleRaiders::Simulation
