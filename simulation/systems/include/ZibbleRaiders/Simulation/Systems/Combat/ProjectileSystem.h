#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Flies projectiles, finds their hits and bounces, and ends them.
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
};

}  // namespace ZibbleRaiders::Simulation
