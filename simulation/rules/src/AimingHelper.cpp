/*
 * Decides what an entity may aim at with an item and how strongly each candidate draws the aim. An
 * owner and its item are first turned into AimParams and a target entity into AimTargetData, and
 * the checks then work on those two. ValidateTarget runs the whole chain: rule filters, then the
 * proximity score, then the line of sight from WeaponHelper. AimParams holds raw pointers into
 * prototype data and is reset at the start of a lookup, so a failed one leaves no values from an
 * earlier item.
 */
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

// Only the height changes: with a Y offset of 0.5, a size of 2 and a multiplier of 0.25, the aim
// position lies 1 above WorldPosition.
FPVector3 AimTargetData::GetAimPosition(const Frame& frame) const {
  const SimulationConfig& config = GetSimulationConfig(frame);
  return {WorldPosition.X,
          WorldPosition.Y + config.AimTargetYOffset + AimTarget.Size * config.AimTargetYSizeMultiplier,
          WorldPosition.Z};
}

AimTargetData AimingHelper::GetAimTargetData(Frame& frame, EntityRef target) {
  AimTargetData data{};
  // AimTarget may already be copied when the Transform3D lookup fails, so a fresh empty value is
  // returned instead of the half-filled data.
  if (!frame.Exists(target) || !frame.TryGet<Simulation::AimTarget>(target, data.AimTarget) ||
      !frame.TryGet<Transform3D>(target, data.Transform))
    return {};
  data.Entity = target;
  // The offset is in the target's local space, so it turns with the target.
  data.WorldPosition = data.Transform.TransformPoint(data.AimTarget.Offset);
  return data;
}

bool AimingHelper::GetAimingParametersForItem(Frame& frame, EntityRef owner, EntityRef item,
                                              AimParams& aimParams, const Transform3D* shooterTransform) {
  aimParams = {};
  Aiming aiming{};
  const Simulation::AimingPrototype* aimingPrototype = nullptr;
  if (!frame.TryGet<Aiming>(item, aiming) || !frame.Exists(owner)) return false;
  // The reference names an entity prototype and a position in its component list. A missing asset
  // or an index outside the list leaves the pointer null, and the call then fails.
  if (const auto* entityPrototype = frame.FindAsset(aiming.Prototype.Asset))
    if (aiming.Prototype.Index >= 0 &&
        static_cast<std::size_t>(aiming.Prototype.Index) < entityPrototype->Components.size())
      aimingPrototype = Simkit::CastTo<Simulation::AimingPrototype>(
          entityPrototype->Components[static_cast<std::size_t>(aiming.Prototype.Index)].get());
  if (aimingPrototype == nullptr) return false;

  Transform3D transform{};
  // A caller can pass a transform to aim from another pose than the one stored in the frame.
  if (shooterTransform != nullptr)
    transform = *shooterTransform;
  else
    frame.TryGet<Transform3D>(owner, transform);
  const Physics::PhysicsCollider3D* collider = frame.Find<Physics::PhysicsCollider3D>(owner);
  aimParams.CenterPosition =
      collider != nullptr ? ZibbleRaidersMath::CalculateAverageColliderPosition(frame, *collider, transform)
                          : transform.Position;
  aimParams.Entity = owner;
  aimParams.ItemEntity = item;
  // Only the yaw is kept, so a pitched or rolled shooter still aims level.
  aimParams.AimDirection = FPQuaternion::FromYaw(transform.Rotation.Yaw()) * FPVector3::Forward;
  aimParams.AimingPrototype = aimingPrototype;

  const SimulationConfig& config = GetSimulationConfig(frame);
  // Defaults for an item that fires no projectile; the block below replaces them when there is
  // one.
  aimParams.FlyThroughCharacterStates = config.AimAssistIgnoreCharacterStates;
  aimParams.HitLayerMask = config.ProjectileHitLayerMask;
  AssetRef<EntityPrototype> source{};
  const WeaponShootProjectilePrototype* shoot = nullptr;
  const Simulation::ProjectilePrototype* projectile = nullptr;
  // Each lookup feeds the next, and the fields are written only once the whole chain has
  // succeeded, so projectile values are not mixed with defaults. A broken chain still returns
  // true, with the defaults in place.
  if (frame.Has<WeaponShootProjectile>(item) && TryGetSourcePrototype(frame, item, source) &&
      TryGetComponentPrototype(frame, source, shoot) &&
      TryGetComponentPrototype(frame, shoot->ProjectilePrototype, projectile)) {
    aimParams.ProjectilePrototype = projectile;
    aimParams.ProjectilePrototypeAsset = shoot->ProjectilePrototype;
    aimParams.FlyThroughCharacterStates = projectile->FlyThroughCharacterStates;
    aimParams.HitTargets = projectile->HitTargets;
    aimParams.HitLayerMask = projectile->HitLayerMask;
    aimParams.LocalOriginPoints = &shoot->ShootOriginPoints;
  }
  return true;
}

