/*
 * Drives hover vehicles and turrets as small state machines: each state object turns one frame of
 * input into changes on the vehicle's components and returns the state to be in next. A service
 * picked by vehicle type hands out these state objects, which are shared and hold no data, so what
 * differs per vehicle lives in its components. For a hover vehicle a frame moves the hover power
 * first, then works out the drive force and gives it to the thrusters, and last limits the tilt or
 * freezes the body. Turrets only turn relative to their parent and pass the new pose on to their
 * own children.
 */
#include <ZibbleRaiders/Simulation/VehicleStateMachine/VehicleStates.h>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

// Fills the view by a chain of lookups that stops at the first missing component. On false the
// later pointers have not been looked up, so callers must drop the view; on true all five
// components were found.
bool VehicleView::TryGet(Frame& frame, EntityRef entity, VehicleView& view) {
  view.Entity = entity;
  return frame.TryGetPointer<Transform3D>(entity, view.Transform) &&
         frame.TryGetPointer<PhysicsCollider3D>(entity, view.Collider) &&
         frame.TryGetPointer<PhysicsBody3D>(entity, view.Body) &&
         frame.TryGetPointer<Simulation::Team>(entity, view.Team) &&
         frame.TryGetPointer<Simulation::Vehicle>(entity, view.Vehicle);
}

namespace {

// Degrees to radians as the hover code has always turned them.
constexpr FP kDegreesToRadians = FP::FromRaw(1144);

// Looks the hover config up by the id of the general vehicle config. The result can be null, and
// the states that call this check for it before they touch anything.
const HoverVehicleConfig* HoverConfig(Frame& frame, const VehicleView& view) {
  return frame.FindAsset(AssetRef<HoverVehicleConfig>{view.Vehicle->VehicleConfig.Id});
}

// An empty vehicle turns neutral once the whole of it (root and every seat) is empty.
void NeutralWhenCompletelyEmpty(Frame& frame, const VehicleView& view) {
  const VehicleConfig* config = frame.FindAsset(view.Vehicle->VehicleConfig);
  EntityRef root{};
  // IsCompletelyEmpty fills root, so the neutral team 0 goes to the root of the vehicle and not to
  // the seat that was just left.
  if (config != nullptr && config->NeutralAsEmpty && Vehicle::IsCompletelyEmpty(frame, view.Entity, root))
    frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, root, 0);
}

// The turret follows its parent, and what it carries follows the turret.
void FollowParent(Frame& frame, VehicleView& view, Child& child) {
  // Without a parent transform the turret keeps its last pose. The turret's own transform has to
  // be written before its children are updated, since they are placed from it.
  Transform3D* parentTransform = nullptr;
  if (!frame.TryGetPointer<Transform3D>(child.ParentEntity, parentTransform)) return;
  child.ApplyParentTransform(frame, *parentTransform, *view.Transform);
  Parent* parent = nullptr;
  if (frame.TryGetPointer<Parent>(view.Entity, parent))
    parent->ApplyTransformToChildren(frame, *view.Transform, true);
}

}  // namespace

// ---- hover vehicles ----

void HoverVehicle::LerpPower(Frame& frame, HoverVehicleStateComponent& state,
                             const HoverVehicleConfig& config, bool powered) {
  // Moves HoverPower towards 1 or 0 in two parts: a lerp that is fast while the gap is wide, then
  // a fixed step. A gap of three steps left after the lerp becomes two, and a gap of one step or
  // less lands on the target. Landing exactly matters, because Hover compares the power with zero
  // to decide whether the body may sleep.
  const FP dt = frame.DeltaTime();
  const FP target = powered ? FP::One : FP::Zero;
  const FP rate = powered ? config.HoverForceIncreaseSpeed : config.HoverForceDecreaseSpeed;
  FP p = FPMath::Lerp(state.HoverPower, target, dt * rate);
  // The lerp alone never arrives: the last stretch goes at a steady step.
  const FP step = dt * FP::FromRaw(6554);
  if (FPMath::Abs(target - p) > step)
    p += FPMath::Sign(target - p) * step;
  else
    p = target;
  state.HoverPower = p;
}

