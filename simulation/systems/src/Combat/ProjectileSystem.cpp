/*
 * Moves projectiles and settles what happens when they meet something. Each update first handles
 * expiry, then looks for the nearest collision between the current and the next position, and
 * either moves on or passes the collision to the impact code. An impact pushes and damages what
 * was hit, after which the projectile penetrates, bounces or ends, perhaps leaving an explosion or
 * a deployable. Gravity and rotation come last. The creation frame, stamped when the component is
 * added, drives both the lifetime and the special check on the first update.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileSystem.h>

#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

namespace {

// Compared with squared speeds, so the limit is a speed of about 0.32.
const FP kMinSpeedSq = FP::FromRaw(6554);  // 0.1
// Squared as well: a speed of about 7.1.
const FP kBounceEventSpeedSq = FP::FromInt(50);
const FP kSurfaceGap = FP::FromRaw(655);  // 0.01

std::uint64_t AssetId(Frame& frame, EntityRef entity) {
  return GetComponentOrDefault<DamageAssetReference>(frame, entity).Id;
}

// Not the projectile, its weapon or the weapon's holder, nothing it flies through, nothing it
// already passed.
bool ValidateHit(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype, EntityRef hit) {
  const EntityRef owner = GetOwningEntity(frame, projectile);
  if (hit == projectile || hit == owner || hit == GetOwningEntity(frame, owner)) return false;
  if (WeaponHelper::ShouldFlyThrough(frame, hit, GetTeamId(frame, projectile),
                                     prototype.FlyThroughCharacterStates, prototype.HitTargets))
    return false;
  // ApplyPenetration stores the entity that carries the health, not the collider that was hit, so
  // the hit must be resolved in the same way before the look-up. Otherwise another collider of the
  // same victim would be hit again.
  BulletPenetration penetration{};
  FrameHashSet<EntityRef> passed;
  return !(frame.TryGet<BulletPenetration>(projectile, penetration) &&
           frame.TryResolveHashSet(penetration.HitTargets, passed) &&
           passed.Contains(FindEntityWithHealthOrBuildable(frame, hit)));
}

// Keeps the nearest of the hits offered, measured from From. On equal distance the earlier offer
// stays, so the order in which the queries are offered matters. Squared distances are enough for
// comparing.
struct BestHit {
  FPVector3 From{};
  bool Found = false;
  FP DistanceSq{};
  Physics::Hit3D Hit{};
  void Offer(const Physics::Hit3D& h) {
    const FP d = (h.Point - From).SqrMagnitude();
    if (Found && d >= DistanceSq) return;
    Found = true;
    DistanceSq = d;
    Hit = h;
  }
};

// Spawns the explosion with the projectile's player, team and damage asset. The projectile itself
// is left alone; ending it is up to the caller.
void Explode(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype) {
  if (!prototype.ExplosionPrototype.IsValid()) return;
  const EntityRef explosion = EntityEventSystem::SpawnEntity(
      frame, prototype.ExplosionPrototype, projectile, GetOwningPlayer(frame, projectile), EntityRef::None,
      GetTeamId(frame, projectile), std::nullopt, FPVector3::Zero, FPVector3::Zero,
      AssetId(frame, projectile), std::nullopt, std::nullopt);
  // Drawn before the transform is looked up, so the frame's random generator advances by the same
  // amount with or without one.
  const std::int32_t yaw = frame.RNG().Next(0, 360);
  Transform3D* transform = nullptr;
  if (frame.TryGetPointer<Transform3D>(explosion, transform))
    transform->Rotation = FPQuaternion::Euler(FP::Zero, FP::FromInt(yaw), FP::Zero);
}

// Searches downwards from the projectile's current position, so an impact must move it to the hit
// first. Without ground within GroundCheckDistance nothing is created.
void Deploy(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype) {
  if (!prototype.DeployablePrototype.IsValid()) return;
  thread_local std::vector<Physics::Hit3D> hits;
  const FPVector3 position = frame.Get<Transform3D>(projectile).Position;
  Physics::RaycastAll(frame, position, FPVector3::Down, prototype.GroundCheckDistance,
                      prototype.GroundLayerMask, QueryOptions::HitStatics | QueryOptions::HitDynamics, hits);
  if (hits.empty()) return;
  // Sorted by distance already; the nearest ground takes it.
  const EntityRef deployable = CreateWithSourcePrototype(frame, prototype.DeployablePrototype);
  // Starts from the deployable's own transform, so only the position changes and its rotation
  // stays.
  Transform3D pose = GetComponentOrDefault<Transform3D>(frame, deployable);
  pose.Position = hits.front().Point;
  frame.Set<Transform3D>(deployable, pose);
  // Ownership is handed down while the projectile still exists; both callers destroy it right
  // after.
  DescendOwnership(frame, deployable, projectile);
  if (frame.Has<Team>(deployable)) frame.Set<Team>(deployable, Team{GetTeamId(frame, projectile)});
}

void ApplyHitImpulse(Frame& frame, const Projectile& projectile, const ProjectilePrototype& prototype,
                     const ProjectileCollision& collision) {
  Physics::PhysicsBody3D* body = nullptr;
  EntityRef bodyEntity{};
  // The collider hit may belong to a child, so the push goes to the body found from it, with that
  // body's transform. Nothing happens without a body.
  if (!FindRootComponent(frame, collision.Entity, body, bodyEntity)) return;
  const FPVector3 impulse = FPVector3{FP::Zero, prototype.CollisionForceUp, FP::Zero} +
                            projectile.Velocity.Normalized() * prototype.CollisionForce;
  body->AddLinearImpulseAtPosition(impulse, collision.Position,
                                   GetComponentOrDefault<Transform3D>(frame, bodyEntity));
}

// Whether a damageable entity was found.
bool ApplyHitDamage(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype, EntityRef hit,
                    EntityRef& damaged) {
  // True means that something damageable was hit, even if the rounded damage is 0; penetration and
  // ExplodeOnHit depend on that.
  damaged = FindEntityWithHealthOrBuildable(frame, hit);
  if (!frame.Exists(damaged)) return false;
  std::int32_t damage = prototype.HitDamage;
  if (frame.Has<Character>(damaged))
    damage = SaturatingMath::RoundPercent(prototype.InfantryDamagePercent, prototype.HitDamage);
  else if (frame.Has<Vehicle>(damaged))
    damage = SaturatingMath::RoundPercent(prototype.VehicleDamagePercent, prototype.HitDamage);
  const EntityRef player = GetOwningPlayer(frame, projectile);
  if (damage > 0) {
    // Points back against the flight, towards where the hit came from, as the explosion's
    // direction points to its centre.
    const FPVector3 direction = -frame.Get<Projectile>(projectile).Velocity.Normalized();
    DamageInfo info = DamageInfo::Create(damaged, projectile, player, GetTeamId(frame, projectile), damage,
                                         prototype.DamageType, AssetId(frame, projectile), false, direction);
    frame.Signal(&ISignalDealDamage::DealDamage, info);
  }
  // Looked up after the damage signal, which may have destroyed the victim. With a value of 50, an
  // addition of 30 and a maximum of 60, the result is 60; a value already at or above the maximum
  // is not lowered, nor is its source player replaced.
  Temperature* temperature = nullptr;
  if (prototype.HitTemperatureAdd != FP::Zero && frame.TryGetPointer<Temperature>(damaged, temperature) &&
      temperature->Value < prototype.HitTemperatureMax) {
    temperature->Value =
        FPMath::Min(temperature->Value + prototype.HitTemperatureAdd, prototype.HitTemperatureMax);
    temperature->DamageSourcePlayer = player;
  }
  return true;
}

// Uses up one penetration and remembers the victim, so ValidateHit ignores it from then on. A
// count of 2 lets the projectile through two victims and stops it at the third.
bool ApplyPenetration(Frame& frame, EntityRef projectile, EntityRef damaged) {
  BulletPenetration* penetration = nullptr;
  if (!frame.TryGetPointer<BulletPenetration>(projectile, penetration) || penetration->PenetrationCount <= 0)
    return false;
  penetration->PenetrationCount -= 1;
  FrameHashSet<EntityRef> passed;
  if (frame.TryResolveHashSet(penetration->HitTargets, passed)) passed.Add(damaged);
  return true;
}

void CreateOnHit(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype,
                 const ProjectileCollision& collision) {
  if (!prototype.OnHitPrototype.IsValid()) return;
  // The extra turn swings the forward direction into the surface, against the normal, on top of
  // the rotation the projectile already has.
  FPQuaternion rotation = frame.Get<Transform3D>(projectile).Rotation;
  if (prototype.OnHitRotateToHitNormal)
    rotation =
        FPQuaternion::FromToRotation(rotation * FPVector3::Forward, -collision.NormalVector) * rotation;
  // The spawned entity's source is the projectile's owner, not the projectile, which may be
  // destroyed later in this same impact.
  EntityEventSystem::SpawnEntity(frame, prototype.OnHitPrototype, GetOwningEntity(frame, projectile),
                                 GetOwningPlayer(frame, projectile), collision.Entity,
                                 GetTeamId(frame, projectile), std::nullopt, FPVector3::Zero, FPVector3::Zero,
                                 AssetId(frame, projectile), collision.Position, rotation);
}

// Reflects the projectile and returns true if it flies on. False means it has come to rest, and
// ProjectileImpact then ends it.
bool Bounce(Frame& frame, EntityRef entity, const ProjectilePrototype& prototype,
            const ProjectileCollision& collision) {
  Projectile& projectile = *frame.GetPointer<Projectile>(entity);
  if (prototype.Bounciness == FP::Zero || projectile.Velocity.SqrMagnitude() < kMinSpeedSq) {
    projectile.Velocity = FPVector3::Zero;
    projectile.AngularVelocity = FPVector3::Zero;
    return false;
  }
  // Slower or repeated bounces are silent.
  if (projectile.Velocity.SqrMagnitude() > kBounceEventSpeedSq &&
      frame.Number() - projectile.LastBounceFrame > 4) {
    // Stamped only when the event is raised, so silent bounces do not extend the pause. After an
    // event in frame 100, the next can come in frame 105.
    projectile.LastBounceFrame = frame.Number();
    frame.Events().Raise<EventProjectileBounce>(entity, collision);
  }
  Transform3D& transform = *frame.GetPointer<Transform3D>(entity);
  // Set back a little along the incoming flight, so that the next cast does not start on the
  // surface. This needs the old velocity and must stay ahead of the reflection.
  transform.Position = collision.TrajectoryPosition - projectile.Velocity.Normalized() * kSurfaceGap;
  // With velocity (3, -4, 0), normal (0, 1, 0) and Bounciness 0.5, the dot product is -4 and the
  // normal part gains 1.5 * 4 = 6, giving (3, 2, 0). A BounceFriction of 0.5 then leaves (1.5, 1,
  // 0): it is the share of speed kept, not lost.
  const FPVector3 n = collision.NormalVector;
  projectile.Velocity =
      projectile.Velocity - n * ((FP::One + prototype.Bounciness) * FPVector3::Dot(projectile.Velocity, n));
  projectile.Velocity = projectile.Velocity * prototype.BounceFriction;
  if (prototype.RadiusForRotation != FP::Zero) {
    // The spin of a ball rolling without slipping, in degrees per second: a speed of 2 along the
    // surface and a radius of 0.5 give 2 * 360 / 3.14, about 229.
    const FPVector3 rolling = FPVector3::Cross(n, projectile.Velocity) * FP::FromInt(360) /
                              (FP::PiTimes2 * prototype.RadiusForRotation);
    // Here BounceFriction sets how far the spin moves to the rolling one: 0 keeps the old spin, 1
    // takes the new one in full.
    projectile.AngularVelocity =
        FPVector3::Lerp(projectile.AngularVelocity, rolling, prototype.BounceFriction);
  }
  return true;
}

}  // namespace

bool ProjectileSystem::ShouldFlyThrough(Frame& frame, EntityRef hitEntity, std::int32_t teamId,
                                        CharacterState flyThroughStates, TargetTypes hitTargets) {
  return WeaponHelper::ShouldFlyThrough(frame, hitEntity, teamId, flyThroughStates, hitTargets);
}

// Finds the nearest thing met on the way to next. The thin line can hit anything, including static
// colliders; the sphere of HitRadius is more generous but counts only for entities with an
// AimTarget. So a near miss still hits a target, while the same miss past a wall edge does not
// stop the projectile. All hits compete by distance from the current position.
ProjectileCollision ProjectileSystem::CheckProjectileCollision(Frame& frame, EntityRef projectile,
                                                               FPVector3 next,
                                                               const ProjectilePrototype& prototype) {
  thread_local std::vector<Physics::Hit3D> hits;
  const FPVector3 p = frame.Get<Transform3D>(projectile).Position;
  // The sphere runs below the flight line by the configured aim offset, while the line itself
  // starts at the projectile.
  const FPVector3 q = p - FPVector3{FP::Zero, GetSimulationConfig(frame).AimTargetYOffset, FP::Zero};
  const QueryOptions bodies = QueryOptions::HitKinematics | QueryOptions::HitDynamics;
  BestHit best{p};
  auto offerTarget = [&](const Physics::Hit3D& h) {
    if (frame.Has<AimTarget>(h.Entity) && ValidateHit(frame, projectile, prototype, h.Entity)) best.Offer(h);
  };

  bool overlapped = false;
  // Created inside a target: the line and the sweep would start inside it and miss.
  if (frame.Number() == frame.Get<Projectile>(projectile).CreationFrame + 1) {
    // OnAdded stamps the creation frame, so this holds only in the frame right after it.
    Physics::OverlapShape(frame, q, FPQuaternion::Identity, Shape3D::CreateSphere(prototype.HitRadius),
                          prototype.HitLayerMask, bodies, hits);
    for (const Physics::Hit3D& h : hits) offerTarget(h);
    // Noted before the line hits are offered, because only an overlap with a target makes the
    // sweep needless.
    overlapped = best.Found;
  }
  // The line and the sweep cover the same stretch: one walk over the entity colliders serves both.
  thread_local std::vector<Physics::Hit3D> swept;
  if (overlapped) {
    Physics::LinecastAll(frame, p, next, prototype.HitLayerMask, QueryOptions::HitAll, hits);
    // The vector keeps its content between calls; without the clear, hits of an earlier projectile
    // would be offered below.
    swept.clear();
  } else {
    Physics::LineAndSphereCastAll(frame, p, next, QueryOptions::HitAll, q, prototype.HitRadius, bodies,
                                  prototype.HitLayerMask, hits, swept);
  }
  for (const Physics::Hit3D& h : hits)
    if (h.IsStatic || ValidateHit(frame, projectile, prototype, h.Entity)) best.Offer(h);
  for (const Physics::Hit3D& h : swept) offerTarget(h);

  // Returned untouched when nothing was found; Update reads the type None as a free path.
  ProjectileCollision collision{};
  if (!best.Found) return collision;
  const Physics::Hit3D& h = best.Hit;
  collision.CollisionType = h.IsStatic ? CollisionType::Static : CollisionType::Dynamic;
  collision.StaticColliderIndex = h.IsStatic ? h.StaticColliderIndex : 0;
  collision.Entity = h.IsStatic ? EntityRef::None : h.Entity;
  collision.NormalVector = h.Normal;
  // The point on the surface that was touched. A sphere hit can lie beside the flight line, so the
  // place where the projectile itself stops is worked out separately below.
  collision.Position = h.Point;
  // With the stretch running from 0 to 10 and a cast fraction of 0.4, the projectile stops at 4.
  collision.TrajectoryPosition = p + (next - p) * FPMath::Clamp01(h.CastDistanceNormalized);
  return collision;
}

// Returns true only after a bounce, which has already placed the projectile and raised its own
// event when due. False covers both flying through a victim and ending here; Update then raises
// the hit event.
bool ProjectileSystem::ProjectileImpact(Frame& frame, EntityRef entity, const ProjectilePrototype& prototype,
                                        const ProjectileCollision& collision) {
  bool damaged = false;
  if (collision.CollisionType == CollisionType::Dynamic) {
    // Uses the velocity before a bounce changes it, so the push follows the incoming flight.
    ApplyHitImpulse(frame, frame.Get<Projectile>(entity), prototype, collision);
    if (prototype.ForceRagdoll && frame.Has<Character>(collision.Entity))
      frame.Signal(&ISignalForceCharacterState::ForceCharacterState, collision.Entity,
                   CharacterState::Ragdoll);
    EntityRef victim{};
    damaged = ApplyHitDamage(frame, entity, prototype, collision.Entity, victim);
    if (damaged && ApplyPenetration(frame, entity, victim)) {
      // Through it: the projectile flies on from the hit.
      frame.GetPointer<Transform3D>(entity)->Position = collision.TrajectoryPosition;
      // A projectile that penetrates can thus leave an explosion at each victim it passes,
      // whatever ExplodeOnHit says.
      Explode(frame, entity, prototype);
      return false;
    }
  }
  // Runs for bounces too, and before Bounce moves the projectile; a penetrating hit has returned
  // by now and creates nothing.
  CreateOnHit(frame, entity, prototype, collision);
  // Needs a damageable victim: with ExplodeOnHit set, a projectile still bounces off a plain wall.
  const bool explodesHere = prototype.ExplodeOnHit && prototype.ExplosionPrototype.IsValid() && damaged;
  // Bounce changes the velocity even when it returns false, so it is called only once an explosion
  // on the spot is ruled out.
  if (!explodesHere && Bounce(frame, entity, prototype, collision)) return true;
  // Moved to the hit before Explode and Deploy, since Deploy searches for ground from this
  // position.
  frame.GetPointer<Transform3D>(entity)->Position = collision.TrajectoryPosition;
  Explode(frame, entity, prototype);
  Deploy(frame, entity, prototype);
  // Last, because the calls above read the projectile's owner, team and position.
  frame.Destroy(entity);
  return false;
}

// Skips an entity without a transform or prototype entirely; it does not age out here either.
void ProjectileSystem::Update(Frame& frame, EntityRef entity, Projectile* component) {
  const ProjectilePrototype* prototype = nullptr;
  if (!frame.Has<Transform3D>(entity) || !TryGetComponentPrototype(frame, entity, prototype)) return;
  const FP dt = frame.DeltaTime();
  // Age comes from the frame numbers, not a timer: with a step of 1/64 second and a TimeToLive of
  // 0.5, a projectile created in frame 100 expires in frame 132, before it moves again.
  if (dt * (frame.Number() - component->CreationFrame) >= prototype->TimeToLive) {
    if (prototype->ExplodeOnExpire) Explode(frame, entity, *prototype);
    // Deploys on expiry regardless of ExplodeOnExpire, provided there is ground in reach.
    Deploy(frame, entity, *prototype);
    frame.Destroy(entity);
    return;
  }
  const FPVector3 next = frame.Get<Transform3D>(entity).Position + component->Velocity * dt;
  // The check only reports; position, damage and events are left to the two branches below.
  const ProjectileCollision collision = CheckProjectileCollision(frame, entity, next, *prototype);
  if (collision.CollisionType == CollisionType::None) {
    frame.GetPointer<Transform3D>(entity)->Position = next;
  } else if (!ProjectileImpact(frame, entity, *prototype, collision)) {
    frame.Events().Raise<EventProjectileHit>(entity, collision);
  }
  // Fetched again, since the impact sends signals and spawns entities, which may move the
  // component records. The velocity may also have changed in a bounce.
  Projectile& projectile = *frame.GetPointer<Projectile>(entity);
  // Gravity acts after the move, also after a hit.
  projectile.Velocity =
      projectile.Velocity + WeaponHelper::Gravity(frame) * prototype->GravityMultiplier * dt;
  Transform3D& transform = *frame.GetPointer<Transform3D>(entity);
  // The spin of this step is applied on the left, so it turns about the world axes.
  transform.Rotation = FPQuaternion::Euler(projectile.AngularVelocity * dt) * transform.Rotation;
  // Replaces the spin just applied. Near standstill the velocity gives no dependable direction, so
  // the last rotation stays.
  if (prototype->RotateToVelocity && projectile.Velocity.SqrMagnitude() > kMinSpeedSq)
    transform.Rotation = FPQuaternion::LookRotation(projectile.Velocity);
}

// Clears the projectiles without calling Explode or Deploy, so nothing new is left on the map.
void ProjectileSystem::ResetMap(Frame& frame) {
  for (auto [entity, projectile] : frame.Filter<Projectile>()) {
    (void)projectile;
    frame.Destroy(entity);
  }
}

// The set of passed victims lives in frame memory and must be given back with the component that
// holds its handle.
void ProjectileSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, BulletPenetration* component) {
  if (component->HitTargets.IsValid()) frame.FreeHashSet(component->HitTargets);
}

// Both the lifetime and the overlap check on the first update count from this frame, so a value
// set by the creator is overwritten.
void ProjectileSystem::OnAdded(Frame& frame, EntityRef /*entity*/, Projectile* component) {
  component->CreationFrame = frame.Number();
}

}  // namespace ZibbleRaiders::Simulation
