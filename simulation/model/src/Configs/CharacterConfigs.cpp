/*
 * Reads character, class and grab target settings from assets and rejects values the simulation
 * could not work with. Each reader first fills the config and then checks it, throwing on the
 * first bad value, and RegisterCharacterConfigs hands the readers to the loader. The checks look
 * at one asset at a time and do not follow references to others.
 */
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>

#include <string>
#include <utility>

#include <simkit/Errors.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

void ReadCharacterConfig(const FieldReader& r, CharacterConfig& a) {
  ZR_READ(GroundLayerMask);
  ZR_READ(FeetHeight);
  ZR_READ(GroundCheckOffset);
  ZR_READ(GroundCheckDistance);
  ZR_READ(GroundVelocityFadeTime);
  ZR_READ(GroundSlopeAngle);
  ZR_READ(MaxSpeed);
  ZR_READ(Acceleration);
  ZR_READ(Deceleration);
  ZR_READ(AirAcceleration);
  ZR_READ(JumpVerticalVelocity);
  ZR_READ(MinJumpDuration);
  ZR_READ(JumpCoyoteTime);
  ZR_READ(StandingImpulseFactor);
  ZR_READ(StandingImpulseDamping);
  ZR_READ(DiveSlideTime);
  ZR_READ(DiveSlideSpeedThreshold);
  ZR_READ(DiveHorizontalVelocity);
  ZR_READ(DiveRechargeTime);
  ZR_READ(RagdollSlideTime);
  ZR_READ(RagdollSlideSpeedThreshold);
  ZR_READ(DownedCenterOfMassOffset);
  ZR_READ(DownedInertiaScale);
  ZR_READ(DownedAngularVelocityDamp);
  ZR_READ(DownedGrabConfig);
  ZR_READ(KickTime);
  ZR_READ(KickRange);
  ZR_READ(KickHeight);
  ZR_READ(KickAngle);
  ZR_READ(KickRechargeTime);
  ZR_READ(KickIgnoreCharacterStates);
  ZR_READ(InteractOffset);
  ZR_READ(InteractRadius);
  ZR_READ(InteractStates);
  ZR_READ(InteractLayerMask);
  ZR_READ(InteractQueryOptions);
  ZR_READ(AutoAdjustGrabMapItemPosition);
  ZR_READ(NormalMaterial);
  ZR_READ(DiveMaterial);
  ZR_READ(RagdollMaterial);
  ZR_READ(NormalCollisionShape);
  ZR_READ(DiveCollisionShape);
  ZR_READ(RagdollCollisionShape);
  // Holds copies of the values, so it has to come after the reads. The name beside each value goes
  // into the error, so renaming a member means changing it here as well.
  const std::pair<FP, const char*> times[] = {
      {a.GroundVelocityFadeTime, "GroundVelocityFadeTime"},
      {a.MinJumpDuration, "MinJumpDuration"},
      {a.JumpCoyoteTime, "JumpCoyoteTime"},
      {a.DiveSlideTime, "DiveSlideTime"},
      {a.DiveRechargeTime, "DiveRechargeTime"},
      {a.RagdollSlideTime, "RagdollSlideTime"},
      {a.KickTime, "KickTime"},
      {a.KickRechargeTime, "KickRechargeTime"},
  };
  for (const auto& [value, member] : times) RequireNotNegative(value, member, "it is a time");
  // Zero passes in this group and among the times; only negative values are refused.
  const std::pair<FP, const char*> sizes[] = {
      {a.GroundCheckDistance, "GroundCheckDistance"},
      {a.MaxSpeed, "MaxSpeed"},
      {a.Acceleration, "Acceleration"},
      {a.Deceleration, "Deceleration"},
      {a.AirAcceleration, "AirAcceleration"},
      {a.KickRange, "KickRange"},
      {a.KickHeight, "KickHeight"},
      {a.KickAngle, "KickAngle"},
      {a.InteractRadius, "InteractRadius"},
  };
  for (const auto& [value, member] : sizes)
    RequireNotNegative(value, member, "it is a distance, speed or angle");
  // Stricter than the checks above: a factor of 0 would leave a downed body without inertia, so it
  // is refused as well.
  RequirePositive(a.DownedInertiaScale, "DownedInertiaScale", "the inertia of a downed body is scaled by it");
  // Pointers avoid copying whole shapes just to look at their type.
  const std::pair<const ShapeConfig*, const char*> shapes[] = {
      {&a.NormalCollisionShape, "NormalCollisionShape"},
      {&a.DiveCollisionShape, "DiveCollisionShape"},
      {&a.RagdollCollisionShape, "RagdollCollisionShape"}};
  // The normal, dive and ragdoll shapes are all required. One left at type None would give the
  // character no collision shape in that state, so the asset is refused at once.
  for (const auto& [shape, member] : shapes)
    if (shape->Type == Simkit::Physics::Shape3DType::None)
      throw Simkit::FormatError(std::string("Member \"") + member + "\": a character state needs its shape");
}

// Only reads: the references to weapon, utility and outfit are not resolved here, so a wrong id
// does not show up at this point.
void ReadClassConfig(const FieldReader& r, ClassConfig& a) {
  ZR_READ(Class);
  ZR_READ(DefaultWeapon);
  ZR_READ(DefaultUtility);
  ZR_READ(DisplayName);
  ZR_READ(ClassIcon);
  ZR_READ(DefaultOutfit);
}

void ReadGrabTargetConfig(const FieldReader& r, GrabTargetConfig& a) {
  ZR_READ(GrabPosition);
  ZR_READ(GrabRotation);
  ZR_READ(MaxGrabCharacters);
  ZR_READ(GrabSpeedMultiplier);
  ZR_READ(DisableColliderOnGrab);
  // Zero is valid for both values: a MaxGrabCharacters of 0 and a GrabSpeedMultiplier of 0 pass,
  // -1 throws.
  RequireNotNegative(a.MaxGrabCharacters, "MaxGrabCharacters", "it is a count");
  RequireNotNegative(a.GrabSpeedMultiplier, "GrabSpeedMultiplier", "it is a factor");
}

}  // namespace

// A new config type in this group needs its reader registered here too, otherwise its checks do
// not run.
void RegisterCharacterConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<CharacterConfig>(loader, "CharacterConfig", ReadCharacterConfig);
  RegisterConfig<ClassConfig>(loader, "ClassConfig", ReadClassConfig);
  RegisterConfig<GrabTargetConfig>(loader, "GrabTargetConfig", ReadGrabTargetConfig);
}

}  // namespace ZibbleRaiders::Simulation
