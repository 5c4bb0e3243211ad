/*
 * Steers a projectile towards its target by turning its velocity a limited angle each update. The
 * direction may be blended with a predicted lead on a moving target. Only the velocity changes
 * here; moving the projectile is left to others.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileHomingSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>

namespace ZibbleRaiders::Simulation {

// Turns the flight towards the target in the horizontal plane, at most HomingSpeed degrees per
// second; a target behind the projectile is let go.
void ProjectileHomingSystem::Update(Frame& frame, EntityRef entity, ProjectileHoming* homing) {
  Projectile* projectile = nullptr;
  TargetReference reference{};
  Transform3D transform{};
  Transform3D targetTransform{};
  if (!frame.TryGetPointer<Projectile>(entity, projectile) ||
      !frame.TryGet<TargetReference>(entity, reference) || !frame.TryGet<Transform3D>(entity, transform) ||
      !frame.Exists(reference.TargetEntity) ||
      !frame.TryGet<Transform3D>(reference.TargetEntity, targetTransform))
    return;
  const FPVector3 v{projectile->Velocity.X, FP::Zero, projectile->Velocity.Z};
  FPVector3 d = targetTransform.Position - transform.Position;
  d.Y = FP::Zero;
  // Also true for a projectile without horizontal speed or a target straight above, where no turn
  // could be worked out.
  if (FPVector3::Dot(d, v) <= FP::Zero) return;
  Simkit::Physics::PhysicsBody3D body{};
  if (homing->PredictionFactor > FP::Zero &&
      frame.TryGet<Simkit::Physics::PhysicsBody3D>(reference.TargetEntity, body)) {
    const FPVector3 targetVelocity{body.Velocity.X, FP::Zero, body.Velocity.Z};
    const FPVector3 lead = ZibbleRaidersMath::PredictDirection(
        d, targetVelocity, v, FPMath::Max(FP::One, v.Magnitude()), FPVector3::Zero);
    // A factor of 0 aims at the target itself, 1 at the full lead; the blend may point backwards,
    // so it is tested again.
    d = FPVector3::Lerp(d, lead, homing->PredictionFactor);
    if (FPVector3::Dot(d, v) <= FP::Zero) return;
  }
  const FPQuaternion turn = FPQuaternion::RotateTowards(
      FPQuaternion::Identity, FPQuaternion::FromToRotation(v, d), homing->HomingSpeed * frame.DeltaTime());
  // The turn is about the vertical axis, so speed and climb are kept. At 90 degrees per second, a
  // step of 1/60 second allows 1.5 degrees.
  projectile->Velocity = turn * projectile->Velocity;
}

}  // namespace ZibbleRaiders::Simulation
