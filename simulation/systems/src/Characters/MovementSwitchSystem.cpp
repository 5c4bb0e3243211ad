/*
 * Slides an entity between an off and an on position as it is disabled and enabled. Timer is the
 * progress, from 0 at off to MovementTime at on; Update moves it and UpdatePosition turns it into
 * a position and a body velocity.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/MovementSwitchSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;

void MovementSwitchSystem::Update(Frame& frame) {
  const FP dt = frame.DeltaTime();
  for (auto [entity, transform, movement] : frame.Filter<Transform3D, MovementSwitch>()) {
    const bool enabled = IsEnabled(frame, entity);
    // Timer starts at the end that matches the switch, so nothing slides on the first update.
    if (!movement->Initialized) {
      movement->Initialized = true;
      movement->OriginalTransform = *transform;
      movement->Timer = enabled ? movement->MovementTime : FP::Zero;
      UpdatePosition(frame, entity, *transform, *movement, enabled);
    }
    if (!enabled) {
      // The last moving step leaves a velocity on the body, so it is cleared on the updates after
      // the end is reached.
      if (movement->Timer <= FP::Zero) {
        ResetVelocity(frame, entity);
      } else {
        movement->Timer = FPMath::Max(movement->Timer - dt, FP::Zero);
        UpdatePosition(frame, entity, *transform, *movement, false);
      }
    } else if (movement->Timer < movement->MovementTime) {
      movement->Timer = FPMath::Min(movement->Timer + dt, movement->MovementTime);
      UpdatePosition(frame, entity, *transform, *movement, true);
    } else {
      ResetVelocity(frame, entity);
    }
  }
}

void MovementSwitchSystem::UpdatePosition(Frame& frame, EntityRef entity, Transform3D& transform,
                                          const MovementSwitch& movement, bool forward) {
  // Both ends are measured from the stored transform, not the moving one, so the offsets do not
  // add up.
  const FPVector3 off = movement.OriginalTransform.TransformPoint(movement.OffPosition);
  const FPVector3 on = movement.OriginalTransform.TransformPoint(movement.OnPosition);
  const bool still = movement.MovementTime == FP::Zero;
  if (PhysicsBody3D* body = frame.Find<PhysicsBody3D>(entity)) {
    // With ends 10 units apart and a MovementTime of 2, the speed is 5, and a Timer of 0.5 places
    // the entity 2.5 units from off.
    const FPVector3 velocity = still ? FPVector3::Zero : (on - off) / movement.MovementTime;
    body->Velocity = forward ? velocity : -velocity;
  }
  transform.Position = FPVector3::Lerp(off, on, still ? FP::Zero : movement.Timer / movement.MovementTime);
}

void MovementSwitchSystem::ResetVelocity(Frame& frame, EntityRef entity) {
  if (PhysicsBody3D* body = frame.Find<PhysicsBody3D>(entity)) body->Velocity = FPVector3::Zero;
}

}  // namespace ZibbleRaiders::Simulation
