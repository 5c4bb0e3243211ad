/*
 * Holds the flight state of projectiles, the settings for homing, aim offset and penetration, and
 * the state of explosions. ProjectileCollision and SpawnEntityParams are plain value records, not
 * components, and have no field table.
 */
#pragma once
// Components of projectiles and explosions.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// OriginIndex takes one byte, so it ranges from 0 to 255; Padding0 fills the other three of its
// word.
#define ZR_FIELDS_Projectile(X)           \
  X(State, std::uint8_t, OriginIndex)     \
  X(Padding, PaddingBytes<3>, Padding0)   \
  X(State, std::int32_t, CreationFrame)   \
  X(State, std::int32_t, LastBounceFrame) \
  X(Padding, std::int32_t, Padding)       \
  X(State, FPVector3, AngularVelocity)    \
  X(State, FPVector3, Velocity)
struct Projectile {
  ZR_COMPONENT_FIELDS(Projectile);
};

#define ZR_FIELDS_ProjectileHoming(X) \
  X(Authored, FP, HomingSpeed)        \
  X(Authored, FP, PredictionFactor)
struct ProjectileHoming {
  ZR_COMPONENT_FIELDS(ProjectileHoming);
};

#define ZR_FIELDS_ProjectileOriginOffset(X) X(Authored, FP, AimSpaceOffsetY)
struct ProjectileOriginOffset {
  ZR_COMPONENT_FIELDS(ProjectileOriginOffset);
};

// HitTargets is a set, so the same entity counts once however often it is added.
#define ZR_FIELDS_BulletPenetration(X)        \
  X(Authored, std::int32_t, PenetrationCount) \
  X(State, HashSetHandle<EntityRef>, HitTargets)
struct BulletPenetration {
  ZR_COMPONENT_FIELDS(BulletPenetration);
};

#define ZR_FIELDS_Explosion(X)       \
  X(State, std::int32_t, FrameCount) \
  X(Padding, std::int32_t, Padding)  \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct Explosion {
  ZR_COMPONENT_FIELDS(Explosion);
};

// Look at CollisionType first: StaticColliderIndex defaults to 0, which by itself does not show
// whether a static collider was hit.
struct ProjectileCollision {
  Simulation::CollisionType CollisionType{};
  std::int32_t StaticColliderIndex = 0;
  EntityRef Entity{};
  FPVector3 NormalVector{};
  FPVector3 Position{};
  FPVector3 TrajectoryPosition{};
};

// Each Max stands before its Min, so initialise by name or mind the order.
struct SpawnEntityParams {
  Bool32 InheritVelocity{};
  FPVector3 OffsetMax{};
  FPVector3 OffsetMin{};
  FPVector3 VelocityMax{};
  FPVector3 VelocityMin{};
};

}  // namespace ZibbleRaiders::Simulation
