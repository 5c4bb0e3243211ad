#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class ProjectilePrototype;

// Flies projectiles with their own collision queries (none is a physics body), finds their hits
// and bounces, and ends them: damage, heat, impulse, on-hit spawns, explosions, deployables.
class ProjectileSystem : public Simkit::SystemFiltered<Projectile>,
                         public ISignalResetMap,
                         public Simkit::ISignalOnComponentRemoved<BulletPenetration>,
                         public Simkit::ISignalOnComponentAdded<Projectile> {
 public:
  ProjectileSystem() : Simkit::SystemFiltered<Projectile>("ProjectileSystem") {}
  void Update(Frame& frame, EntityRef entity, Projectile* component) override;
  void ResetMap(Frame& frame) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, BulletPenetration* component) override;
  void OnAdded(Frame& frame, EntityRef entity, Projectile* component) override;

  static bool ShouldFlyThrough(Frame& frame, EntityRef hitEntity, std::int32_t teamId,
                               CharacterState flyThroughStates, TargetTypes hitTargets);
  // The hit nearest to the projectile on its way to next, or a collision of type None.
  static ProjectileCollision CheckProjectileCollision(Frame& frame, EntityRef projectile, FPVector3 next,
                                                      const ProjectilePrototype& prototype);
  // True when the projectile bounced off.
  static bool ProjectileImpact(Frame& frame, EntityRef projectile, const ProjectilePrototype& prototype,
                               const ProjectileCollision& collision);
};

}  // namespace ZibbleRaiders::Simulation
