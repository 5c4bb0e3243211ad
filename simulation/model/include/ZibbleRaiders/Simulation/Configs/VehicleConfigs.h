/*
 * Gives each kind of vehicle its tuning values on top of shared seat and exit positions. The
 * abstract base reports the kind through VehicleType, which the hover vehicle and the turret each
 * override. Hover vehicles add drive, hover, freezing and collision settings plus a list of
 * thrusters, and a turret adds only its rotation speed.
 */
#pragma once
// Vehicles: the shared seat settings, hover vehicles and turrets.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class VehicleConfig : public AssetObject {
 public:
  FPVector3 SeatPosition{};
  FPVector3 ExitPosition{};
  bool NeutralAsEmpty = true;
  Presentation TouchControlTemplate;
  Presentation DriverAnimationController;
  // A new kind of vehicle must override this to be creatable at all.
  virtual Simulation::VehicleType VehicleType() const = 0;
};

class HoverVehicleConfig : public VehicleConfig {
 public:
  FP ForwardMaxSpeed{};
  FP ForwardAcceleration{};
  FP StrafeMaxSpeed{};
  FP StrafeAcceleration{};
  FP TurnSpeed{};
  // 0.1 * 65536 = 6553.6, rounded to 6554; the thresholds of 0.75 below are exact at 49152.
  FP TurnAngleThreshold = FP::FromRaw(6554);  // 0.1
  FP StoppingDeacceleration{};
  FP StoppingStartDelay = FP::Half;
  FP FreezingVelocityThreshold = FP::FromRaw(49152);         // 0.75
  FP FreezingAngularVelocityThreshold = FP::FromRaw(49152);  // 0.75
  LayerMask HoverLayerMask{};
  FP HoverForce{};
  FP HoverForceDecreaseSpeed{};
  FP HoverForceIncreaseSpeed{};
  FP HoverDampingCoefficientRatio{};
  // Thrusters are stored by value, which needs their full definition and is why this header
  // includes VehicleComponents.h.
  std::vector<HoverThruster> HoverThrusters;
  FP MaxAngle = FP::FromInt(90);
  FP CollisionDamageSpeedThreshold{};
  FP CollisionDamageMaxAmount{};
  FP CollisionDamageStationaryMultiplier{};

  // The method hides the enum's name inside the class, so the return type is qualified. In the
  // body, a name before :: is looked up only among types and namespaces, so the short form works
  // there.
  Simulation::VehicleType VehicleType() const override { return VehicleType::HoverVehicle; }
  // Critical damping share of one thruster for a body of mass m.
  FP CalculateHoverDampingCoefficient(FP mass) const;
};

class TurretConfig : public VehicleConfig {
 public:
  FP RotateSpeed{};
  Simulation::VehicleType VehicleType() const override { return VehicleType::Turret; }
};

}  // namespace ZibbleRaiders::Simulation
