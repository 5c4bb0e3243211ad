/*
 * Lists the projectile component types in one table and exposes it as a span.
 */
#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>

#include "Components/ComponentTypes.h"

namespace ZibbleRaiders::Simulation {

std::span<const ComponentType> ProjectileComponentTypes() {
  // Static storage keeps the array alive behind the returned span.
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(BulletPenetration),
      ZR_COMPONENT_TYPE(Explosion),
      ZR_COMPONENT_TYPE(Projectile),
      ZR_COMPONENT_TYPE(ProjectileHoming),
      ZR_COMPONENT_TYPE(ProjectileOriginOffset),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
