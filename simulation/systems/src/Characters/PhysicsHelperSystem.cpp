/*
 * Scales the inertia of an entity's physics body once, when InertiaMultiplier is added; without a
 * body nothing happens.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/PhysicsHelperSystem.h>

#include <physics/Physics3D.h>

namespace ZibbleRaiders::Simulation {

void PhysicsHelperSystem::OnAdded(Frame& frame, EntityRef entity, InertiaMultiplier* component) {
  if (auto* body = frame.Find<Simkit::Physics::PhysicsBody3D>(entity))
    body->ScaleInertia(component->Multiplier);
}

}  // namespace ZibbleRaiders::Simulation
