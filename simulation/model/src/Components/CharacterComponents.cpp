/*
 * Works out where a character's ground is and how fast it moves, starts and ends grabs, and turns
 * a speed percentage into a factor. Ground contact is stored as a point local to the ground
 * entity, so each query follows that entity's current transform. StartGrab and EndGrab form a pair
 * on the same target: both move its grab count and may switch its body's rotation freeze and its
 * collider.
 */
#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>

#include "Components/ComponentTypes.h"

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

// ---- Character ----

bool Character::OnGround() const { return GroundCollision.GroundLocalPosition != FPVector3::Zero; }

FPVector3 Character::GetGroundWorldPosition(Frame& frame) const {
  Transform3D ground{};
  // Without a transform on the ground entity there is nothing to convert with, so the stored point
  // is returned unchanged.
  if (frame.TryGet<Transform3D>(GroundCollision.GroundEntity, ground))
    return ground.TransformPoint(GroundCollision.GroundLocalPosition);
  return GroundCollision.GroundLocalPosition;
}

FPVector3 Character::GetGroundVelocity(Frame& frame) const {
  if (!OnGround()) return FPVector3::Zero;
  const Transform3D* ground = frame.Find<Transform3D>(GroundCollision.GroundEntity);
  // The body is looked up only once a transform is found, because the velocity query below
  // dereferences both. Ground without a body counts as standing still.
  const PhysicsBody3D* body =
      ground != nullptr ? frame.Find<PhysicsBody3D>(GroundCollision.GroundEntity) : nullptr;
  if (body == nullptr) return FPVector3::Zero;
  return body->GetPointVelocity(GetGroundWorldPosition(frame), *ground);
}

// ---- GrabTarget ----

void GrabTarget::StartGrab(Frame& frame, EntityRef grabTargetEntity, EntityRef grabberEntity) {
  GrabTarget& target = frame.Get<GrabTarget>(grabTargetEntity);
  const Simulation::GrabTargetConfig& config = frame.GetAsset(target.GrabTargetConfig);
  // The limit is tested before the count goes up: with a limit of 1, the first grab sees 0 and
  // passes, and a second would see 1 and fail.
  SimAssert(target.GrabCharacterCount < config.MaxGrabCharacters,
            "GrabCharacterCount < grabTargetConfig.MaxGrabCharacters");
  target.GrabCharacterEntity = grabberEntity;
  ++target.GrabCharacterCount;
  PhysicsBody3D* body = nullptr;
  // Only a target that is itself a character gets the freeze. Y is left out, so it can still turn
  // about the vertical.
  if (frame.Has<Character>(grabTargetEntity) && frame.TryGetPointer<PhysicsBody3D>(grabTargetEntity, body))
    body->SetRotationFreeze(PhysicsBody3D::FreezeRotationX | PhysicsBody3D::FreezeRotationZ);
  PhysicsCollider3D* collider = nullptr;
  if (config.DisableColliderOnGrab && frame.TryGetPointer<PhysicsCollider3D>(grabTargetEntity, collider))
    collider->SetEnabled(false);
}

void GrabTarget::EndGrab(Frame& frame, EntityRef grabTargetEntity) {
  GrabTarget& target = frame.Get<GrabTarget>(grabTargetEntity);
  SimAssert(target.GrabCharacterCount > 0, "GrabCharacterCount > 0");
  // The config may be null here, unlike in StartGrab. The count and the body are still dealt with,
  // and only the collider step depends on it.
  const Simulation::GrabTargetConfig* config = frame.FindAsset(target.GrabTargetConfig);
  target.GrabCharacterEntity = EntityRef::None;
  --target.GrabCharacterCount;
  PhysicsBody3D* body = nullptr;
  if (frame.Has<Character>(grabTargetEntity) && frame.TryGetPointer<PhysicsBody3D>(grabTargetEntity, body)) {
    // Zero clears the whole freeze mask, not just the X and Z bits, and any speed gathered while
    // held is dropped.
    body->SetRotationFreeze(0);
    body->Velocity = FPVector3::Zero;
    body->AngularVelocity = FPVector3::Zero;
  }
  PhysicsCollider3D* collider = nullptr;
  if (config != nullptr && config->DisableColliderOnGrab &&
      frame.TryGetPointer<PhysicsCollider3D>(grabTargetEntity, collider))
    collider->SetEnabled(true);
}

// ---- SpeedMultiplier ----

FP SpeedMultiplier::GetMultiplier() const {
  FP percent = AdditionalSpeedPercent;
  if (percent == Undefined()) percent = PreviousValue;
  if (percent == Undefined()) return FP::One;
  // The percentage is an addition to normal speed: 25 gives 125 / 100 = 1.25, and -100 gives 0.
  // When both values are undefined the factor is 1.
  return (percent + FP::FromInt(100)) / FP::FromInt(100);
}

std::span<const ComponentType> CharacterComponentTypes() {
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(Character),
      ZR_COMPONENT_TYPE(GrabTarget),
      ZR_COMPONENT_TYPE(Hat),
      ZR_COMPONENT_TYPE(InertiaMultiplier),
      ZR_COMPONENT_TYPE(Invulnerability),
      ZR_COMPONENT_TYPE(KickTarget),
      ZR_COMPONENT_TYPE(Loadout),
      ZR_COMPONENT_TYPE(LoadoutItem),
      ZR_COMPONENT_TYPE(Outfit),
      ZR_COMPONENT_TYPE(ShoulderPads),
      ZR_COMPONENT_TYPE(SpawnProtection),
      ZR_COMPONENT_TYPE(SpeedMultiplier),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
