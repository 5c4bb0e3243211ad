/*
 * Collects the component types for bots, aiming and targeting into one table and returns a span
 * over it.
 */
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>

#include "Components/ComponentTypes.h"

namespace ZibbleRaiders::Simulation {

std::span<const ComponentType> TargetingComponentTypes() {
  // Built on the first call and kept for the rest of the run, which the returned span relies on.
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(AIAiming),
      ZR_COMPONENT_TYPE(AIDangerZone),
      ZR_COMPONENT_TYPE(AISafeZone),
      ZR_COMPONENT_TYPE(AIWaypoints),
      ZR_COMPONENT_TYPE(AimTarget),
      ZR_COMPONENT_TYPE(Aiming),
      ZR_COMPONENT_TYPE(Bot),
      ZR_COMPONENT_TYPE(SetTargetAsParent),
      ZR_COMPONENT_TYPE(SetTargetingFlags),
      ZR_COMPONENT_TYPE(TargetReference),
      ZR_COMPONENT_TYPE(TargetedByBots),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
