#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Deals an explosion's damage and forces.
class ExplosionSystem : public Simkit::SystemFiltered<Explosion> {
 public:
  ExplosionSystem() : Simkit::SystemFiltered<Explosion>("ExplosionSystem") {}
  void Update(Frame& frame, EntityRef entity, Explosion* component) override;
};

}  // namespace ZibbleRaiders::Simulation
