/*
 * Launches bodies that touch a jump pad. The collision callback finds the pad and hands over to
 * TriggerJumpPad, which checks layer and team, forces a character state where one applies, and
 * then sets the velocity.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/JumpPadSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::LayerBit;
using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

void JumpPadSystem::OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) {
  if (info.ShapeUserTag != 1) return;
  const Transform3D* transform = frame.Find<Transform3D>(info.Entity);
  const JumpPad* pad = frame.Find<JumpPad>(info.Entity);
  if (transform == nullptr || pad == nullptr) return;
  // After a launch the contact itself is ignored, so the collision response does not disturb the
  // new velocity.
  if (TriggerJumpPad(frame, info.Entity, *transform, *pad, info.Other)) info.IgnoreCollision = true;
}

bool JumpPadSystem::TriggerJumpPad(Frame& frame, EntityRef padEntity, const Transform3D& padTransform,
                                   const JumpPad& pad, EntityRef otherEntity) {
  const PhysicsCollider3D* collider = frame.Find<PhysicsCollider3D>(otherEntity);
  PhysicsBody3D* body = frame.Find<PhysicsBody3D>(otherEntity);
  if (collider == nullptr || body == nullptr || (LayerBit(collider->Layer) & pad.Layers) == 0) return false;
  const std::int32_t padTeam = GetTeamId(frame, padEntity);
  // A pad of team 0 launches everyone; a pad of another team launches only its own.
  if (padTeam != 0 && GetTeamId(frame, otherEntity) != padTeam) return false;
  const FPVector3 v = padTransform.TransformDirection(pad.LaunchVelocity);
  if (const Character* character = frame.Find<Character>(otherEntity)) {
    if (character->State == CharacterState::InVehicle) return false;
    // A downed character keeps its state but is still thrown.
    if (character->State != CharacterState::Downed) {
      switch (pad.ForceCharacterState) {
        case JumpPadCharacterState::Ragdoll:
          frame.Signal(&ISignalForceCharacterState::ForceCharacterState, otherEntity,
                       CharacterState::Ragdoll);
          break;
        case JumpPadCharacterState::Dive:
          frame.Signal(&ISignalForceCharacterState::ForceCharacterState, otherEntity, CharacterState::Dive);
          // The diver is turned to face the horizontal part of the launch. A launch straight up
          // has no such direction to look along, so the rotation is kept.
          if (v.X != FP::Zero || v.Z != FP::Zero)
            if (Transform3D* own = frame.Find<Transform3D>(otherEntity))
              own->Rotation = FPQuaternion::LookRotation(FPVector3{v.X, FP::Zero, v.Z});
          break;
        default:
          frame.Signal(&ISignalForceCharacterState::ForceCharacterState, otherEntity, CharacterState::Jump);
          break;
      }
    }
  }
  // Set after the state signal so that a state's Enter cannot overwrite it. It replaces the old
  // velocity, so the launch is the same however fast the body arrived.
  body->Velocity = v;
  frame.Events().Raise<EventEntityTriggered>(padEntity, otherEntity);
  return true;
}

}  // namespace ZibbleRaiders::Simulation
