/*
 * Defines and registers the targeting prototypes, both from the single list below. A prototype
 * missing from that list gets neither step, so the list is the one place to edit when adding one.
 */
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_TARGETING_PROTOTYPES(X) \
  X(AIAiming)                      \
  X(AIDangerZone)                  \
  X(AISafeZone)                    \
  X(AIWaypoints)                   \
  X(AimTarget)                     \
  X(Aiming)                        \
  X(SetTargetAsParent)             \
  X(SetTargetingFlags)             \
  X(TargetReference)

ZR_TARGETING_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterTargetingPrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_TARGETING_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