bool AimingHelper::GetAimingParametersForLoadout(Frame& frame, EntityRef owner, AimParams& aimParams,
                                                 const Transform3D* shooterTransform) {
  Loadout loadout{};
  if (!frame.TryGet<Loadout>(owner, loadout)) {
    aimParams = {};
    return false;
  }
  // The utility takes over only while it is in the Aim or Shoot state; otherwise the weapon
  // supplies the parameters.
  const Weapon* utility = frame.Find<Weapon>(loadout.UtilityEntity);
  const bool utilityActive = utility != nullptr && (utility->WeaponState == WeaponState::Aim ||
                                                    utility->WeaponState == WeaponState::Shoot);
  return GetAimingParametersForItem(frame, owner,
                                    utilityActive ? loadout.UtilityEntity : loadout.WeaponEntity, aimParams,
                                    shooterTransform);
}

bool AimingHelper::CheckAimTarget(Frame& frame, EntityRef target, EntityRef shooter,
                                  const AimSettings& settings, const AimTarget& aimTarget,
                                  bool isCurrentTarget) {
  const TargetingFlags flags = aimTarget.GetCombinedFlags();
  if (!EnumUtil::HasAllFlags(flags, settings.RequiredFlags)) return false;
  // AnyFlags set to None means no demand, so the test is skipped.
  if (settings.AnyFlags != TargetingFlags::None && !EnumUtil::HasAnyFlags(flags, settings.AnyFlags))
    return false;
  // SkipFlags only bar a new target. The current one is kept even if it gains such a flag.
  if (!isCurrentTarget && EnumUtil::HasAnyFlags(flags, settings.SkipFlags)) return false;
  if ((settings.TargetTypeFilter & aimTarget.Type) == TargetTypeFilter::None || target == shooter)
    return false;

  const std::int32_t targetTeam = GetTeamId(frame, target);
  const std::int32_t shooterTeam = GetTeamId(frame, shooter);
  TargetTypes relation = TargetTypes::Enemies;
  // Team 0 has to be tested before equality: two entities of team 0 are Neutral and Allies at
  // once, so settings that name either accept the pair. A team 1 shooter sees team 0 as Neutral
  // and team 2 as Enemies.
  if (targetTeam == 0)
    relation = shooterTeam == 0 ? TargetTypes::Neutral | TargetTypes::Allies : TargetTypes::Neutral;
  else if (targetTeam == shooterTeam)
    relation = TargetTypes::Allies;
  if ((relation & settings.AimTargets) == TargetTypes::None) return false;

  const Character* character = frame.Find<Character>(target);
  if (character != nullptr &&
      EnumUtil::HasAnyFlags(character->State, GetSimulationConfig(frame).AimAssistIgnoreCharacterStates))
    return false;
  return settings.TargetInvulnerableEntities || !IsInvulnerable(frame, target);
}

bool AimingHelper::CheckAimTarget(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                                  bool isCurrentTarget) {
  if (!target.Exists() || aimParams.AimingPrototype == nullptr) return false;
  return CheckAimTarget(frame, target.Entity, aimParams.Entity, aimParams.AimingPrototype->AimSettings(),
                        target.AimTarget, isCurrentTarget);
}

