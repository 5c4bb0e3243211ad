/*
 * Runs an explosion through a frame counter: it waits, detonates once, and is destroyed on a later
 * update. The detonation gathers the bodies overlapping a sphere, filters them by ownership, team
 * and state, and then deals damage and pushes bodies, both weakened by the same distance falloff.
 * Damage is counted once per victim, while the push is applied for each hit.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/ExplosionSystem.h>

#include <algorithm>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>
#include <ZibbleRaiders/Simulation/Utils/ExtensionMethods.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

// A negative FrameCount is a delay: from -2, two updates count up to 0, the third detonates and
// the fourth destroys the entity.
void ExplosionSystem::Update(Frame& frame, EntityRef entity, Explosion* explosion) {
  if (!frame.Has<Transform3D>(entity)) return;
  if (explosion->FrameCount == 0) {
    Detonate(frame, entity, *explosion);
    // Fetched again, because the signals sent while detonating may have moved the component.
    frame.GetPointer<Explosion>(entity)->FrameCount += 1;
  } else if (explosion->FrameCount < 0) {
    explosion->FrameCount += 1;
  } else {
    frame.Destroy(entity);
  }
}

FP ExplosionSystem::Falloff(FP falloffStart, FP radius, FP distance) {
  if (radius <= FP::Zero) return FP::Zero;
  return FP::One - FPMath::InverseLerp(falloffStart, FP::One, distance / radius);
}

void ExplosionSystem::Detonate(Frame& frame, EntityRef entity, const Explosion& explosion) {
  const auto& prototype = GetComponentPrototype<ExplosionPrototype>(frame, explosion.Prototype);
  const EntityRef owner = GetOwningEntity(frame, entity);
  const EntityRef ownerPlayer = GetOwningPlayer(frame, entity);
  const std::int32_t team = GetTeamId(frame, entity);
  DamageAssetReference asset{};
  frame.TryGet<DamageAssetReference>(entity, asset);
  const FPVector3 centre = frame.Get<Transform3D>(entity).Position;

  thread_local std::vector<Physics::Hit3D> hits;
  thread_local std::vector<EntityRef> damaged;
  // The vector outlives the call; without this, victims of an earlier explosion would be skipped.
  damaged.clear();
  Physics::OverlapShape(
      frame, centre, FPQuaternion::Identity, Shape3D::CreateSphere(prototype.Radius), prototype.HitLayerMask,
      QueryOptions::HitKinematics | QueryOptions::HitDynamics | QueryOptions::ComputeDetailedInfo, hits);

  EntityRef selfStorage[2];
  UnsafeList<EntityRef> self(selfStorage, 2);
  PlayerSystem::GetSelfEntities(frame, ownerPlayer, self);
  const bool hitsSelf = (prototype.HitTargets & TargetTypes::Self) != TargetTypes::None;

  for (const Physics::Hit3D& hit : hits) {
    const EntityRef target = hit.Entity;
    // Checked for each hit, since the damage of an earlier one may have destroyed this entity.
    if (target == owner || !frame.Exists(target)) continue;
    // The Self flag alone decides about the player's own entities; the team rule is asked only for
    // the others.
    if (self.Contains(target)) {
      if (!hitsSelf) continue;
    } else if (!GameModeHelper::ValidateTargetTeam(team, GetTeamId(frame, target), prototype.HitTargets)) {
      continue;
    }
    if (IsInvulnerable(frame, target)) continue;

    // An overlap contact lies halfway between the two surfaces; the falloff is measured to the
    // target's own surface, as far beyond the contact as the sphere's deepest point lies short.
    const FPVector3 point = hit.Point + hit.Point - (centre - hit.Normal * prototype.Radius);
    // Along one axis with radius 10: a contact at 8 and the sphere's deepest point at 10 give 8 +
    // 8 - 10 = 6, the distance used here.
    const FP distance = (point - centre).Magnitude();
    const FP falloff = Falloff(prototype.FalloffStart, prototype.Radius, distance);

    FP factor = FP::One;
    Character character{};
    if (frame.TryGet<Character>(target, character)) {
      // Leaves the whole hit, so such a character gets no ragdoll, damage or push.
      if ((character.State & prototype.IgnoreCharacterStates) != CharacterState::None) continue;
      factor = prototype.InfantryDamagePercent / 100;
      frame.Signal(&ISignalForceCharacterState::ForceCharacterState, target, CharacterState::Ragdoll);
    } else if (frame.Has<Vehicle>(target)) {
      factor = prototype.VehicleDamagePercent / 100;
    }

    const std::int32_t damage =
        SaturatingMath::RoundMul(SaturatingMath::Multiply(factor, falloff), prototype.Damage);
    if (damage > 0) {
      const EntityRef victim = FindEntityWithHealthOrBuildable(frame, target);
      // Several hits can lead to the same victim; the first one sets its damage, and later ones
      // only push.
      if (frame.Exists(victim) && std::find(damaged.begin(), damaged.end(), victim) == damaged.end()) {
        damaged.push_back(victim);
        const FPVector3 toCentre = distance > FP::Zero ? (centre - point).Normalized() : FPVector3::Zero;
        DamageInfo info = DamageInfo::Create(victim, owner, ownerPlayer, team, damage, DamageType::Explosion,
                                             asset.Id, false, toCentre);
        frame.Signal(&ISignalDealDamage::DealDamage, info);
      }
    }

    Physics::PhysicsBody3D* body = nullptr;
    Transform3D transform{};
    if (frame.TryGetPointer<Physics::PhysicsBody3D>(target, body) && !body->IsKinematic() &&
        frame.TryGet<Transform3D>(target, transform)) {
      FPVector3 away = point - centre;
      // Flattened before normalising, so HorizontalForce acts in full whatever the height
      // difference, and VerticalForce alone sets the lift.
      away.Y = FP::Zero;
      away = away.Normalized();
      body->AddLinearImpulse(FPVector3{away.X * prototype.HorizontalForce, prototype.VerticalForce,
                                       away.Z * prototype.HorizontalForce} *
                             falloff);
      // The axis comes from the frame's own random generator, so adding or dropping a draw here
      // changes what later code gets from it.
      body->AddAngularImpulse(
          ExtensionMethods::OnUnitSphere(frame.RNG()) * (prototype.AngularForce * falloff), transform);
    }
  }
}

}  // namespace ZibbleRaiders::Simulation
