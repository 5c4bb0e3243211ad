#pragma once
// Components of projectiles and explosions.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

struct Projectile {
  std::uint8_t OriginIndex = 0;
  std::uint8_t Padding0[3] = {};
  std::int32_t CreationFrame = 0;
  std::int32_t LastBounceFrame = 0;
  std::int32_t Padding = 0;
  FPVector3 AngularVelocity{};
  FPVector3 Velocity{};
};

struct ProjectileHoming {
  FP HomingSpeed{};
  FP PredictionFactor{};
};

struct ProjectileOriginOffset {
  FP AimSpaceOffsetY{};
};

struct BulletPenetration {
  std::int32_t PenetrationCount = 0;
  HashSetHandle<EntityRef> HitTargets{};
};

struct Explosion {
  std::int32_t FrameCount = 0;
  std::int32_t Padding = 0;
  ComponentPrototypeRef Prototype{};
};

struct ProjectileCollision {
  Simulation::CollisionType CollisionType{};
  std::int32_t StaticColliderIndex = 0;
  EntityRef Entity{};
  FPVector3 NormalVector{};
  FPVector3 Position{};
  FPVector3 TrajectoryPosition{};
};

struct SpawnEntityParams {
  Bool32 InheritVelocity{};
  FPVector3 OffsetMax{};
  FPVector3 OffsetMin{};
  FPVector3 VelocityMax{};
  FPVector3 VelocityMin{};
};

}  // namespace ZibbleRaiders::Simulation