FPVector3 HoverVehicle::CalculateAccelerationForce(Frame& frame, const VehicleView& view,
                                                   const HoverVehicleConfig& config,
                                                   const HoverVehicleStateComponent& state, FPVector2 d,
                                                   FP multiplier) {
  // Works out the force for one thruster: steering towards the wanted velocity in the vehicle's
  // local space, slowing down in world space, then mass times acceleration shared out over the
  // thrusters.
  const FP dt = frame.DeltaTime();
  // Height is left out, so rising and sinking on the hover force never count as speed to be
  // corrected.
  const FPVector3 worldVelocity{view.Body->Velocity.X, FP::Zero, view.Body->Velocity.Z};
  const FPVector3 v = view.Transform->InverseTransformDirection(worldVelocity);
  FPVector3 a{};
  bool braking = d == FPVector2::Zero;
  if (!braking) {
    // Only forward has its own speed and acceleration; reversing is capped like strafing.
    const FP forwardSpeed = d.Y > FP::Zero ? state.ForwardMaxSpeed : config.StrafeMaxSpeed;
    // With StrafeMaxSpeed 8, multiplier 1 and input (0.5, -1), the target is (4, 0, -8): half
    // speed sideways, and backwards at the strafe limit.
    FPVector3 target = FPVector3{config.StrafeMaxSpeed * d.X, FP::Zero, forwardSpeed * d.Y} * multiplier;
    const FP length = target.Magnitude();
    // A multiplier or speed limit of zero gives a target without length, and the division below
    // needs one.
    if (length > FP::Zero) {
      const FP along = FPVector3::Dot(v, target / length);
      // No braking while faster than the target along the input.
      if (along > length) {
        target = target * (along / length);
        braking = true;
      }
      // Dividing by the frame time gives the acceleration that would reach the target within this
      // frame, so a small gap is not overshot. With target 20, speed 19 and a frame of 0.05 that
      // is 20, cut to 15 if ForwardAcceleration is 15. Only the positive Z side uses the forward
      // limit; the other directions use the strafe limit.
      const FPVector3 local{
          FPMath::Clamp((target.X - v.X) / dt, -config.StrafeAcceleration, config.StrafeAcceleration),
          FP::Zero,
          FPMath::Clamp((target.Z - v.Z) / dt, -config.StrafeAcceleration, state.ForwardAcceleration)};
      a += view.Transform->TransformDirection(local);
    }
  }
  if (braking) {
    const FP speed = worldVelocity.Magnitude();
    // A standing vehicle has no direction to brake against, and dividing by its speed would fail.
    if (speed > FP::Zero) {
      const FPVector3 direction{worldVelocity.X / speed, FP::Zero, worldVelocity.Z / speed};
      // The smaller value keeps braking from pushing the vehicle backwards. At speed 0.5 and a
      // frame of 0.05 a full stop takes 10, which is used if the limit is 30; at speed 5 it would
      // take 100, so the limit of 30 applies.
      a -= direction * FPMath::Min(speed / dt, config.StoppingDeacceleration);
    }
  }
  const std::int64_t thrusters = static_cast<std::int64_t>(config.HoverThrusters.size());
  // Both values are divisors below. An inverse mass of zero stands for a body that forces cannot
  // move.
  if (thrusters == 0 || view.Body->InverseMass == FP::Zero) return FPVector3::Zero;
  // An acceleration of 8 on a mass of 100 with four thrusters comes to 200 for each thruster.
  return a * (FP::One / view.Body->InverseMass) / thrusters;
}

// Applies one frame of hovering and driving. LerpPower must have run before it in the frame, as
// the sleep permission set here follows from the new power.
void HoverVehicle::Hover(Frame& frame, VehicleView& view, const HoverVehicleConfig& config,
                         HoverVehicleStateComponent& state, FPVector2 d) {
  PhysicsBody3D& body = *view.Body;
  // Only a vehicle whose power has run down to exactly zero may fall asleep. With any power left,
  // a sleeping body is woken so that the thrusters can act on it.
  const bool mayRest = state.HoverPower == FP::Zero;
  body.SetAllowedToSleep(mayRest);
  if (body.IsSleeping() && !mayRest) body.WakeUp();
  SpeedMultiplier* speed = nullptr;
  const FP multiplier =
      frame.TryGetPointer<SpeedMultiplier>(view.Entity, speed) ? speed->Apply(FP::One) : FP::One;
  // Freeze measures the time without input from this frame number.
  if (d != FPVector2::Zero) view.Vehicle->LastMovingFrameNumber = frame.Number();
  const FPVector3 drive = CalculateAccelerationForce(frame, view, config, state, d, multiplier);
  for (const HoverThruster& thruster : config.HoverThrusters)
    thruster.Hover(frame, view.Entity, state, config, drive);
}

