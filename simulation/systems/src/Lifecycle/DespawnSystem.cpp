/*
 * Destroys entities that stay out of range of their origin for a set delay. Returning to range, or
 * being a vehicle that is not completely empty, restarts the count.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DespawnSystem.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>

namespace ZibbleRaiders::Simulation {

// Verified time only: a prediction never takes an entity away.
void DespawnSystem::Update(Frame& frame) {
  if (!frame.IsVerified()) return;
  for (auto [entity, transform, despawner] : frame.Filter<Transform3D, Despawner>()) {
    // An origin without a transform, such as a destroyed one, counts as out of range.
    const Transform3D* origin = frame.Find<Transform3D>(despawner->Origin);
    if (origin != nullptr && despawner->IsInRange(transform->Position, origin->Position)) {
      despawner->ResetTimer();
      continue;
    }
    EntityRef root{};
    if (frame.Has<Vehicle>(entity) && !Vehicle::IsCompletelyEmpty(frame, entity, root)) {
      despawner->ResetTimer();
    } else if (despawner->DespawnTimer < despawner->DespawnDelay) {
      // The delay is tested before time is added, so the entity goes on the update after the timer
      // reaches it.
      despawner->DespawnTimer += frame.DeltaTime();
    } else {
      frame.Destroy(entity);
    }
  }
}

}  // namespace ZibbleRaiders::Simulation
