/*
 * Probes the ground under a character and turns input into velocity, acceleration and rotation on
 * its body. CheckGround stores the contact in the Character component, and the jump, movement,
 * braking and standing steps read it back, so they act on the contact of its latest run. Speeds
 * are mostly taken relative to the ground's own velocity, so that moving ground behaves like still
 * ground. The slide timer is kept in the Character too and has to be reset by the states that use
 * it.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHelper.h>

#include <ZibbleRaiders/Simulation/Map/PhysicsBodyExtensions.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::QueryOptions;

namespace {
// The ground check offset follows the stick halfway out, eased in.
constexpr FP kGroundCheckOffsetReach = FP::Half;

// The same for a move direction already worked out from the input.
void MoveGroundCheckOffset(const Frame& frame, const CharacterFilter& c, FPVector3 direction) {
  FPVector3& offset = c.Character->GroundCollision.GroundCheckOffset;
  const FPVector3 target = direction * kGroundCheckOffsetReach;
  const FP dt = frame.DeltaTime();
  offset = FPVector3::Lerp(offset, target, dt * CharacterConfig::GroundCheckOffsetLerpFactor);
  // The lerp covers only a share of the gap and would slow down forever near the target; this
  // fixed step makes the offset arrive.
  offset = FPVector3::MoveTowards(offset, target, dt * CharacterConfig::GroundCheckOffsetChangeSpeed);
}
}  // namespace

void CharacterHelper::CheckGround(Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
  GroundCollision& ground = c.Character->GroundCollision;
  const FPVector3 origin =
      c.Transform->Position + FPVector3::Up * config.GroundCheckOffset + ground.GroundCheckOffset;
  Simkit::Physics::Hit3D hit;
  const bool found = Simkit::Physics::Raycast(
      frame, origin, FPVector3::Down, config.GroundCheckDistance, config.GroundLayerMask,
      QueryOptions::HitStatics | QueryOptions::HitKinematics | QueryOptions::HitDynamics, hit);
  // The slope limit is compared with the normal's vertical part, so it works as a cosine and not
  // as degrees: 0.5 accepts slopes up to 60 degrees, and a larger value is stricter. The
  // character's own body and shapes tagged 1 don't count as ground.
  const bool isGround = found && hit.Normal.Y >= config.GroundSlopeAngle &&
                        !(hit.IsDynamic && hit.Entity == c.Entity) && hit.ShapeUserTag != 1;
  if (isGround) {
    ground.LastGroundedFrameNumber = frame.Number();
    // Without a ground entity the point stays in world space. With one it is stored in that
    // entity's local space, so it travels along when the entity moves or turns.
    if (hit.IsStatic || !hit.Entity.IsValid()) {
      ground.GroundEntity = EntityRef::None;
      ground.GroundLocalPosition = hit.Point;
      return;
    }
    EntityRef reference = hit.Entity;
    Child child{};
    // A hit on a child is credited to its parent, and the local point below is then measured in
    // the parent's transform.
    if (frame.TryGet<Child>(hit.Entity, child)) reference = child.ParentEntity;
    Transform3D transform{};
    if (!frame.TryGet<Transform3D>(reference, transform))
      throw Simkit::InvalidOperationError("Hit a dynamic ground entity without transform");
    ground.GroundLocalPosition = transform.InverseTransformPoint(hit.Point);
    ground.GroundEntity = reference;
    return;
  }
  // The contact point goes at once, but the ground entity and frame stay until the fade time is
  // over, because the fading ground velocity still needs them.
  ground.GroundLocalPosition = FPVector3::Zero;
  if (GetTimeSinceGrounded(frame, c) > config.GroundVelocityFadeTime) {
    ground.LastGroundedFrameNumber = 0;
    ground.GroundEntity = EntityRef::None;
  }
}

FP CharacterHelper::GetTimeSinceGrounded(const Frame& frame, const CharacterFilter& c) {
  return frame.DeltaTime() * (frame.Number() - c.Character->GroundCollision.LastGroundedFrameNumber);
}

bool CharacterHelper::CanJump(const Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
  // Coyote time permits a jump shortly after leaving the ground. With a step of 1/64 s and a limit
  // of 0.125 s, the seventh frame after contact still jumps and the eighth doesn't.
  return c.Character->OnGround() || GetTimeSinceGrounded(frame, c) < config.JumpCoyoteTime;
}

void CharacterHelper::ApplyJump(Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
  // Replaces the vertical velocity instead of adding to it, so a late jump made while already
  // falling is as strong as one from the ground. A rising platform's speed is added on top.
  c.Body->Velocity.Y = config.JumpVerticalVelocity + c.Character->GetGroundVelocity(frame).Y;
}

void CharacterHelper::ApplyRotation(const CharacterFilter& c, const Input& input) {
  c.Transform->Rotation = input.GetInputRotation();
  c.Body->AngularVelocity = FPVector3::Zero;
  // With X and Z frozen, contacts can't tip the character over; only the turn about the vertical
  // axis stays free.
  c.Body->SetRotationFreeze(PhysicsBody3D::FreezeRotationX | PhysicsBody3D::FreezeRotationZ);
}

FPVector3 CharacterHelper::GroundVelocityFadeToZero(Frame& frame, const CharacterFilter& c,
                                                    const CharacterConfig& config) {
  // A fade time of zero skips the division and keeps the full ground velocity. With 0.5 s, a
  // character 0.25 s off the ground still has half of it.
  const FP t = config.GroundVelocityFadeTime == FP::Zero
                   ? FP::Zero
                   : FPMath::Clamp01(GetTimeSinceGrounded(frame, c) / config.GroundVelocityFadeTime);
  return FPVector3::Lerp(c.Character->GetGroundVelocity(frame), FPVector3::Zero, t);
}

void CharacterHelper::ApplyMovement(Frame& frame, const CharacterFilter& c, const Input& input,
                                    FP speedFactor, const CharacterConfig& config) {
  const FPVector3 direction = input.GetMoveDirection();
  const FPVector3 relative = c.Body->Velocity - GroundVelocityFadeToZero(frame, c, config);
  FP maxSpeed = config.MaxSpeed * speedFactor;
  SpeedMultiplier multiplier{};
  if (frame.TryGet<SpeedMultiplier>(c.Entity, multiplier)) maxSpeed = multiplier.Apply(maxSpeed);
  const bool onGround = c.Character->OnGround();
  // On the ground this runs even without input, which brakes the character. In the air, no input
  // keeps the momentum, and a character already at or above the maximum along its direction isn't
  // slowed: 7 against a maximum of 5 is left alone.
  const bool accelerate =
      onGround || (direction != FPVector3::Zero &&
                   FPVector3::Dot(direction, FPVector3{relative.X, FP::Zero, relative.Z}) < maxSpeed);
  if (accelerate) {
    const FP k = onGround ? config.Acceleration : config.AirAcceleration;
    // Horizontal acceleration is proportional to the missing speed: with k = 10, a maximum of 5
    // and a current 3 along X, it is 10 * (5 - 3) = 20.
    const FPVector3 a{k * (direction.X * maxSpeed - relative.X), k * direction.Y * maxSpeed,
                      k * (direction.Z * maxSpeed - relative.Z)};
    PhysicsBodyExtensions::AddAccelerationImmediate(*c.Body, frame, a);
  }
  MoveGroundCheckOffset(frame, c, direction);
}

void CharacterHelper::UpdateGroundCheckOffset(const Frame& frame, const CharacterFilter& c,
                                              const Input& input) {
  MoveGroundCheckOffset(frame, c, input.GetMoveDirection());
}

void CharacterHelper::ApplyDeceleration(Frame& frame, const CharacterFilter& c, const CharacterConfig& config,
                                        bool stick) {
  Character& character = *c.Character;
  FPVector3 relative = c.Body->Velocity - character.GetGroundVelocity(frame);
  Transform3D ground{};
  if (stick && frame.TryGet<Transform3D>(character.GroundCollision.GroundEntity, ground)) {
    // Raw 16384 is 0.25, so the anchor is taken once the relative speed drops below 0.5. A zero
    // vector means no anchor; callers clear it to have a new one chosen.
    if (character.StickToPosition == FPVector3::Zero && relative.SqrMagnitude() < FP::FromRaw(16384))
      character.StickToPosition = character.GroundCollision.GroundLocalPosition;
    if (character.StickToPosition != FPVector3::Zero) {
      const FPVector3 target = ground.TransformPoint(character.StickToPosition);
      // The pull grows by 30 per unit of drift and is capped at 10: 0.1 units give 3, and beyond a
      // third of a unit it no longer grows. The check offset is added because the contact point
      // was probed from there.
      const FPVector3 pull = FPVector3::ClampMagnitude(
          (target - (c.Transform->Position + character.GroundCollision.GroundCheckOffset)) * 30,
          FP::FromInt(10));
      // Subtracted because the result is multiplied by the negative deceleration, which turns the
      // pull into an acceleration towards the anchor.
      relative -= pull;
    }
  }
  if (relative != FPVector3::Zero)
    PhysicsBodyExtensions::AddAccelerationImmediate(
        *c.Body, frame, FPVector3{relative.X, FP::Zero, relative.Z} * -config.Deceleration);
}

void CharacterHelper::ApplyStandingImpulse(Frame& frame, const CharacterFilter& c,
                                           const CharacterConfig& config) {
  const FPVector3 groundVelocity = c.Character->GetGroundVelocity(frame);
  const FPVector3 groundPosition = c.Character->GetGroundWorldPosition(frame);
  // A damped spring on the height. With a factor of 100, still ground at 0, a feet height of -1
  // and the character at rest at 0.9, the error is 0.1 and the push is 10 upwards.
  const FP a =
      groundVelocity.Y +
      config.StandingImpulseFactor * (groundPosition.Y - config.FeetHeight - c.Transform->Position.Y) -
      config.StandingImpulseDamping * (c.Body->Velocity.Y - groundVelocity.Y);
  PhysicsBodyExtensions::AddAccelerationImmediate(*c.Body, frame, FPVector3{FP::Zero, a, FP::Zero});
}

SlideState CharacterHelper::UpdateSlide(Frame& frame, const CharacterFilter& c, FP slideTime,
                                        FP speedThreshold) {
  Character& character = *c.Character;
  const FP now = CurrentTime(frame);
  // Minus one means no slide is running. The first call only starts the clock and reports sliding
  // at any speed; later calls end the slide when it gets too slow or the time runs out, whichever
  // is first.
  if (character.SlideStartTime == FP::MinusOne) {
    character.SlideStartTime = now;
    return SlideState::Sliding;
  }
  const FP speed = (c.Body->Velocity - character.GetGroundVelocity(frame)).Magnitude();
  if (now < character.SlideStartTime + slideTime)
    return speed <= speedThreshold ? SlideState::SlideEnded : SlideState::Sliding;
  return SlideState::SlideEnded;
}

bool CharacterHelper::CheckShooting(Frame& frame, const CharacterFilter& c, EntityRef& weapon) {
  weapon = EntityRef::None;
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(c.Entity, loadout)) return false;
  // The weapon is handed out even when the result is false, so callers can use it without the
  // character shooting.
  weapon = loadout.WeaponEntity;
  const Weapon* state = frame.Find<Weapon>(weapon);
  return state != nullptr &&
         (state->WeaponState == WeaponState::Aim || state->WeaponState == WeaponState::Shoot);
}

bool CharacterHelper::TryStartGrab(Frame& frame, EntityRef grabber, EntityRef target, EntityRef& grabTarget) {
  if (!InteractHelper::CheckGrabTarget(frame, target, grabTarget)) return false;
  GrabTarget::StartGrab(frame, grabTarget, grabber);
  return true;
}

std::int32_t CharacterHelper::RechargeFrames(const Frame& frame, FP seconds) {
  // A zero time step gives 0 frames instead of a division by zero.
  return frame.DeltaTime() == FP::Zero ? 0 : (seconds / frame.DeltaTime()).AsInt();
}

}  // namespace ZibbleRaiders::Simulation
