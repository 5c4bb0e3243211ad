/*
 * Turns a trigger pull into projectiles: origin points are moved into the world, a launch velocity
 * is worked out for each, and the projectiles are spawned with ownership, team, spread and recoil.
 * ShootProjectile drives this, calling TransformAimOrigin, CalculateAimVector and CreateProjectile
 * in that order because each needs the result of the one before. CalculateProjectileTrajectory
 * takes the same aim data but only traces the path and spawns nothing. The line-of-sight test is
 * shared by muzzle placement and path tracing, so both treat obstacles alike.
 */
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>

#include <string>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>
#include <ZibbleRaiders/Simulation/Utils/EnumUtil.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

// Without a physics system in the frame, the gravity of default-constructed settings is used, so
// callers need no null check.
FPVector3 WeaponHelper::Gravity(Frame& frame) {
  const Physics::PhysicsSystem3D* physics = Physics::PhysicsSystem3D::Find(frame);
  return physics != nullptr ? physics->Settings().Gravity : Physics::PhysicsSettings3D{}.Gravity;
}

// The state test comes first and ignores teams, so a neutral character in one of the given states
// is still flown through. Otherwise only an entity with a nonzero team that hitTargets rules out
// lets the shot pass.
bool WeaponHelper::ShouldFlyThrough(Frame& frame, EntityRef hitEntity, std::int32_t teamId,
                                    CharacterState flyThroughStates, TargetTypes hitTargets) {
  const Character* character = frame.Find<Character>(hitEntity);
  if (character != nullptr && EnumUtil::HasAnyFlags(character->State, flyThroughStates)) return true;
  // Neutral entities are never flown through because of their team.
  const std::int32_t entityTeam = GetTeamId(frame, hitEntity);
  return entityTeam != 0 && !GameModeHelper::ValidateTargetTeam(teamId, entityTeam, hitTargets);
}

bool WeaponHelper::LineOfSightBlocked(Frame& frame, FPVector3 lineStart, FPVector3 lineEnd,
                                      EntityRef originEntity, EntityRef targetEntity,
                                      CharacterState flyThroughStates, TargetTypes hitTargets,
                                      LayerMask layerMask, Physics::Hit3D& hit) {
  // Statics block whatever the team or state filters say, so a hit here ends the test before the
  // costlier pass over moving bodies.
  if (Physics::Linecast(frame, lineStart, lineEnd, layerMask, QueryOptions::HitStatics, hit)) return true;
  // The buffer belongs to the thread and outlives the call, so its storage can be reused by later
  // casts.
  thread_local std::vector<Physics::Hit3D> hits;
  Physics::LinecastAll(frame, lineStart, lineEnd, layerMask,
                       QueryOptions::HitKinematics | QueryOptions::HitDynamics, hits);
  const std::int32_t team = GetTeamId(frame, originEntity);
  for (const Physics::Hit3D& h : hits) {
    // The shooter and the intended target are not obstacles to their own line. The validity check
    // keeps an empty target reference from matching a hit.
    if (h.Entity == originEntity || (targetEntity.IsValid() && h.Entity == targetEntity)) continue;
    if (ShouldFlyThrough(frame, h.Entity, team, flyThroughStates, hitTargets)) continue;
    hit = h;
    return true;
  }
  return false;
}

bool WeaponHelper::LineOfSightBlocked(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                                      Physics::Hit3D& hit) {
  return LineOfSightBlocked(frame, aimParams.CenterPosition, target.GetAimPosition(frame), aimParams.Entity,
                            target.Entity, aimParams.FlyThroughCharacterStates, aimParams.HitTargets,
                            aimParams.HitLayerMask, hit);
}

