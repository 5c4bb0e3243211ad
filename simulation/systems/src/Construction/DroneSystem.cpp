/*
 * Flies a drone towards the entity in its TargetReference by pushing and turning its physics body,
 * never by setting its position. Once the deploy timer has run down, Update first settles whether
 * the target is still valid and kills the drone if not. It then refreshes the wander offset and
 * works out thrust, lift and torque from the errors in position, speed and attitude.
 */
#include <ZibbleRaiders/Simulation/Systems/Construction/DroneSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/PhysicsBodyExtensions.h>
#include <ZibbleRaiders/Simulation/Prototypes/HealthPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>
#include <ZibbleRaiders/Simulation/Utils/FPMathUtils.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

namespace {

// Turns a position error into a wanted speed, and a speed error into an acceleration: 2 units off
// asks for a speed of 10 before the limits apply.
const FP kGain = FP::FromInt(5);
const FP kYawGain = FP::FromRaw(655);          // 0.01
const FP kAngularDamping = FP::FromRaw(3277);  // 0.05

FPVector3 Horizontal(FPVector3 v) { return {v.X, FP::Zero, v.Z}; }

}  // namespace

void DroneSystem::Update(Frame& frame, EntityRef entity, Drone* drone) {
  const FP dt = frame.DeltaTime();
  // The target is not checked while deploying, so a drone whose target vanishes in that time dies
  // only afterwards.
  if (drone->DeployTimer > FP::Zero) {
    drone->DeployTimer = drone->DeployTimer - dt;
    return;
  }
  Transform3D transform{};
  Physics::PhysicsBody3D* body = nullptr;
  TargetReference* reference = nullptr;
  if (!frame.TryGet<Transform3D>(entity, transform) ||
      !frame.TryGetPointer<Physics::PhysicsBody3D>(entity, body) ||
      !frame.TryGetPointer<TargetReference>(entity, reference))
    return;
  const auto& settings = GetComponentPrototype<DronePrototype>(frame, drone->Prototype);
  const EntityRef target = reference->TargetEntity;
  // A site that now holds its structure hands the drone on to it, from the next frame.
  Buildable site{};
  if (frame.Exists(target) && frame.TryGet<Buildable>(target, site) && frame.Exists(site.BuiltEntity))
    reference->TargetEntity = site.BuiltEntity;

  // A target on team 0 does not count as an enemy.
  const std::int32_t targetTeam = GetTeamId(frame, target);
  if (!frame.Exists(target) ||
      (settings.ExpireIfTargetIsEnemy && targetTeam != 0 && targetTeam != GetTeamId(frame, entity))) {
    DamageInfo kill = DamageInfo::Create(entity, EntityRef::None, EntityRef::None, 0, 1000000,
                                         DamageType::None, 0, false, FPVector3::Zero);
    HealthSystem::DealDamageRaw(frame, kill);
    return;
  }
  Despawner* despawner = nullptr;
  // Repeated on each frame of following, so the target's despawn timer keeps starting over while a
  // drone attends to it.
  if (frame.TryGetPointer<Despawner>(target, despawner)) despawner->ResetTimer();

  drone = frame.GetPointer<Drone>(entity);
  drone->RandomOffsetTimer = drone->RandomOffsetTimer - dt;
  if (drone->RandomOffsetTimer <= FP::Zero) {
    drone->RandomOffsetTimer = settings.RandomOffsetInterval;
    // The three draws come from the frame's shared generator; adding, dropping or reordering one
    // changes the results of later draws.
    const FP angle = frame.RNG().Next(FP::Zero, FP::PiTimes2);
    const FP radius = frame.RNG().Next(FP::Zero, settings.RandomOffsetRadius);
    const FP height = frame.RNG().Next(-settings.RandomOffsetRadius / 2, settings.RandomOffsetRadius / 2);
    // The radius is drawn evenly, so offsets gather more densely near the centre than at the rim.
    drone->RandomOffset = {FPMath::Cos(angle) * radius, height, FPMath::Sin(angle) * radius};
  }
  const FPVector3 offset = drone->RandomOffset;

  // Keep within FollowRadius of the target, shifted by the wander offset.
  const FPVector3 t = GetComponentOrDefault<Transform3D>(frame, target).Position;
  const FPVector3 p = transform.Position;
  const FPVector3 v = body->Velocity;
  // With the target 10 away and a FollowRadius of 3, c is 3 long and the goal lies 7 ahead. Inside
  // the radius the goal is the drone's own position, so only the wander offset moves it.
  const FPVector3 c = FPVector3::ClampMagnitude(Horizontal(t - p), settings.FollowRadius);
  const FP goalX = t.X - c.X + offset.X;
  const FP goalZ = t.Z - c.Z + offset.Z;
  const FPVector3 desired = FPVector3::ClampMagnitude(
      FPVector3{(goalX - p.X) * kGain, offset.Y * kGain, (goalZ - p.Z) * kGain}, settings.MaxSpeed);
  // The vertical part is not used as thrust, but it counts in the length limit and in the lean
  // below.
  const FPVector3 a = FPVector3::ClampMagnitude(
      FPVector3{(desired.X - v.X) * kGain, desired.Y * kGain, (desired.Z - v.Z) * kGain},
      settings.Acceleration);
  // Thrust only upwards; the body's gravity pulls down.
  const FP climb =
      FPMath::Min((t.Y - p.Y + settings.TargetVerticalOffset + offset.Y) * kGain, settings.MaxSpeed);
  // Zero when the drone already climbs faster than wanted, which leaves the descent to gravity.
  const FP lift = FPMath::Clamp((climb - v.Y) * kGain, FP::Zero, settings.VerticalAcceleration);
  PhysicsBodyExtensions::AddAcceleration(*body, FPVector3{a.X, lift, a.Z});

  // Face the target and lean into the acceleration.
  const FP wantedYaw = FPQuaternion::LookRotation(FPVector3{t.X - goalX, -offset.Y, t.Z - goalZ}).Yaw();
  const FPVector3 targetUp = FPVector3::Up + a * settings.AccelerationLeaningFactor;
  const FP yawTorque = FPMath::Clamp(FPMathUtils::DeltaAngle(transform.Rotation.Yaw(), wantedYaw) * kYawGain,
                                     -settings.TurningTorque, settings.TurningTorque);
  // The cross product gives the axis that tips the current up towards the wanted one, and is zero
  // when they agree.
  const FPVector3 lean = FPVector3::ClampMagnitude(FPVector3::Cross(transform.Up(), targetUp) * FP::Half,
                                                   settings.LeaningTorque);
  const FP mass = PhysicsBodyExtensions::Mass(*body);
  // Damping is subtracted after the torque limits, so a fast spin can be braked harder than those
  // limits.
  body->AddAngularImpulse(
      (lean + FPVector3{FP::Zero, yawTorque, FP::Zero} - body->AngularVelocity * kAngularDamping) * mass,
      transform);
}

}  // namespace ZibbleRaiders::Simulation