// Turns by setting the yaw speed directly, so whatever yaw spin the body had is replaced each
// time, with zero once the angle is within the threshold.
void HoverVehicle::ApplyTurning(Frame& frame, VehicleView& view, const HoverVehicleConfig& config,
                                FP targetYaw) {
  const FP delta = FPMath::DeltaAngle(view.Transform->Rotation.Yaw(), targetYaw);
  FP rate{};
  if (FPMath::Abs(delta) > config.TurnAngleThreshold) {
    // The turn is done through the body's angular velocity, so the body has to be awake for it to
    // show.
    view.Body->WakeUp();
    const FP limit = config.TurnSpeed * kDegreesToRadians;
    // Half of the remaining angle is closed per frame, which eases the turn out near the target.
    // With 10 degrees left and a frame of 0.05 that asks for 100 degrees a second, cut to 90 if
    // TurnSpeed is 90.
    rate = FPMath::Clamp(FP::Half * (delta * kDegreesToRadians) / frame.DeltaTime(), -limit, limit);
  }
  view.Body->AngularVelocity.Y = rate;
}

// Keeps pitch and roll within MaxAngle and leaves yaw as it is. Nothing is written while both are
// in range, so an upright vehicle keeps its physics pose untouched.
void HoverVehicle::LimitAngle(Frame& frame, VehicleView& view, const HoverVehicleConfig& config) {
  const FPVector3 euler = view.Transform->Rotation.EulerAngles();
  // Measured as a signed difference from zero, an angle such as 350 counts as -10 and is not taken
  // for a steep tilt.
  FP pitch = FPMath::DeltaAngle(FP::Zero, euler.X);
  FP roll = FPMath::DeltaAngle(FP::Zero, euler.Z);
  FPVector3 localAngular = view.Transform->InverseTransformDirection(view.Body->AngularVelocity);
  bool clamped = false;
  if (FPMath::Abs(pitch) > config.MaxAngle) {
    pitch = FPMath::Clamp(pitch, -config.MaxAngle, config.MaxAngle);
    // The spin about the clamped axis goes too; otherwise it would push the vehicle past the limit
    // again in the next frame.
    localAngular.X = FP::Zero;
    clamped = true;
  }
  if (FPMath::Abs(roll) > config.MaxAngle) {
    roll = FPMath::Clamp(roll, -config.MaxAngle, config.MaxAngle);
    localAngular.Z = FP::Zero;
    clamped = true;
  }
  if (!clamped) return;
  view.Transform->Rotation = FPQuaternion::Euler(pitch, euler.Y, roll);
  // The local spin is turned back with the corrected rotation, so this has to come after the
  // rotation is written.
  view.Body->AngularVelocity = view.Transform->TransformDirection(localAngular);
  Parent* parent = nullptr;
  // The pose was changed by hand, so the children are moved along in the same frame.
  if (frame.TryGetPointer<Parent>(view.Entity, parent))
    parent->ApplyTransformToChildren(frame, *view.Transform, true);
}

// Stops the last slow drift of a vehicle nobody has steered for a while. Both speeds must be under
// their thresholds, so one still sliding or spinning is left to slow down first. With a frame of
// 0.05, 40 frames since the last input count as 2 seconds.
void HoverVehicle::Freeze(Frame& frame, VehicleView& view, const HoverVehicleConfig& config) {
  const bool stopping =
      frame.DeltaTime() * (frame.Number() - view.Vehicle->LastMovingFrameNumber) >= config.StoppingStartDelay;
  if (stopping && view.Body->Velocity.Magnitude() < config.FreezingVelocityThreshold &&
      view.Body->AngularVelocity.Magnitude() < config.FreezingAngularVelocityThreshold) {
    view.Body->Velocity = FPVector3::Zero;
    view.Body->AngularVelocity = FPVector3::Zero;
  }
}