// Converts one local origin point to a world muzzle position, applies the optional offset, then
// pulls the muzzle back if something stands between it and the shooter's centre. A null point list
// or an index outside it throws.
FPVector3 WeaponHelper::TransformAimOrigin(Frame& frame, const AimParams& aimParams,
                                           const Transform3D& shooterTransform, std::int32_t index,
                                           const AimTargetData& target) {
  const std::vector<FPVector3>* points = aimParams.LocalOriginPoints;
  if (points == nullptr || index < 0 || static_cast<std::size_t>(index) >= points->size())
    throw Simkit::ArgumentOutOfRangeError("index", "Origin point " + std::to_string(index) + " out of range");
  FPVector3 origin = shooterTransform.TransformPoint((*points)[static_cast<std::size_t>(index)]);
  ProjectileOriginOffset offset{};
  if (frame.TryGet<ProjectileOriginOffset>(aimParams.Entity, offset)) {
    FPVector3 up = FPVector3::Up;
    if (target.Exists()) {
      const FPVector3 forward = (target.GetAimPosition(frame) - origin).Normalized();
      // The double cross product gives the upward axis perpendicular to the aim line. It is not
      // normalised, so its length is the cosine of the pitch: for forward (0, 0.6, 0.8) it is (0,
      // 0.64, -0.48), length 0.8, and steeper aims are shifted less.
      up = FPVector3::Cross(FPVector3::Cross(forward, FPVector3::Up), forward);
    }
    origin = origin + up * offset.AimSpaceOffsetY;
  }
  // A muzzle poking through a wall would let shots start on its far side. Stopping just short of
  // the hit keeps it on the shooter's side: an obstacle 2 units from the centre puts the muzzle
  // 1.98 units out.
  Physics::Hit3D hit{};
  if (LineOfSightBlocked(frame, aimParams.CenterPosition, origin, aimParams.Entity, EntityRef::None,
                         aimParams.FlyThroughCharacterStates, aimParams.HitTargets, aimParams.HitLayerMask,
                         hit))
    origin = FPVector3::Lerp(aimParams.CenterPosition, hit.Point, FP::FromRaw(64880));  // 0.99
  return origin;
}

// Picks a direction from the muzzle, towards the target if it still exists and otherwise along the
// aim direction, then adds the lift that offsets gravity. AimingPrototype must be set, while a
// missing projectile prototype counts as zero speed and zero gravity.
AimVectorData WeaponHelper::CalculateAimVector(Frame& frame, const AimParams& aimParams, FPVector3 muzzle,
                                               const AimTargetData& target) {
  const FPVector3 d = aimParams.AimDirection;
  const FP speed = aimParams.ProjectilePrototype != nullptr ? aimParams.ProjectilePrototype->Speed : FP::Zero;
  const FP gravityMultiplier =
      aimParams.ProjectilePrototype != nullptr ? aimParams.ProjectilePrototype->GravityMultiplier : FP::Zero;
  const AimSettings& settings = aimParams.AimingPrototype->AimSettings();

  FPVector3 direction{};
  FP length{};
  bool aimed = false;
  if (target.Exists() && frame.Exists(target.Entity)) {
    const FPVector3 aimPosition = target.GetAimPosition(frame);
    const FPVector3 toTarget = aimPosition - muzzle;
    const FPVector3 horizontal{toTarget.X, FP::Zero, toTarget.Z};
    // The floor of one keeps the reference point in front of the shooter even when the target is
    // beside or behind the aim direction.
    const FP range = FPMath::Max(FPVector3::Dot(horizontal, d), FP::One);
    // The point straight ahead at the target's range and height.
    const FPVector3 ahead{d.X * range, toTarget.Y, d.Z * range};
    FPVector3 v = ahead;
    if (!settings.DisableAimVectorLerp) {
      const FP k = target.AimTarget.AimAssistFactor * GetSimulationConfig(frame).AimAssist.AimVectorLerp;
      if (k < FP::One) {
        // Dividing by 1 - k cancels the shrinking done by the Lerp below, so for k from 0 up to 1
        // the result ends at most Size away from the target point. With Size 1 and k 0.5, m may
        // lie 2 units off and the Lerp halves that to 1; if the point ahead is only 1.5 off, the
        // result is 0.75 off. At k of 1 the divisor would be zero, hence the separate branch.
        const FPVector3 m = FPVector3::MoveTowards(toTarget, ahead, target.AimTarget.Size / (FP::One - k));
        v = FPVector3::Lerp(m, toTarget, k);
      } else {
        v = toTarget;
      }
    }
    const Physics::PhysicsBody3D* body = settings.VelocityPredictionFactor > FP::Zero
                                             ? frame.Find<Physics::PhysicsBody3D>(target.Entity)
                                             : nullptr;
    // Leads a moving target by blending in the predicted direction. A factor of zero or a target
    // without a physics body leaves the vector as it was.
    if (body != nullptr)
      v = FPVector3::Lerp(
          v, ZibbleRaidersMath::PredictDirection(v, body->Velocity, FPVector3::Zero, speed, FPVector3::Zero),
          settings.VelocityPredictionFactor);
    length = v.Magnitude();
    // A target point exactly at the muzzle gives no direction to normalise, so aimed stays false
    // and the branch below takes over.
    if (length > FP::Zero) {
      direction = v / length;
      aimed = true;
    }
  }
  if (!aimed) {
    // The end point is measured from the centre, not the muzzle, so offset muzzles converge on the
    // centre line. With centre (0, 0, 0), muzzle (1, 0, 0), d along Z and range 10, v is (-1, 0,
    // 10).
    const FPVector3 v = aimParams.CenterPosition + d * settings.AimRange - muzzle;
    length = v.Magnitude();
    direction = length > FP::Zero ? v / length : d;
  }

  AimVectorData aim{};
  aim.TimeToHit = speed > FP::Zero ? length / speed : FP::Zero;
  // Flight is one frame short of TimeToHit to match the stepping in CalculateProjectileTrajectory,
  // which moves the point before updating velocity. With gravity -10, a 0.02 s frame and 1 s to
  // hit, 50 steps drop 10 * 0.0004 * 50 * 49 / 2 = 4.9 units, and the lift of 10 * 0.98 / 2 = 4.9
  // units per second cancels that. The Max keeps very short flights at one frame.
  const FP flight = FPMath::Max(frame.DeltaTime(), aim.TimeToHit - frame.DeltaTime());
  aim.ProjectileVelocity = direction * speed - Gravity(frame) * gravityMultiplier * flight / 2;
  aim.MuzzlePosition = muzzle;
  return aim;
}

