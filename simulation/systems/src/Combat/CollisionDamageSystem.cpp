/*
 * Sends an entity's stored damage to its target, if that still exists, and destroys the entity in
 * the same update either way.
 */
#include <ZibbleRaiders/Simulation/Systems/Combat/CollisionDamageSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

void CollisionDamageSystem::Update(Frame& frame, EntityRef entity, CollisionDamage* component) {
  DamageInfo info = component->DamageInfo;
  if (frame.Exists(info.TargetEntity)) frame.Signal(&ISignalDealDamage::DealDamage, info);
  frame.Destroy(entity);
}

}  // namespace ZibbleRaiders::Simulation
