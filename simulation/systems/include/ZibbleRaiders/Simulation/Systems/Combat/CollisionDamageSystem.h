/*
 * Visits the entities that hold a CollisionDamage component, one call for each; it subscribes to
 * no collision signal, so the hits have to be queued on the component beforehand.
 */
#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Deals the queued hits of vehicle collisions.
class CollisionDamageSystem : public Simkit::SystemFiltered<CollisionDamage> {
 public:
  CollisionDamageSystem() : Simkit::SystemFiltered<CollisionDamage>("CollisionDamageSystem") {}
  void Update(Frame& frame, EntityRef entity, CollisionDamage* component) override;
};

}  // namespace ZibbleRaiders::Simulation
