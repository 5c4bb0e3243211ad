/*
 * Gathers the map-related component types into one table and hands it out as a read-only span.
 */
#include <ZibbleRaiders/Simulation/Components/MapComponents.h>

#include "Components/ComponentTypes.h"

namespace ZibbleRaiders::Simulation {

std::span<const ComponentType> MapComponentTypes() {
  // Static because the returned span only points at the array; a local array would be gone once
  // the function returned.
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(DamageZone),
      ZR_COMPONENT_TYPE(ForceField),
      ZR_COMPONENT_TYPE(ImpassableCheck),
      ZR_COMPONENT_TYPE(InvulnerabilityZone),
      ZR_COMPONENT_TYPE(JumpPad),
      ZR_COMPONENT_TYPE(MapEntityGroup),
      ZR_COMPONENT_TYPE(MapEvent),
      ZR_COMPONENT_TYPE(MapItem),
      ZR_COMPONENT_TYPE(MovementSwitch),
      ZR_COMPONENT_TYPE(SpeedZone),
      ZR_COMPONENT_TYPE(Zone),
      ZR_COMPONENT_TYPE(ZoneMap),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