void EmptyHoverVehicleState::Enter(Frame& frame, VehicleView& view, const Input& /*input*/) const {
  NeutralWhenCompletelyEmpty(frame, view);
}

VehicleState EmptyHoverVehicleState::Update(Frame& frame, VehicleView& view, const Input& /*input*/) const {
  const HoverVehicleConfig* config = HoverConfig(frame, view);
  HoverVehicleStateComponent* state = nullptr;
  // A sleeping body has come to rest, so an empty vehicle costs nothing more until something wakes
  // it.
  if (config == nullptr || !frame.TryGetPointer<HoverVehicleStateComponent>(view.Entity, state) ||
      view.Body->IsSleeping())
    return VehicleState::Empty;
  // Keeps hovering while the power decays.
  HoverVehicle::LerpPower(frame, *state, *config, false);
  HoverVehicle::Hover(frame, view, *config, *state, FPVector2::Zero);
  // Hover has just set this permission from the power: while power is left the tilt is limited,
  // and once it is gone the vehicle is brought to rest.
  if (!view.Body->IsAllowedToSleep())
    HoverVehicle::LimitAngle(frame, view, *config);
  else if (!view.Body->IsSleeping())
    HoverVehicle::Freeze(frame, view, *config);
  return VehicleState::Empty;
}

// Leaving Empty means someone got in, and the vehicle takes the driver's team. DriverEntity must
// already hold the new driver, which VehicleSystem::AssignDriver sees to.
void EmptyHoverVehicleState::Exit(Frame& frame, VehicleView& view, const Input& /*input*/) const {
  const std::int32_t driverTeam = GetTeamId(frame, view.Vehicle->DriverEntity);
  if (driverTeam != view.Team->TeamId)
    frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, view.Entity, driverTeam);
}

namespace {
// Idle and Move: powered, turned to the driver's view, driven by the stick.
VehicleState DriveHover(Frame& frame, VehicleView& view, const Input& input, bool alwaysLimit,
                        VehicleState current) {
  // Without config or state component the vehicle stays in the state it is in, so no transition is
  // triggered.
  const HoverVehicleConfig* config = HoverConfig(frame, view);
  HoverVehicleStateComponent* state = nullptr;
  if (config == nullptr || !frame.TryGetPointer<HoverVehicleStateComponent>(view.Entity, state))
    return current;
  HoverVehicle::ApplyTurning(frame, view, *config, input.RotationX());
  // Power goes up before Hover runs, so Hover sees a value above zero and keeps the body awake.
  HoverVehicle::LerpPower(frame, *state, *config, true);
  const FPVector2 d = input.Direction();
  HoverVehicle::Hover(frame, view, *config, *state, d);
  if (!alwaysLimit && view.Body->IsSleeping()) return VehicleState::Idle;
  HoverVehicle::LimitAngle(frame, view, *config);
  // The stick alone picks the state: any input gives Move, none gives Idle, however fast the
  // vehicle still glides.
  return d == FPVector2::Zero ? VehicleState::Idle : VehicleState::Move;
}
}  // namespace

VehicleState IdleHoverVehicleState::Update(Frame& frame, VehicleView& view, const Input& input) const {
  return DriveHover(frame, view, input, false, VehicleState::Idle);
}

VehicleState MoveHoverVehicleState::Update(Frame& frame, VehicleView& view, const Input& input) const {
  return DriveHover(frame, view, input, true, VehicleState::Move);
}

namespace {
// One object of each state serves all vehicles, so these classes must not keep data about a single
// vehicle.
const EmptyHoverVehicleState kEmptyHover;
const IdleHoverVehicleState kIdleHover;
const MoveHoverVehicleState kMoveHover;
const EmptyTurretState kEmptyTurret;
const IdleTurretState kIdleTurret;
}  // namespace

// Returns null for a state hover vehicles do not have; VehicleSystem then runs no behaviour for
// it.
const IVehicleStateBehaviour* HoverVehicleBehaviourService::GetBehaviour(VehicleState state) const {
  switch (state) {
    case VehicleState::Empty:
      return &kEmptyHover;
    case VehicleState::Idle:
      return &kIdleHover;
    case VehicleState::Move:
      return &kMoveHover;
    default:
      return nullptr;
  }
}

