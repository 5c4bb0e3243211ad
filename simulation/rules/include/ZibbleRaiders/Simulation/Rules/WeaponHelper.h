#pragma once
// The aim and shot helpers that the simulation, the bots and the client share: lines of sight,
// muzzle points, aim vectors with ballistic compensation and velocity prediction, the trajectory
// preview, and turning one shot into projectiles.

#include <optional>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>

namespace ZibbleRaiders::Simulation {

class WeaponShootProjectilePrototype;

struct AimVectorData {
  FP TimeToHit{};
  FPVector3 MuzzlePosition{};
  FPVector3 ProjectileVelocity{};
};

// The flight a shot would take, for the client's trajectory line; owned by the caller and reused.
class ProjectileTrajectory {
 public:
  ProjectileTrajectory() { m_positions.reserve(2); }

  std::optional<Simkit::Physics::Hit3D> Hit;
  FP HitTime{};

  void Clear() {
    m_positions.clear();
    Hit.reset();
    HitTime = FP::Zero;
  }
  void Add(FPVector3 position) { m_positions.push_back(position); }
  std::int32_t PositionCount() const { return static_cast<std::int32_t>(m_positions.size()); }
  const std::vector<FPVector3>& Positions() const { return m_positions; }
  FPVector3 StartPosition() const { return m_positions.front(); }
  FPVector3 EndPosition() const { return m_positions.back(); }

 private:
  std::vector<FPVector3> m_positions;
};

struct WeaponHelper {
  // A static collider anywhere on the line blocks; of the bodies, the first one the shot would
  // not fly through (the origin and the target aside) blocks. hit is the blocking hit.
  static bool LineOfSightBlocked(Frame& frame, FPVector3 lineStart, FPVector3 lineEnd, EntityRef originEntity,
                                 EntityRef targetEntity, CharacterState flyThroughStates,
                                 TargetTypes hitTargets, LayerMask layerMask, Simkit::Physics::Hit3D& hit);
  // From the shooter's centre to the target's aim position.
  static bool LineOfSightBlocked(Frame& frame, const AimParams& aimParams, const AimTargetData& target,
                                 Simkit::Physics::Hit3D& hit);
  // A character in one of the fly-through states, or an entity of a team the shot may not hit.
  static bool ShouldFlyThrough(Frame& frame, EntityRef hitEntity, std::int32_t teamId,
                               CharacterState flyThroughStates, TargetTypes hitTargets);

  // The muzzle of origin point `index`, pulled back in front of a wall between it and the shooter.
  static FPVector3 TransformAimOrigin(Frame& frame, const AimParams& aimParams,
                                      const Transform3D& shooterTransform, std::int32_t index,
                                      const AimTargetData& target);
  // The launch velocity from the muzzle: at the target (aim-assisted, led when it moves) or
  // straight ahead to the aim range, raised to make up for the drop.
  static AimVectorData CalculateAimVector(Frame& frame, const AimParams& aimParams, FPVector3 muzzle,
                                          const AimTargetData& target);
  static void CalculateProjectileTrajectory(Frame& frame, EntityRef shooter,
                                            const ProjectilePrototype& projectile, const AimVectorData& aim,
                                            const AimTargetData& target, ProjectileTrajectory& trajectory,
                                            FP minError);

  // One shot of the weapon: its projectiles from every muzzle it fires from, the EntityShoot event
  // and the WeaponShoot signal. The last projectile made, or none for a weapon with no projectile.
  static EntityRef ShootProjectile(Frame& frame, EntityRef weapon, WeaponShootProjectile& shootProjectile);
  static EntityRef CreateProjectile(Frame& frame, EntityRef weapon, EntityRef shooter,
                                    EntityRef shooterPlayer, const AimVectorData& aim,
                                    std::int32_t originIndex,
                                    const WeaponShootProjectilePrototype& shootPrototype,
                                    AssetRef<EntityPrototype> projectilePrototype);
  // Spread: v degrees about the shooter's right axis and h about world up, both drawn from rng.
  static FPVector3 CalculateShootDirection(Frame& frame, EntityRef shooter, FPVector3 aimVector,
                                           FP verticalInaccuracy, FP horizontalInaccuracy, RNGSession& rng);
  static void ApplyRecoil(const Transform3D& shooterTransform, Simkit::Physics::PhysicsBody3D& shooterBody,
                          FP recoilForce, FPVector3 position);

  static FPVector3 Gravity(Frame& frame);
};

}  // namespace ZibbleRaiders::Simulation
