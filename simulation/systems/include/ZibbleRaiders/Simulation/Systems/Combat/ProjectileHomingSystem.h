/*
 * Runs once per frame for each entity with a ProjectileHoming, separately from ProjectileSystem,
 * which does the flying and the hit tests; no steering state is kept in the class.
 */
#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Steers homing projectiles towards their target.
class ProjectileHomingSystem : public Simkit::SystemFiltered<ProjectileHoming> {
 public:
  ProjectileHomingSystem() : Simkit::SystemFiltered<ProjectileHoming>("ProjectileHomingSystem") {}
  void Update(Frame& frame, EntityRef entity, ProjectileHoming* component) override;
};

}  // namespace ZibbleRaiders::Simulation