// Copies the forward speed and acceleration into the component, and driving reads them from there,
// while the strafe values come from the config each frame. A later change of the config's forward
// values therefore does not reach vehicles already set up. The component is added even if the
// config is not found.
void HoverVehicleBehaviourService::Initialize(Frame& frame, EntityRef entity, const Vehicle& vehicle) const {
  HoverVehicleStateComponent state{};
  state.Config = AssetRef<HoverVehicleConfig>{vehicle.VehicleConfig.Id};
  if (const HoverVehicleConfig* config = frame.FindAsset(state.Config)) {
    state.ForwardAcceleration = config->ForwardAcceleration;
    state.ForwardMaxSpeed = config->ForwardMaxSpeed;
  }
  frame.Set<HoverVehicleStateComponent>(entity, state);
}

// ---- turrets ----

void EmptyTurretState::Enter(Frame& frame, VehicleView& view, const Input& /*input*/) const {
  Child* child = nullptr;
  if (frame.TryGetPointer<Child>(view.Entity, child)) {
    // An abandoned turret snaps back to face the way its parent does, and is then placed again at
    // once.
    child->LocalTransform.Rotation = FPQuaternion::Identity;
    FollowParent(frame, view, *child);
  }
  NeutralWhenCompletelyEmpty(frame, view);
}

VehicleState EmptyTurretState::Update(Frame& /*frame*/, VehicleView& /*view*/, const Input& /*input*/) const {
  return VehicleState::Empty;
}

// The team goes to the parent vehicle that FindParentVehicle returns, so manning a turret claims
// the vehicle it sits on.
void EmptyTurretState::Exit(Frame& frame, VehicleView& view, const Input& /*input*/) const {
  frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, Vehicle::FindParentVehicle(frame, view.Entity),
               GetTeamId(frame, view.Vehicle->DriverEntity));
}

VehicleState IdleTurretState::Update(Frame& frame, VehicleView& view, const Input& input) const {
  Child* child = nullptr;
  Transform3D* parentTransform = nullptr;
  const TurretConfig* config = frame.FindAsset(AssetRef<TurretConfig>{view.Vehicle->VehicleConfig.Id});
  if (config == nullptr || !frame.TryGetPointer<Child>(view.Entity, child) ||
      !frame.TryGetPointer<Transform3D>(child->ParentEntity, parentTransform))
    return VehicleState::Idle;
  const FPVector3 local = child->LocalTransform.Rotation.EulerAngles();
  // The input yaw is in world space and the turret turns in its parent's space. Looking at 100 on
  // a parent facing 30 gives 70; with 5 degrees allowed per frame, a turret at 0 goes to 5. The
  // difference is not wrapped here: 10 less 350 is -340, left for MoveTowardsAngle to handle.
  const FP target = input.RotationX() - parentTransform->Rotation.Yaw();
  const FP yaw = FPMath::MoveTowardsAngle(local.Y, target, frame.DeltaTime() * config->RotateSpeed);
  child->LocalTransform.Rotation = FPQuaternion::Euler(local.X, yaw, local.Z);
  FollowParent(frame, view, *child);
  return VehicleState::Idle;
}

// Turrets know only Empty and Idle, so asking for Move gives null.
const IVehicleStateBehaviour* TurretBehaviourService::GetBehaviour(VehicleState state) const {
  switch (state) {
    case VehicleState::Empty:
      return &kEmptyTurret;
    case VehicleState::Idle:
      return &kIdleTurret;
    default:
      return nullptr;
  }
}

// The services are built on first use and live until the program ends, so the returned pointer can
// be kept. A type without a service gives null, which callers have to check.
const IVehicleStateBehaviourService* FindVehicleService(VehicleType type) {
  static const HoverVehicleBehaviourService hover;
  static const TurretBehaviourService turret;
  switch (type) {
    case VehicleType::HoverVehicle:
      return &hover;
    case VehicleType::Turret:
      return &turret;
    default:
      return nullptr;
  }
}

}  // namespace ZibbleRaiders::Simulation
