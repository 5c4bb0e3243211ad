/*
 * Gives entities inside a zone a speed percentage and slows their bodies by the zone's drag. The
 * percentage must be added again every update, since SpeedMultiplierSystem starts a new sum each
 * time.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedZoneSystem.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>

namespace ZibbleRaiders::Simulation {

void SpeedZoneSystem::Update(Frame& frame, EntityRef /*entity*/, Zone* zone, SpeedZone* component) {
  if (component->SpeedPercent == FP::Zero) return;
  FrameHashSet<EntityRef> inside;
  if (!frame.TryResolveHashSet(zone->EntitiesInZone, inside)) return;
  // Once per frame, whatever the frame's length.
  const FP keep = FPMath::Clamp01(FP::One - component->Drag);
  const FP percent = component->SpeedPercent;
  for (std::int32_t i = 0; i < inside.Count(); ++i) {
    const EntityRef target = inside.At(i);
    SpeedMultiplierSystem::AddSpeedMultiplier(frame, target, percent);
    if (auto* body = frame.Find<Simkit::Physics::PhysicsBody3D>(target)) {
      // A Drag of 0.1 keeps 0.9 of the horizontal speed; Y is left alone, so falling is not
      // slowed.
      body->Velocity.X = body->Velocity.X * keep;
      body->Velocity.Z = body->Velocity.Z * keep;
    }
  }
}

}  // namespace ZibbleRaiders::Simulation
