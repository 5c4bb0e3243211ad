#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileSystem.h>

namespace ZibbleRaiders::Simulation {

void ProjectileSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, Projectile* /*component*/) {}

void ProjectileSystem::ResetMap(Frame& /*frame*/) {}

void ProjectileSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, BulletPenetration* component) {
  if (component->HitTargets.IsValid()) frame.FreeHashSet(component->HitTargets);
}

void ProjectileSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Projectile* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
