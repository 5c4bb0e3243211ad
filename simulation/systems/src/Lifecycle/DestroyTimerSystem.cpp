/*
 * Counts down each DestroyTimer and ends the entity at zero, either by destroying it or by dealing
 * damage through the health system.
 */
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/DestroyTimerSystem.h>

#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>

namespace ZibbleRaiders::Simulation {

void DestroyTimerSystem::Update(Frame& frame) {
  for (auto [entity, timer] : frame.Filter<DestroyTimer>()) {
    timer->Timer -= frame.DeltaTime();
    // A timer that starts at zero or below fires on its first update.
    if (timer->Timer <= FP::Zero) DestroyEntity(frame, entity, timer->DestroyType);
  }
}

void DestroyTimerSystem::DestroyEntity(Frame& frame, EntityRef entity, EntityDestroyType type) {
  if (type == EntityDestroyType::Kill) {
    DamageInfo info{};
    info.Amount = 1000000;
    info.TargetEntity = entity;
    HealthSystem::DealDamageRaw(frame, info);
    return;
  }
  frame.Destroy(entity);
}

}  // namespace ZibbleRaiders::Simulation
