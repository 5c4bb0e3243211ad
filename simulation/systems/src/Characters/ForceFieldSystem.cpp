/*
 * Pushes dynamic bodies inside a field's shape along the field's forward direction, up to a set
 * speed. Each update makes one overlap query, filters the hits by team and passes each body's
 * velocity to AdjustVelocity.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/ForceFieldSystem.h>

#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;

void ForceFieldSystem::Update(Frame& frame, EntityRef entity, Transform3D* transform, ForceField* component) {
  if (!IsEnabled(frame, entity) || component->Shape.Type == Simkit::Physics::Shape3DType::None) return;
  const auto& prototype = GetComponentPrototype<ForceFieldPrototype>(frame, component->Prototype);
  const Transform3D field = *transform;
  const Shape3D shape = component->Shape;
  const TeamFlags filter = component->TeamFilter;
  std::vector<Simkit::Physics::Hit3D> hits;
  Simkit::Physics::OverlapShape(frame, field.Position, field.Rotation, shape, prototype.Layers,
                                Simkit::Physics::QueryOptions::HitDynamics, hits);
  const FPVector3 direction = field.Forward();
  for (const auto& hit : hits) {
    if (!CheckTeamFilter(frame, filter, hit.IsStatic ? EntityRef::None : hit.Entity)) continue;
    if (PhysicsBody3D* body = frame.Find<PhysicsBody3D>(hit.Entity))
      AdjustVelocity(body->Velocity, direction, prototype.PushVelocity);
  }
}

// Motion against the direction is removed first, then at most 1 unit of speed is added per call.
// With pushVelocity 5, a body moving at 3 goes to 4, and one at 4.5 goes to 5. A body already
// faster than 5 is not slowed, because the clamp turns the negative difference into 0.
void ForceFieldSystem::AdjustVelocity(FPVector3& velocity, FPVector3 direction, FP pushVelocity) {
  FP along = FPVector3::Dot(velocity, direction);
  if (along < FP::Zero) {
    velocity = FPVector3::ProjectOnPlane(velocity, direction);
    along = FP::Zero;
  }
  velocity += direction * FPMath::Clamp01(pushVelocity - along);
}

}  // namespace ZibbleRaiders::Simulation
