#pragma once
// The states of hover vehicles and turrets and their services.

#include <ZibbleRaiders/Simulation/VehicleStateMachine/VehicleStateBehaviour.h>

namespace ZibbleRaiders::Simulation {

class HoverVehicleConfig;

// ---- hover vehicles ----

// The operations every hover state is made of, on the vehicle's config and hover state.
struct HoverVehicle {
  // Power towards 1 (powered) or 0 at the config's rates.
  static void LerpPower(Frame& frame, HoverVehicleStateComponent& state, const HoverVehicleConfig& config,
                        bool powered);
  // Thruster forces with the drive force of the move direction d (the stick as a 2-vector).
  static void Hover(Frame& frame, VehicleView& view, const HoverVehicleConfig& config,
                    HoverVehicleStateComponent& state, FPVector2 d);
  // Mass times the acceleration towards the input's target velocity (or braking), per thruster.
  static FPVector3 CalculateAccelerationForce(Frame& frame, const VehicleView& view,
                                              const HoverVehicleConfig& config,
                                              const HoverVehicleStateComponent& state, FPVector2 d,
                                              FP multiplier);
  // Yaw rate towards the target yaw in degrees.
  static void ApplyTurning(Frame& frame, VehicleView& view, const HoverVehicleConfig& config, FP targetYaw);
  // Pitch and roll within MaxAngle.
  static void LimitAngle(Frame& frame, VehicleView& view, const HoverVehicleConfig& config);
  // Stops a slow vehicle that has had no move input for StoppingStartDelay.
  static void Freeze(Frame& frame, VehicleView& view, const HoverVehicleConfig& config);
};

class EmptyHoverVehicleState final : public IVehicleStateBehaviour {
 public:
  const char* Name() const override { return "EmptyHoverVehicleState"; }
  void Enter(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const override;
  void Exit(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState ExecutableState() const override { return VehicleState::Empty; }
};

class IdleHoverVehicleState final : public IVehicleStateBehaviour {
 public:
  const char* Name() const override { return "IdleHoverVehicleState"; }
  VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState ExecutableState() const override { return VehicleState::Idle; }
};

class MoveHoverVehicleState final : public IVehicleStateBehaviour {
 public:
  const char* Name() const override { return "MoveHoverVehicleState"; }
  VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState ExecutableState() const override { return VehicleState::Move; }
};

class HoverVehicleBehaviourService final : public IVehicleStateBehaviourService {
 public:
  Simulation::VehicleType VehicleType() const override { return VehicleType::HoverVehicle; }
  const IVehicleStateBehaviour* GetBehaviour(VehicleState state) const override;
  // Adds the hover state, unpowered.
  void Initialize(Frame& frame, EntityRef entity, const Simulation::Vehicle& vehicle) const override;
};

// ---- turrets ----

class EmptyTurretState final : public IVehicleStateBehaviour {
 public:
  const char* Name() const override { return "EmptyTurretState"; }
  void Enter(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const override;
  void Exit(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState ExecutableState() const override { return VehicleState::Empty; }
};

// A turret seat on a vehicle turns towards the driver's aim; a standalone one stays as placed.
class IdleTurretState final : public IVehicleStateBehaviour {
 public:
  const char* Name() const override { return "IdleTurretState"; }
  VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const override;
  VehicleState ExecutableState() const override { return VehicleState::Idle; }
};

class TurretBehaviourService final : public IVehicleStateBehaviourService {
 public:
  Simulation::VehicleType VehicleType() const override { return VehicleType::Turret; }
  const IVehicleStateBehaviour* GetBehaviour(VehicleState state) const override;
  void Initialize(Frame& /*frame*/, EntityRef /*entity*/,
                  const Simulation::Vehicle& /*vehicle*/) const override {}
};

}  // namespace ZibbleRaiders::Simulation