// Fills the trajectory with points from the muzzle to the first obstacle or the end of the flight.
// Earlier contents are cleared, and Hit is set only when something blocks the path.
void WeaponHelper::CalculateProjectileTrajectory(Frame& frame, EntityRef shooter,
                                                 const ProjectilePrototype& projectile,
                                                 const AimVectorData& aim, const AimTargetData& target,
                                                 ProjectileTrajectory& trajectory, FP minError) {
  trajectory.Clear();
  trajectory.Add(aim.MuzzlePosition);
  const FPVector3 g = Gravity(frame) * projectile.GravityMultiplier;
  Physics::Hit3D hit{};
  auto blocked = [&](FPVector3 from, FPVector3 to) {
    return LineOfSightBlocked(frame, from, to, shooter, EntityRef::None, projectile.FlyThroughCharacterStates,
                              projectile.HitTargets, projectile.HitLayerMask, hit);
  };
  // Without gravity the path is one straight segment, so a single cast is enough and the hit time
  // scales with the cast fraction: a hit halfway along a 2 s flight gives 1 s.
  if (g == FPVector3::Zero) {
    const FPVector3 end = aim.MuzzlePosition + aim.ProjectileVelocity * aim.TimeToHit;
    if (blocked(aim.MuzzlePosition, end)) {
      trajectory.Hit = hit;
      trajectory.HitTime = hit.CastDistanceNormalized * aim.TimeToHit;
      trajectory.Add(hit.Point);
    } else {
      trajectory.HitTime = aim.TimeToHit;
      trajectory.Add(end);
    }
    return;
  }
  const FP dt = frame.DeltaTime();
  const FP total = target.Exists() ? aim.TimeToHit : projectile.TimeToLive;
  // A frame time of zero would never advance elapsed and the loop would not end. The trajectory
  // then holds just the muzzle point.
  if (dt <= FP::Zero) return;
  FPVector3 point = aim.MuzzlePosition;
  FPVector3 velocity = aim.ProjectileVelocity;
  FPVector3 emitted = point;
  FPVector3 emittedDirection = velocity.Normalized();
  FP elapsed{};
  std::int32_t steps = 0;
  while (elapsed < total) {
    // The final step is cut to the time left, so elapsed lands exactly on total and the loop ends
    // there.
    const FP step = FPMath::Min(total - elapsed, dt);
    point = point + velocity * step;
    velocity = velocity + g * step;
    elapsed = elapsed + step;
    ++steps;
    const bool last = elapsed >= total;
    const FPVector3 offset = point - emitted;
    // Measures how far the path has bent away from the tangent at the last emitted point. With
    // direction (1, 0, 0) and offset (3, -0.2, 0), lateral is (0, -0.2, 0): a minError of 0.1
    // emits a point, 0.5 skips it.
    const FPVector3 lateral = offset - emittedDirection * FPVector3::Dot(offset, emittedDirection);
    if (!last && lateral.Magnitude() <= minError) continue;
    // The cast starts at the last emitted point, so steps skipped above are still checked for
    // obstacles. The end point is not skipped, however straight the path.
    if (blocked(emitted, point)) {
      trajectory.Hit = hit;
      trajectory.HitTime = dt * steps;
      trajectory.Add(hit.Point);
      return;
    }
    trajectory.Add(point);
    emitted = point;
    emittedDirection = velocity.Normalized();
  }
  trajectory.HitTime = total;
}