// Scores a candidate, where zero means it cannot be targeted. Distance, closeness to the aim line
// and height each give a term, weighted by the configured factors.
FP AimingHelper::CalculateProximity(Frame& frame, FPVector3 origin, FPVector3 aimDirection,
                                    const AimTargetData& target, const AimSettings& settings, FP verticalAim,
                                    bool isCurrentTarget) {
  if (!target.Exists()) return FP::Zero;
  const AimAssistSettings& assist = GetSimulationConfig(frame).AimAssist;
  AimAssistResult r{};
  if (!assist.Calculate(origin, aimDirection, target.WorldPosition, target.AimTarget.Size,
                        target.AimTarget.AimAssistFactor, r))
    return FP::Zero;
  if (r.Distance <= FP::Zero || r.Distance > settings.AimRange) return FP::Zero;
  // The current target gets a larger size so that the aim does not flicker between candidates.
  // With a size of 2 and an increment of 0.25 it reaches 2.5, so a perpendicular distance of 2.3
  // keeps the target but would not win it anew.
  if (isCurrentTarget)
    r.DistanceScaledSize = r.DistanceScaledSize * (FP::One + settings.PreservedSizeIncrement);
  if (r.PerpendicularDistance > r.DistanceScaledSize) return FP::Zero;
  const AimAssistProximitySettings& factors =
      GetTeamId(frame, target.Entity) == 0 ? assist.NeutralProximity : assist.Proximity;
  // Falls from one at the shooter to zero at full range: a distance of 5 with a range of 20 gives
  // 0.75.
  const FP distanceTerm = FPMath::Clamp01(FP::One - r.Distance / settings.AimRange);
  // A size of zero gets past the check above only without any perpendicular distance, so it counts
  // as a perfect aim and the division is avoided.
  const FP aimTerm =
      r.DistanceScaledSize > FP::Zero ? FP::One - r.PerpendicularDistance / r.DistanceScaledSize : FP::One;
  // With a limit of 4, an offset of 2 and a verticalAim of 1 this is 6 / 8 = 0.75. A negative
  // verticalAim turns it into a penalty for high targets.
  const FP verticalTerm = assist.HeightLimit > FP::Zero
                              ? FPMath::Max(FP::Zero, assist.HeightLimit + r.VerticalOffset) * verticalAim /
                                    (assist.HeightLimit * 2)
                              : FP::Zero;
  const FP score = distanceTerm * factors.DistanceFactor + aimTerm * factors.AimFactor +
                   verticalTerm * factors.VerticalFactor;
  // Dividing by distance favours near targets; the floor of one keeps distances below one from
  // inflating the score. A weighted sum of 1.25 at distance 5 gives 0.25.
  return score / FPMath::Max(FP::One, r.Distance);
}

FP AimingHelper::CalculateProximity(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                                    FP verticalAim, bool isCurrentTarget) {
  if (aimParams.AimingPrototype == nullptr) return FP::Zero;
  return CalculateProximity(frame, aimParams.CenterPosition, aimParams.AimDirection, target,
                            aimParams.AimingPrototype->AimSettings(), verticalAim, isCurrentTarget);
}

bool AimingHelper::ValidateTarget(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                                  bool isCurrentTarget) {
  if (!target.Exists() || !frame.Exists(target.Entity) ||
      !CheckAimTarget(frame, aimParams, target, isCurrentTarget))
    return false;
  // A verticalAim of zero takes height out of the score, so distance and aim alone must lift it
  // above zero.
  if (CalculateProximity(frame, aimParams, target, FP::Zero, isCurrentTarget) <= FP::Zero) return false;
  Physics::Hit3D hit{};
  // CheckAimTarget has already ruled out a null AimingPrototype. The line is tested last, and only
  // when the prototype asks for it.
  return !aimParams.AimingPrototype->RequireWeaponLOS ||
         !WeaponHelper::LineOfSightBlocked(frame, aimParams, target, hit);
}

}  // namespace ZibbleRaiders::Simulation
