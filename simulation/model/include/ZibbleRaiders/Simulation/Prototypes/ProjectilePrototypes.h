/*
 * Declares the authored form of the bullet penetration, explosion and projectile components. Each
 * ZR_SETTINGS list names, as type and name pairs, the values that stay in the prototype instead of
 * being copied into a component; systems read them back through the entity's source prototype
 * (PrototypeLookup.h). One macro line is enough for a component with no start-up code.
 * BulletPenetration is written out as a class because its component needs an allocation from the
 * frame when the entity is made.
 */
#pragma once
// The prototypes of the projectile components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

class BulletPenetrationPrototype final : public GameComponentPrototype<BulletPenetration> {
 public:
  ZR_PROTOTYPE_MEMBERS(BulletPenetration, ZR_NO_SETTINGS);
  ZR_PROTOTYPE_CHECKS;

  // The set of targets already hit is allocated with the entity.
  void Initialize(Frame& frame, BulletPenetration& c, const MaterializationContext& /*context*/) const {
    // Allocated per entity rather than authored: with one set between two entities, a target hit
    // by the first would count as already hit for the second.
    c.HitTargets = frame.AllocateHashSet<EntityRef>();
  }
};

// A new setting is one more X(type, name) entry. Every line but the last must end in a backslash,
// or the list stops there and the rest is parsed as ordinary code. A type with a bare comma, such
// as a two-argument template, would be split into extra macro arguments.
#define ZR_SETTINGS_Explosion(X)                       \
  X(std::uint32_t, HitLayerMask)                       \
  X(Simulation::TargetTypes, HitTargets)               \
  X(Simulation::CharacterState, IgnoreCharacterStates) \
  X(std::int32_t, Damage)                              \
  X(FP, InfantryDamagePercent)                         \
  X(FP, VehicleDamagePercent)                          \
  X(FP, Radius)                                        \
  X(FP, FalloffStart)                                  \
  X(FP, HorizontalForce)                               \
  X(FP, VerticalForce)                                 \
  X(FP, AngularForce)
// Only the component's name is passed, so the list above must be called ZR_SETTINGS_ plus that
// exact name.
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(Explosion);

// Types that share a name with a setting, such as DamageType, are qualified with Simulation::
// because inside the class the plain name means the member.
#define ZR_SETTINGS_Projectile(X)                          \
  X(Simulation::TargetTypes, HitTargets)                   \
  X(Simulation::CharacterState, FlyThroughCharacterStates) \
  X(std::int32_t, HitDamage)                               \
  X(FP, HitTemperatureAdd)                                 \
  X(FP, HitTemperatureMax)                                 \
  X(Simulation::DamageType, DamageType)                    \
  X(FP, InfantryDamagePercent)                             \
  X(FP, VehicleDamagePercent)                              \
  X(FP, CollisionForce)                                    \
  X(FP, CollisionForceUp)                                  \
  X(bool, ForceRagdoll)                                    \
  X(FP, Speed)                                             \
  X(FP, TimeToLive)                                        \
  X(FP, HitRadius)                                         \
  X(std::uint32_t, HitLayerMask)                           \
  X(FP, GravityMultiplier)                                 \
  X(FP, Bounciness)                                        \
  X(FP, BounceFriction)                                    \
  X(bool, RotateToVelocity)                                \
  X(FPVector3, RandomAngularVelocity)                      \
  X(FP, RadiusForRotation)                                 \
  X(AssetRef<Simkit::EntityPrototype>, ExplosionPrototype) \
  X(bool, ExplodeOnHit)                                    \
  X(bool, ExplodeOnExpire)                                 \
  X(AssetRef<Simkit::EntityPrototype>, OnHitPrototype)     \
  X(bool, OnHitRotateToHitNormal)                          \
  X(std::uint32_t, GroundLayerMask)                        \
  X(FP, GroundCheckDistance)                               \
  X(AssetRef<Simkit::EntityPrototype>, DeployablePrototype)
// ExplosionPrototype, OnHitPrototype and DeployablePrototype name other assets by id, and those
// may load after this one, so such references can be resolved only once every file is loaded.
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(Projectile);

ZR_PROTOTYPE_CHECKED(ProjectileHoming);

ZR_PROTOTYPE(ProjectileOriginOffset);

}  // namespace ZibbleRaiders::Simulation