// Fires one shot of the weapon and returns the last projectile created, or None when the shooter
// is gone or the weapon has no projectile prototype. Failing to get aim parameters throws instead.
EntityRef WeaponHelper::ShootProjectile(Frame& frame, EntityRef weapon,
                                        WeaponShootProjectile& shootProjectile) {
  const EntityRef shooter = GetOwningEntity(frame, weapon);
  const EntityRef player = GetOwningPlayer(frame, weapon);
  // A weapon outliving its holder for the rest of a frame has nobody to shoot from.
  if (!frame.Exists(shooter)) return EntityRef::None;
  TargetReference reference{};
  frame.TryGet<TargetReference>(shooter, reference);
  Transform3D shooterTransform{};
  frame.TryGet<Transform3D>(shooter, shooterTransform);
  AimParams aimParams{};
  if (!AimingHelper::GetAimingParametersForItem(frame, shooter, weapon, aimParams, &shooterTransform))
    throw Simkit::InvalidOperationError("Invalid aim params " + shooter.ToString() + " " + weapon.ToString());
  if (aimParams.ProjectilePrototype == nullptr) return EntityRef::None;

  AimTargetData target = AimingHelper::GetAimTargetData(frame, reference.TargetEntity);
  // A rejected target is replaced by an empty one, which sends CalculateAimVector to its
  // straight-ahead branch and leaves the raised event without a target.
  if (!AimingHelper::ValidateTarget(frame, aimParams, target, true)) target = {};

  const auto& shootPrototype = GetComponentPrototype<WeaponShootProjectilePrototype>(frame, weapon);
  const auto pointCount = static_cast<std::int32_t>(aimParams.LocalOriginPoints->size());
  std::int32_t indices[ShootArrayData::Capacity];
  std::int32_t indexCount = 0;
  if (shootPrototype.ShootPattern == ShootPattern::Loop) {
    // Loop fires one origin per shot, and the stored field holds the index to use next. The double
    // modulo also brings negative values into range: with 3 points, 4 gives 1 and stores 2, while
    // -1 gives 2 and stores 0.
    const std::int32_t index =
        ((shootProjectile.LastShotOriginPointIndex % pointCount) + pointCount) % pointCount;
    indices[indexCount++] = index;
    shootProjectile.LastShotOriginPointIndex = (index + 1) % pointCount;
  } else {
    // Other patterns fire from every origin at once, cut off at the capacity of the fixed array.
    for (std::int32_t i = 0; i < pointCount && i < ShootArrayData::Capacity; ++i) indices[indexCount++] = i;
  }

  const std::uint64_t configId = LoadoutHelper::GetConfigAssetId(frame, weapon);
  Physics::PhysicsBody3D* body = nullptr;
  EntityRef bodyEntity{};
  const bool recoil =
      shootPrototype.RecoilForce > FP::Zero && FindRootComponent(frame, shooter, body, bodyEntity);
  ShootArrayData shots{};
  EntityRef last{};
  for (std::int32_t k = 0; k < indexCount; ++k) {
    const std::int32_t index = indices[k];
    const FPVector3 muzzle = TransformAimOrigin(frame, aimParams, shooterTransform, index, target);
    const AimVectorData aim = CalculateAimVector(frame, aimParams, muzzle, target);
    // Bullets from one origin share muzzle and aim; they differ through the random draws in
    // CreateProjectile.
    for (std::int32_t b = 0; b < shootPrototype.BulletsPerShot; ++b) {
      last = CreateProjectile(frame, weapon, shooter, player, aim, index, shootPrototype,
                              aimParams.ProjectilePrototypeAsset);
      frame.Set<DamageAssetReference>(last, DamageAssetReference{configId});
    }
    const FPVector3 local = (*aimParams.LocalOriginPoints)[static_cast<std::size_t>(index)];
    // Recoil is applied once per origin, not per bullet. The body is fetched again by entity, so
    // nothing depends on the pointer found before new entities were created.
    if (recoil) {
      const Transform3D bodyTransform = GetComponentOrDefault<Transform3D>(frame, bodyEntity);
      ApplyRecoil(bodyTransform, *frame.GetPointer<Physics::PhysicsBody3D>(bodyEntity),
                  shootPrototype.RecoilForce, bodyTransform.TransformPoint(local));
    }
    shots.Add(index, local, aim.ProjectileVelocity);
  }
  if (shots.ShotCount == 0) throw Simkit::InvalidOperationError("weaponShotArrayData is empty");
  // Raised once per shot, after all projectiles exist, with every origin used collected in shots.
  frame.Events().Raise<EventEntityShoot>(shooter, weapon, target.Entity, aimParams.ProjectilePrototypeAsset,
                                         shots);
  frame.Signal(&ISignalWeaponShoot::WeaponShoot, weapon);
  return last;
}

