#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void MapItemSystem::Update(Frame& /*frame*/) {}

void MapItemSystem::ResetMap(Frame& /*frame*/) {}

void MapItemSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, MapItem* /*component*/) {}

void MapItemSystem::UpdateColliderEnabledState(Frame& frame, EntityRef entity) {
  MapItem item{};
  bool enabled = true;
  if (frame.TryGet<MapItem>(entity, item) && !item.InPhysicsBounds)
    enabled = false;
  else if (frame.Has<ColliderEnabler>(entity))
    enabled = IsEnabled(frame, entity);
  Simkit::Physics::PhysicsBody3D* body = nullptr;
  if (frame.TryGetPointer(entity, body) && body->IsEnabled() != enabled) body->SetEnabled(enabled);
  Simkit::Physics::PhysicsCollider3D* collider = nullptr;
  if (frame.TryGetPointer(entity, collider) && collider->IsEnabled() != enabled) collider->SetEnabled(enabled);
}

}  // namespace ZibbleRaiders::Simulation
