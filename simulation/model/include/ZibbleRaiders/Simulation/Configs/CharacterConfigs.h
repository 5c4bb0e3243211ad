/*
 * Collects the tuning values for how characters move, dive, kick, interact and get grabbed, and
 * the equipment a class starts with. CharacterConfig links to a GrabTargetConfig for downed
 * characters, and ClassConfig links to entity prototypes for its default items. Members without a
 * written default start at zero or empty, so content has to supply them wherever zero is not a
 * usable setting.
 */
#pragma once
// Characters, their classes and what can be grabbed.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class GrabTargetConfig;
class PhysicsMaterialAsset;

class CharacterConfig : public AssetObject {
 public:
  // Compile-time constants shared by all characters; unlike the members below, an asset cannot
  // tune them.
  static constexpr std::int32_t GroundCheckOffsetLerpFactor = 5;
  static constexpr std::int32_t GroundCheckOffsetChangeSpeed = 2;

  LayerMask GroundLayerMask{};
  FP FeetHeight{};
  FP GroundCheckOffset{};
  FP GroundCheckDistance{};
  FP GroundVelocityFadeTime{};
  // Raw values have 16 fractional bits: 0.7 * 65536 = 45875.2, stored as 45875.
  FP GroundSlopeAngle = FP::FromRaw(45875);  // 0.7
  FP MaxSpeed{};
  FP Acceleration{};
  FP Deceleration{};
  FP AirAcceleration{};
  FP JumpVerticalVelocity{};
  FP MinJumpDuration{};
  FP JumpCoyoteTime{};
  FP StandingImpulseFactor{};
  FP StandingImpulseDamping{};
  FP DiveSlideTime{};
  FP DiveSlideSpeedThreshold{};
  FP DiveHorizontalVelocity{};
  FP DiveRechargeTime{};
  FP RagdollSlideTime{};
  FP RagdollSlideSpeedThreshold{};
  FP DownedCenterOfMassOffset{};
  FP DownedInertiaScale{};
  FP DownedAngularVelocityDamp{};
  AssetRef<GrabTargetConfig> DownedGrabConfig{};
  FP KickTime{};
  FP KickRange{};
  FP KickHeight{};
  FP KickAngle{};
  FP KickRechargeTime{};
  // Starts with one state already named, whereas InteractStates below starts empty.
  CharacterState KickIgnoreCharacterStates = CharacterState::InVehicle;
  FPVector3 InteractOffset{};
  FP InteractRadius{};
  CharacterState InteractStates{};
  LayerMask InteractLayerMask{};
  QueryOptions InteractQueryOptions{};
  bool AutoAdjustGrabMapItemPosition = false;
  AssetRef<PhysicsMaterialAsset> NormalMaterial{};
  AssetRef<PhysicsMaterialAsset> DiveMaterial{};
  AssetRef<PhysicsMaterialAsset> RagdollMaterial{};
  // Shapes and materials come in matching sets of normal, dive and ragdoll; a new posture would
  // need one of each.
  ShapeConfig NormalCollisionShape{};
  ShapeConfig DiveCollisionShape{};
  ShapeConfig RagdollCollisionShape{};
};

class ClassConfig : public AssetObject {
 public:
  Simulation::Class Class{};
  // Refers to the entity prototype directly, while a bot's overrides refer to a WeaponConfig,
  // whose WeaponPrototype leads to the entity.
  AssetRef<EntityPrototype> DefaultWeapon{};
  AssetRef<EntityPrototype> DefaultUtility{};
  std::string DisplayName;
  Presentation ClassIcon;
  Presentation DefaultOutfit;
};

class GrabTargetConfig : public AssetObject {
 public:
  FPVector3 GrabPosition{};
  FPVector3 GrabRotation{};
  std::int32_t MaxGrabCharacters = 0;
  // One is the neutral factor: a speed of 6 stays 6.
  FP GrabSpeedMultiplier = FP::One;
  bool DisableColliderOnGrab = false;
};

}  // namespace ZibbleRaiders::Simulation
