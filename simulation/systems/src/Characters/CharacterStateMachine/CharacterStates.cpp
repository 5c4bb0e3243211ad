/*
 * Implements what a character does in each of its states, from idling and jumping to being downed,
 * holding things or riding in a vehicle. Enter prepares the collider and body, Update acts on the
 * input and returns the state wanted next, and Exit undoes what the following state must not
 * inherit. The behaviours declare no fields: timers, cooldowns and flags live in the Character
 * component, so one shared set serves all characters. Some of these values pass between states,
 * such as the dive cooldown flag, which Jump or Ragdoll sets and Dive turns into a cooldown when
 * it ends.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterStateMachine/CharacterStates.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/CharacterPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/KitPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Characters/CharacterHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/Simulation/Utils/ExtensionMethods.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;
using Simkit::Physics::PhysicsSystem3D;
using H = CharacterHelper;

const CharacterConfig& CharacterStateBehaviourBase::Config(const Frame& frame, const CharacterFilter& c) {
  return frame.GetAsset(c.Character->CharacterConfig);
}

namespace {

constexpr std::uint32_t kFreezeXZ = PhysicsBody3D::FreezeRotationX | PhysicsBody3D::FreezeRotationZ;

CharacterState RunOrIdle(const Input& input) {
  return H::HasMove(input) ? CharacterState::Run : CharacterState::Idle;
}

// The stored frame is the first one on which a kick is allowed again: leaving a kick on frame 100
// with 30 frames of recharge permits the next on frame 130.
bool KickReady(const Frame& frame, const CharacterFilter& c, const Input& input) {
  return input.Kick.WasPressed() && c.Character->KickCooldownFrame <= frame.Number();
}

// A dive takes its direction from the move input, so pressing jump without moving doesn't start
// one.
bool DiveReady(const Frame& frame, const CharacterFilter& c, const Input& input) {
  return input.Jump.WasPressed() && c.Character->DiveCooldownFrame <= frame.Number() && H::HasMove(input);
}

// The collider's material and shape of a state.
void SetUp(const Frame& frame, const CharacterFilter& c, AssetRef<PhysicsMaterialAsset> material,
           const ShapeConfig& shape) {
  const PhysicsMaterialAsset* asset = frame.FindAsset(material);
  // A missing material falls back to a default one, so the previous state's friction and bounce
  // don't linger. States that don't call this, such as Kick and the grabs, keep the collider they
  // were entered with.
  c.Collider->Material = asset != nullptr ? asset->Material : PhysicsMaterial{};
  c.Collider->Shape = shape;
}
void NormalSetUp(const Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
  SetUp(frame, c, config.NormalMaterial, config.NormalCollisionShape);
}
void RagdollSetUp(const Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
  SetUp(frame, c, config.RagdollMaterial, config.RagdollCollisionShape);
}

// Keeps only the turn about the vertical axis.
void YawOnly(const CharacterFilter& c) {
  // Tumbling leaves the body at any angle, while the upright states freeze X and Z and would lock
  // that tilt in.
  c.Transform->Rotation = FPQuaternion::FromYaw(c.Transform->Rotation.EulerAngles().Y);
}

std::int32_t LayerIndex(Frame& frame, const char* name) {
  const PhysicsSystem3D* physics = PhysicsSystem3D::Find(frame);
  const std::int32_t index = physics != nullptr ? physics->Settings().LayerIndex(name) : 0;
  // Keeps the index within the 32 layers. A negative index ends up on layer 0, as does a frame
  // without a physics system.
  return index < 0 ? 0 : (index > 31 ? 31 : index);
}

// ---- Idle ----

class IdleCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "IdleCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Idle; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    // Allows a later ragdoll in the air to break into a dive. Dive clears it, so one dive can't be
    // followed by another through a ragdoll until Idle, Run or Jump has been entered.
    c.Character->CanJumpDive = true;
    NormalSetUp(frame, c, Config(frame, c));
    // Drops an anchor left from an earlier stop; otherwise the character would be pulled back to
    // that spot on moving ground.
    c.Character->StickToPosition = FPVector3::Zero;
    return CharacterState::Idle;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    H::ApplyRotation(c, input);
    // Tested before the jump, so a kick wins when both are pressed on the same frame.
    if (KickReady(frame, c, input)) return CharacterState::Kick;
    const bool onGround = c.Character->OnGround();
    if (onGround)
      H::ApplyDeceleration(frame, c, config, true);
    else
      c.Character->StickToPosition = FPVector3::Zero;
    // Braking above touches only the horizontal velocity, so it leaves the jump speed set here
    // intact.
    if (input.Jump.WasPressed() && H::CanJump(frame, c, config)) {
      H::ApplyJump(frame, c, config);
      return CharacterState::Jump;
    }
    // Jumps have returned by now, because the standing impulse damps vertical speed against the
    // ground and would eat into the take-off. In the air a sleeping body has to be woken, or it
    // would hang there when its ground disappears.
    if (onGround)
      H::ApplyStandingImpulse(frame, c, config);
    else if (c.Body->IsSleeping())
      c.Body->WakeUp();
    return RunOrIdle(input);
  }
};

// ---- Run ----

class RunCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "RunCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Run; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    c.Character->CanJumpDive = true;
    NormalSetUp(frame, c, Config(frame, c));
    // The body may have fallen asleep while standing still and has to be simulated again before it
    // is accelerated.
    if (c.Body->IsSleeping()) c.Body->WakeUp();
    return CharacterState::Run;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    H::ApplyRotation(c, input);
    if (KickReady(frame, c, input)) return CharacterState::Kick;
    if (input.Jump.WasPressed() && H::CanJump(frame, c, config)) {
      H::ApplyJump(frame, c, config);
      return CharacterState::Jump;
    }
    if (c.Character->OnGround()) H::ApplyStandingImpulse(frame, c, config);
    H::ApplyMovement(frame, c, input, FP::One, config);
    // Walking off an edge doesn't lead to Jump: Run goes on in the air, where ApplyMovement
    // switches to the air acceleration.
    return RunOrIdle(input);
  }
};

// ---- Jump ----

class JumpCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "JumpCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Jump; }
  // The upward velocity comes from the state that chose the jump.
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    c.Character->CanJumpDive = true;
    NormalSetUp(frame, c, Config(frame, c));
    return CharacterState::Jump;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    H::ApplyRotation(c, input);
    const std::int32_t inState = frame.Number() - c.Character->EnteredStateFrameNumber;
    // On the entry frame the press that began the jump still counts as pressed, and DiveReady
    // below could turn it straight into a dive.
    if (inState == 0) return CharacterState::Jump;
    // The ground probe can still reach the floor right after take-off, so contact ends the jump
    // only after the minimum time. With steps of 1/64 s and a minimum of 0.125 s, that is from the
    // eighth frame on.
    if (c.Character->OnGround() && frame.DeltaTime() * inState >= config.MinJumpDuration)
      return RunOrIdle(input);
    if (KickReady(frame, c, input)) return CharacterState::Kick;
    if (DiveReady(frame, c, input)) {
      // Marks the dive as the player's own choice. Dive's Exit charges the recharge time only when
      // this is set, so a dive entered another way costs nothing.
      c.Character->StartDiveCooldown = true;
      return CharacterState::Dive;
    }
    H::ApplyMovement(frame, c, input, FP::One, config);
    return CharacterState::Jump;
  }
};

// ---- Dive ----

class DiveCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "DiveCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Dive; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    c.Character->CanJumpDive = false;
    SetUp(frame, c, config.DiveMaterial, config.DiveCollisionShape);
    const FPVector3 v = input.GetMoveDirection() * config.DiveHorizontalVelocity;
    // The dive speed is added to the current velocity, so a running jump carries into it. Without
    // input there is no direction to look along, and both rotation and velocity stay as they are.
    if (v != FPVector3::Zero) {
      c.Transform->Rotation = FPQuaternion::LookRotation(v);
      c.Body->Velocity += v;
    }
    c.Body->AngularVelocity = FPVector3::Zero;
    // Freezing all axes lets the body slide on its belly or side without being turned by contacts.
    c.Body->SetRotationFreeze(PhysicsBody3D::FreezeRotationAll);
    if (Temperature* temperature = frame.Find<Temperature>(c.Entity))
      TemperatureSystem::ResetTemperature(frame, *temperature);
    return CharacterState::Dive;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    H::UpdateGroundCheckOffset(frame, c, input);
    c.Body->AngularVelocity = FPVector3::Zero;
    // The slide clock starts at the first ground contact. A bounce back into the air doesn't reset
    // it here, unlike in Ragdoll, so the time spent bouncing counts towards the slide.
    if (!c.Character->OnGround()) return CharacterState::Dive;
    return H::UpdateSlide(frame, c, config.DiveSlideTime, config.DiveSlideSpeedThreshold) ==
                   SlideState::Sliding
               ? CharacterState::Dive
               : RunOrIdle(input);
  }
  void Exit(Frame& frame, const CharacterFilter& c, const Input& input) override {
    c.Body->SetRotationFreeze(0);
    // A start time left behind would make the next dive or ragdoll seem to have slid long ago and
    // end it on first contact.
    c.Character->SlideStartTime = FP::MinusOne;
    if (c.Character->StartDiveCooldown) {
      // The recharge counts from the end of the dive, not from its start: leaving on frame 500
      // with 64 frames of recharge permits the next dive on frame 564.
      c.Character->DiveCooldownFrame =
          frame.Number() + H::RechargeFrames(frame, Config(frame, c).DiveRechargeTime);
      c.Character->StartDiveCooldown = false;
    }
    c.Transform->Rotation = input.GetInputRotation();
    c.Body->AngularVelocity = FPVector3::Zero;
    // Replaces the dive's full freeze with the upright one, after the body has been turned to the
    // input.
    c.Body->SetRotationFreeze(kFreezeXZ);
  }
};

// ---- Ragdoll ----

class RagdollCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "RagdollCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Ragdoll; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    RagdollSetUp(frame, c, Config(frame, c));
    // All axes are freed so that the body can tumble. The upright states freeze X and Z again
    // through ApplyRotation, and Dive sets its own full freeze.
    c.Body->SetRotationFreeze(0);
    return CharacterState::Ragdoll;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    if (!c.Character->OnGround()) {
      // Each loss of contact restarts the slide, so a bouncing body gets the full slide time after
      // its last landing.
      c.Character->SlideStartTime = FP::MinusOne;
      if (c.Character->CanJumpDive && DiveReady(frame, c, input)) {
        // Dive's Enter adds its speed to whatever is there. Clearing it first means a body flung
        // at 20 leaves with just the dive's 8, in the direction the player chose.
        c.Body->Velocity = FPVector3::Zero;
        c.Character->StartDiveCooldown = true;
        return CharacterState::Dive;
      }
      return CharacterState::Ragdoll;
    }
    return H::UpdateSlide(frame, c, config.RagdollSlideTime, config.RagdollSlideSpeedThreshold) ==
                   SlideState::Sliding
               ? CharacterState::Ragdoll
               : RunOrIdle(input);
  }
  void Exit(Frame&, const CharacterFilter& c, const Input&) override {
    c.Character->SlideStartTime = FP::MinusOne;
    YawOnly(c);
  }
};

// ---- Downed ----

class DownedCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "DownedCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Downed; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    const CharacterConfig& config = Config(frame, c);
    RagdollSetUp(frame, c, config);
    c.Body->ResetCenterOfMass();
    c.Body->SetRotationFreeze(0);
    // Team mates can carry it off and kick it.
    if (!frame.Has<GrabTarget>(c.Entity)) {
      // Added only when missing, so an existing grab component keeps its data. Exit removes it in
      // either case.
      GrabTarget grab{};
      grab.GrabTargetConfig = config.DownedGrabConfig;
      frame.Add<GrabTarget>(c.Entity, grab);
    }
    // The Kick state skips members of its own team unless this flag is set.
    if (KickTarget* kick = frame.Find<KickTarget>(c.Entity)) kick->IsFriendlyFireOn = true;
    ScoreSystem::AddPlayerScore(frame, GetOwningPlayer(frame, c.Entity), ScoreType::Death, 1);
    return CharacterState::Downed;
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input&) override {
    const CharacterConfig& config = Config(frame, c);
    // Done before the timer check, since the components in the filter belong to the entity that
    // may be destroyed there.
    AdjustCenterOfMass(frame, c, config);
    const FP dt = frame.DeltaTime();
    // The time is counted from the frame the state was entered. With a timer of 10 s and entry at
    // 30 s, the entity is destroyed once the clock reaches 40 s.
    if (H::CurrentTime(frame) >=
        dt * c.Character->EnteredStateFrameNumber + GetRuntimeConfig(frame).DownedTimer)
      frame.Destroy(c.Entity);
    return CharacterState::Downed;
  }
  // A revived character's death is withdrawn; a destroyed one keeps it.
  void Exit(Frame& frame, const CharacterFilter& c, const Input&) override {
    // Without these resets the character would stand up with the shifted mass and altered inertia
    // of a lying body.
    c.Body->ResetCenterOfMass();
    c.Body->SetInertiaScale(FP::One);
    frame.Remove<GrabTarget>(c.Entity);
    if (KickTarget* kick = frame.Find<KickTarget>(c.Entity)) kick->IsFriendlyFireOn = false;
    YawOnly(c);
    ScoreSystem::AddPlayerScore(frame, GetOwningPlayer(frame, c.Entity), ScoreType::Death, -1);
  }

 private:
  // A body lying flat keeps its centre of mass; tilted up or down it shifts the mass along its
  // length and turns heavier and slower, so it settles on its back or front.
  static void AdjustCenterOfMass(Frame& frame, const CharacterFilter& c, const CharacterConfig& config) {
    // The vertical part of the forward vector is the sine of the pitch: 0 when level, 1 or -1 when
    // pointing straight up or down.
    const FP y = c.Transform->Forward().Y;
    FP a = FPMath::Abs(y);
    FP factor = FP::One;
    // For a tilted body the factor is 0 at a tilt of 0.5 and grows in size to 1 at 0.25, with the
    // sign opposite to y: y = 0.375 gives (0.5 - 1) * 1 = -0.5, and y = -0.375 gives 0.5. An
    // exactly level body takes the full offset with a factor of 1.
    if (y == FP::Zero)
      a = FP::Zero;
    else
      factor = (FPMath::InverseLerp(FP::FromRaw(16384), FP::Half, a) - FP::One) * FPMath::Sign(y);
    FPVector3 center = c.Body->CenterOfMass;
    // Only the position along the body's length is replaced; X and Y keep the values they had.
    center.Z = config.DownedCenterOfMassOffset * factor;
    c.Body->SetCenterOfMass(center);
    // Squaring keeps small tilts weak. At a tilt of 0.5 only a quarter of the effect applies: a
    // configured scale of 5 gives 1 + 0.25 * 4 = 2.
    const FP a2 = a * a;
    const FP scale = FPMath::Lerp(FP::One, config.DownedInertiaScale, a2);
    if (scale > FP::Zero) {
      c.Body->SetInertiaScale(scale);
    } else {
      // A scale of zero or less bypasses the setter. Zero inverse inertia means that no torque can
      // turn the body.
      c.Body->InverseInertia = FPVector3::Zero;
      c.Body->InertiaScale = scale;
    }
    // The damping also follows the squared tilt, so a level body keeps its spin while a steep one
    // is slowed the most.
    c.Body->AngularVelocity = FPVector3::MoveTowards(
        c.Body->AngularVelocity, FPVector3::Zero, frame.DeltaTime() * config.DownedAngularVelocityDamp * a2);
  }
};

// ---- Kick ----

class KickCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "KickCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::Kick; }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const CharacterConfig& config = Config(frame, c);
    H::ApplyRotation(c, input);
    // This state applies no standing impulse, so the vertical speed is pinned to that of the
    // ground to keep the character from sinking or drifting up.
    if (c.Character->OnGround()) c.Body->Velocity.Y = c.Character->GetGroundVelocity(frame).Y;
    // Wind-up: nothing is hit until the kick time has passed. The frame that lands the kick also
    // leaves the state, so each entry kicks once at most.
    if (H::CurrentTime(frame) - frame.DeltaTime() * c.Character->EnteredStateFrameNumber < config.KickTime)
      return CharacterState::Kick;
    Kick(frame, c, config, GetTeamId(frame, c.Entity));
    frame.Events().Raise<EventKicked>(c.Entity);
    if (!c.Character->OnGround()) return CharacterState::Jump;
    return RunOrIdle(input);
  }
  void Exit(Frame& frame, const CharacterFilter& c, const Input&) override {
    // Charged on leaving, so a kick interrupted during its wind-up costs the full recharge as
    // well.
    c.Character->KickCooldownFrame =
        frame.Number() + H::RechargeFrames(frame, Config(frame, c).KickRechargeTime);
  }

 private:
  static void Kick(Frame& frame, const CharacterFilter& c, const CharacterConfig& config, std::int32_t team) {
    const FPVector3 kicker = c.Transform->Position;
    // Flattened because height has its own limit below, and the angle is meant to be judged on the
    // horizontal plane alone.
    const FPVector3 forward{c.Transform->Forward().X, FP::Zero, c.Transform->Forward().Z};
    const EntityRef owner = GetOwningPlayer(frame, c.Entity);
    for (auto [target, kickTarget] : frame.Filter<KickTarget>()) {
      if (target == c.Entity) continue;
      if (!kickTarget->IsFriendlyFireOn && GetTeamId(frame, target) == team) continue;
      const Character* character = frame.Find<Character>(target);
      // States are compared as bits, so one mask can exclude several: a mask of 6 skips targets in
      // the states with the values 2 and 4.
      if (character != nullptr && (static_cast<std::int32_t>(character->State) &
                                   static_cast<std::int32_t>(config.KickIgnoreCharacterStates)) != 0)
        continue;
      const PhysicsCollider3D* collider = frame.Find<PhysicsCollider3D>(target);
      const Transform3D* transform = frame.Find<Transform3D>(target);
      if (collider == nullptr || !collider->IsEnabled() || transform == nullptr) continue;
      const FPVector3 offset = transform->Position - kicker;
      // The limit applies both above and below the kicker, so the band reached is twice as high as
      // the setting.
      if (FPMath::Abs(offset.Y) > config.KickHeight) continue;
      const FPVector3 flat{offset.X, FP::Zero, offset.Z};
      if (flat.SqrMagnitude() > config.KickRange * config.KickRange) continue;
      // The setting is the full width of the cone: 90 reaches 45 degrees to either side.
      if (FPVector3::Angle(forward, flat) > config.KickAngle / 2) continue;
      ApplyKick(frame, c, target, *kickTarget, owner, team);
    }
  }

  static void ApplyKick(Frame& frame, const CharacterFilter& c, EntityRef target,
                        const KickTarget& kickTarget, EntityRef owner, std::int32_t team) {
    // Force and damage come from the target's prototype, while the friendly fire flag is read from
    // the live component because Downed changes it.
    const auto& settings = GetComponentPrototype<KickTargetPrototype>(frame, kickTarget.Prototype);
    if (settings.KickDamage > 0) {
      DamageInfo info = DamageInfo::Create(frame, target, c.Entity, owner, team, settings.KickDamage,
                                           DamageType::Kick, 0, false);
      frame.Signal(&ISignalDealDamage::DealDamage, info);
    }
    // Looked up after the damage signal and checked for null, since its handlers may have changed
    // the target.
    PhysicsBody3D* body = frame.Find<PhysicsBody3D>(target);
    const Transform3D* transform = frame.Find<Transform3D>(target);
    if ((settings.KickForce != FPVector2{} || settings.KickAngularForce != FP::Zero) && body != nullptr &&
        transform != nullptr) {
      // The direction is normalised in three dimensions but only X and Z are used, so a height
      // difference weakens the sideways push. An offset of (3, 4, 0) gives (0.6, 0.8, 0); with a
      // force of (10, 2) the impulse is (6, 2, 0).
      const FPVector3 d = (transform->Position - c.Transform->Position).Normalized();
      body->AddLinearImpulse(
          FPVector3{settings.KickForce.X * d.X, settings.KickForce.Y, settings.KickForce.X * d.Z});
      // Both draws advance the frame's generator, so adding, removing or swapping one changes the
      // random values that follow.
      const FP value = frame.RNG().Next(-settings.KickAngularForce, settings.KickAngularForce);
      const FPVector3 direction = ExtensionMethods::OnUnitSphere(frame.RNG());
      body->AddAngularImpulse(direction * value, *transform);
    }
    if (frame.Has<Character>(target))
      frame.Signal(&ISignalForceCharacterState::ForceCharacterState, target, CharacterState::Ragdoll);
    frame.Events().Raise<EventKickHit>(c.Entity, target);
  }
};

// ---- Grabs ----

const GrabTargetConfig* GrabConfig(Frame& frame, EntityRef target) {
  // Null when the target has no grab component or no config. The grab states take this as the sign
  // that there is nothing left to hold.
  const GrabTarget* grab = frame.Find<GrabTarget>(target);
  return grab != nullptr ? frame.FindAsset(grab->GrabTargetConfig) : nullptr;
}

FPQuaternion HoldRotation(const CharacterFilter& c, const GrabTargetConfig& config) {
  // The configured rotation is multiplied on the right, so it is applied in the character's own
  // axes and turns with it.
  return FPQuaternion::LookRotation(c.Transform->Forward(), c.Transform->Up()) *
         FPQuaternion::Euler(config.GrabRotation);
}

FP OuterRadius(const Shape3D& shape) {
  // For a sphere or capsule the radius is the sideways reach; a capsule's bounding radius would
  // include its height and hold the item too far away.
  return shape.Type == Simkit::Physics::Shape3DType::Sphere ||
                 shape.Type == Simkit::Physics::Shape3DType::Capsule
             ? shape.Radius
             : shape.BoundingRadius;
}

// How far in front the item is held, so that it touches neither the character nor the ground.
FP HoldDistance(Frame& frame, const CharacterFilter& c, EntityRef item, const GrabTargetConfig& config) {
  const PhysicsCollider3D* collider = frame.Find<PhysicsCollider3D>(item);
  if (collider == nullptr) return config.GrabPosition.Z;
  const Shape3D& shape = collider->Shape;
  FP m = config.GrabPosition.Z;
  if (shape.Type == Simkit::Physics::Shape3DType::Sphere)
    m = FPMath::Max(shape.Radius, config.GrabPosition.Z);
  if (shape.Type == Simkit::Physics::Shape3DType::Box)
    m = FPMath::Max(shape.Extents.Z, config.GrabPosition.Z);
  // Adds the item's own offset, the character's radius and the item's half depth, the last being
  // no less than the configured distance. A character of 0.5 holding a centred sphere of 0.8 with
  // a distance of 0.3 gives 0 + 0.5 + 0.8 = 1.3.
  return shape.PositionOffset.Z + OuterRadius(c.Collider->Shape) + m;
}

class GrabBehaviourBase : public CharacterStateBehaviourBase {
 public:
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    EntityRef target{};
    // The target must have been stored in the Character before this state is entered. On failure
    // IsGrabbing stays false, which tells Exit not to end a grab that never began.
    if (!H::TryStartGrab(frame, c.Entity, c.Character->GrabTarget, target)) return CharacterState::Idle;
    c.Character->IsGrabbing = true;
    Placed(frame, c, target);
    return ExecutableState();
  }
  CharacterState Update(Frame& frame, const CharacterFilter& c, const Input& input) override {
    const EntityRef item = c.Character->GrabTarget;
    const GrabTargetConfig* grabConfig = GrabConfig(frame, item);
    // The item can vanish or lose its grab component while held, for instance when a downed
    // character is revived, so this is checked on every update.
    if (grabConfig == nullptr) return RunOrIdle(input);
    const CharacterConfig& config = Config(frame, c);
    H::ApplyRotation(c, input);
    H::ApplyMovement(frame, c, input, grabConfig->GrabSpeedMultiplier, config);
    if (c.Character->OnGround()) {
      // Stick is off here: a carrying character brakes but isn't pulled back to an anchor on
      // moving ground.
      if (!H::HasMove(input)) H::ApplyDeceleration(frame, c, config, false);
      H::ApplyStandingImpulse(frame, c, config);
    }
    // Leaving for Kick runs Exit, which lets go of the item. It is then an ordinary target in
    // front of the character when the kick lands.
    if (frame.Has<KickTarget>(item) && KickReady(frame, c, input)) return CharacterState::Kick;
    if (Transform3D* held = frame.Find<Transform3D>(item)) {
      // The pose is written directly on each update and after ApplyRotation, so the item follows
      // the facing of the current frame.
      held->Position = c.Transform->TransformPoint(HoldPoint(frame, c, item, *grabConfig));
      held->Rotation = HoldRotation(c, *grabConfig);
    }
    return ExecutableState();
  }
  void Exit(Frame& frame, const CharacterFilter& c, const Input&) override {
    const EntityRef item = c.Character->GrabTarget;
    // A grab that failed to start leaves the item alone.
    if (c.Character->IsGrabbing) {
      // The component may already be gone, as Downed removes it on revival, but Released still has
      // to run for the item.
      if (frame.Has<GrabTarget>(item)) GrabTarget::EndGrab(frame, item);
      Released(frame, c, item);
    }
    c.Character->GrabTarget = EntityRef::None;
    c.Character->IsGrabbing = false;
  }

 protected:
  virtual FPVector3 HoldPoint(Frame& frame, const CharacterFilter& c, EntityRef item,
                              const GrabTargetConfig& config) const = 0;
  // These hooks do nothing by default, which is how a carried character is handled; only map items
  // override them.
  virtual void Placed(Frame&, const CharacterFilter&, EntityRef) const {}
  virtual void Released(Frame&, const CharacterFilter&, EntityRef) const {}
};

class GrabMapItemCharacterBehaviour final : public GrabBehaviourBase {
 public:
  const char* Name() const override { return "GrabMapItemCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::GrabMapItem; }

 protected:
  FPVector3 HoldPoint(Frame& frame, const CharacterFilter& c, EntityRef item,
                      const GrabTargetConfig& config) const override {
    // The adjusted distance depends on both colliders, so large items are held further out;
    // otherwise the configured depth is used as it is.
    const FP z = Config(frame, c).AutoAdjustGrabMapItemPosition ? HoldDistance(frame, c, item, config)
                                                                : config.GrabPosition.Z;
    return {config.GrabPosition.X, config.GrabPosition.Y, z};
  }
  void Placed(Frame& frame, const CharacterFilter& c, EntityRef item) const override {
    const GrabTargetConfig* config = GrabConfig(frame, item);
    Transform3D* held = frame.Find<Transform3D>(item);
    if (config == nullptr || held == nullptr) return;
    // A first pose from the plain config values. The next Update replaces it with HoldPoint and
    // HoldRotation, which add the size adjustment and the configured turn.
    held->Position = c.Transform->TransformPoint(config->GrabPosition);
    held->Rotation = FPQuaternion::LookRotation(c.Transform->Forward(), c.Transform->Up());
  }
  // The item flies on with the character's speed.
  void Released(Frame& frame, const CharacterFilter& c, EntityRef item) const override {
    PhysicsBody3D* body = frame.Find<PhysicsBody3D>(item);
    if (body == nullptr) return;
    // A sleeping body has to be woken to fly on. Spin, force and torque are cleared so that only
    // the character's velocity carries over.
    body->WakeUp();
    body->Velocity = c.Body->Velocity;
    body->AngularVelocity = FPVector3::Zero;
    body->ClearForce();
    body->ClearTorque();
  }
};

class GrabCharacterCharacterBehaviour final : public GrabBehaviourBase {
 public:
  const char* Name() const override { return "GrabCharacterCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::GrabCharacter; }

 protected:
  FPVector3 HoldPoint(Frame&, const CharacterFilter&, EntityRef,
                      const GrabTargetConfig& config) const override {
    return config.GrabPosition;
  }
};

// ---- InVehicle ----

class InVehicleCharacterBehaviour final : public CharacterStateBehaviourBase {
 public:
  const char* Name() const override { return "InVehicleCharacterBehaviour"; }
  CharacterState ExecutableState() const override { return CharacterState::InVehicle; }
  CharacterState Enter(Frame& frame, const CharacterFilter& c, const Input&) override {
    c.Collider->Layer = LayerIndex(frame, "Character_InVehicle");
    // A kinematic body isn't moved by forces or contacts, so physics doesn't pull the character
    // away from the vehicle that carries it.
    c.Body->SetKinematic(true);
    return CharacterState::InVehicle;
  }
  // The vehicle carries the character as its child.
  CharacterState Update(Frame&, const CharacterFilter&, const Input&) override {
    return CharacterState::InVehicle;
  }
  void Exit(Frame& frame, const CharacterFilter& c, const Input&) override {
    c.Collider->Layer = LayerIndex(frame, "Character");
    // A body with zero inverse mass has no finite mass to be simulated with, so it stays
    // kinematic.
    if (c.Body->InverseMass != FP::Zero) c.Body->SetKinematic(false);
  }
};

}  // namespace

CharacterStateBehaviourService::CharacterStateBehaviourService() {
  auto add = [this](std::unique_ptr<CharacterStateBehaviourBase> behaviour) {
    // Each behaviour names its own key, so the order of registration below doesn't matter. A new
    // state needs an entry here, or GetBehaviour throws for it.
    const CharacterState state = behaviour->ExecutableState();
    m_behaviours.emplace(state, std::move(behaviour));
  };
  add(std::make_unique<IdleCharacterBehaviour>());
  add(std::make_unique<RunCharacterBehaviour>());
  add(std::make_unique<DownedCharacterBehaviour>());
  add(std::make_unique<JumpCharacterBehaviour>());
  add(std::make_unique<RagdollCharacterBehaviour>());
  add(std::make_unique<DiveCharacterBehaviour>());
  add(std::make_unique<GrabMapItemCharacterBehaviour>());
  add(std::make_unique<GrabCharacterCharacterBehaviour>());
  add(std::make_unique<KickCharacterBehaviour>());
  add(std::make_unique<InVehicleCharacterBehaviour>());
}

ICharacterStateBehaviour& CharacterStateBehaviourService::GetBehaviour(CharacterState state) const {
  const auto it = m_behaviours.find(state);
  if (it == m_behaviours.end())
    throw KeyNotFoundError("The given key '" + std::to_string(static_cast<std::int32_t>(state)) +
                           "' was not present in the dictionary.");
  // The service keeps ownership; the reference stays valid for as long as the service lives.
  return *it->second;
}

const CharacterStateBehaviourService& CharacterStateBehaviourService::Instance() {
  // Built on the first call and then shared. The language guarantees that this happens once, even
  // with several threads calling.
  static const CharacterStateBehaviourService service;
  return service;
}

}  // namespace ZibbleRaiders::Simulation