EntityRef WeaponHelper::CreateProjectile(Frame& frame, EntityRef weapon, EntityRef shooter,
                                         EntityRef shooterPlayer, const AimVectorData& aim,
                                         std::int32_t originIndex,
                                         const WeaponShootProjectilePrototype& shootPrototype,
                                         AssetRef<EntityPrototype> projectilePrototype) {
  // Taken from the compensated velocity, which includes the gravity lift, and put back after the
  // spread so that inaccuracy turns the shot without changing its speed.
  const FP speed = aim.ProjectileVelocity.Magnitude();
  const EntityRef projectile = CreateWithSourcePrototype(frame, projectilePrototype);
  // Spread draws from the weapon's own generator, held by reference so that each bullet advances
  // it.
  RNGSession& rng = frame.GetPointer<Weapon>(weapon)->RNG;
  const FPVector3 direction =
      CalculateShootDirection(frame, shooter, aim.ProjectileVelocity, shootPrototype.InaccuracyAngleVertical,
                              shootPrototype.InaccuracyAngleHorizontal, rng);
  const auto& settings = GetComponentPrototype<ProjectilePrototype>(frame, projectilePrototype);
  Projectile* p = frame.GetPointer<Projectile>(projectile);
  p->Velocity = direction.Normalized() * speed;
  // Three draws, each bounded by the authored spin on both sides.
  const FPVector3 spin = settings.RandomAngularVelocity;
  const FP x = frame.RNG().NextInclusive(spin.X, spin.X);
  const FP y = frame.RNG().NextInclusive(spin.Y, spin.Y);
  const FP z = frame.RNG().NextInclusive(spin.Z, spin.Z);
  p->AngularVelocity = {x, y, z};
  p->OriginIndex = static_cast<std::uint8_t>(originIndex);
  DescendOwnership(frame, projectile, weapon, shooterPlayer);
  TargetReference reference{};
  // Copied from the shooter as it stands, so it can name a target that ShootProjectile dropped for
  // aiming.
  if (frame.TryGet<TargetReference>(shooter, reference)) frame.Set<TargetReference>(projectile, reference);
  frame.Set<Transform3D>(projectile, Transform3D{aim.MuzzlePosition, FPQuaternion::LookRotation(direction)});
  std::int32_t team = 0;
  if (TryGetTeamId(frame, shooter, team)) frame.Set<Team>(projectile, Team{team});
  return projectile;
}

FPVector3 WeaponHelper::CalculateShootDirection(Frame& frame, EntityRef shooter, FPVector3 aimVector,
                                                FP verticalInaccuracy, FP horizontalInaccuracy,
                                                RNGSession& rng) {
  // Each limit is a half-angle: an inaccuracy of 2 draws from -2 to 2. Swapping the two draws
  // would give different shots for the same generator state.
  const FP v = rng.NextInclusive(-verticalInaccuracy, verticalInaccuracy);
  const FP h = rng.NextInclusive(-horizontalInaccuracy, horizontalInaccuracy);
  const FPVector3 right = GetComponentOrDefault<Transform3D>(frame, shooter).Right();
  // The rightmost rotation acts first, so the vector is turned about world up and then tilted
  // about the shooter's right axis.
  return (FPQuaternion::AngleAxis(v, right) * FPQuaternion::AngleAxis(h, FPVector3::Up)) * aimVector;
}

// Pushes against the body's facing, not against the shot's direction. A position away from the
// centre of mass also makes the body turn.
void WeaponHelper::ApplyRecoil(const Transform3D& shooterTransform, Physics::PhysicsBody3D& shooterBody,
                               FP recoilForce, FPVector3 position) {
  shooterBody.AddLinearImpulseAtPosition(-shooterTransform.Forward() * recoilForce, position,
                                         shooterTransform);
}

}  // namespace ZibbleRaiders::Simulation
