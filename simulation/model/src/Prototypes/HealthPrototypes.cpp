/*
 * Generates Materialize for the health, damage, repair and status components and registers their
 * JSON readers, both from one X-macro list so that the two cannot drift apart. Reading a prototype
 * also runs its Validate.
 */
#include <ZibbleRaiders/Simulation/Prototypes/HealthPrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_HEALTH_PROTOTYPES(X) \
  X(ApplyStatusEffect)          \
  X(Buildable)                  \
  X(DamageAssetReference)       \
  X(DamageReduction)            \
  X(DamageTarget)               \
  X(Drone)                      \
  X(Health)                     \
  X(RepairTarget)               \
  X(RevitalizeTarget)           \
  X(ReviveTarget)               \
  X(StatusEffect)               \
  X(Temperature)

ZR_HEALTH_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterHealthPrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_HEALTH_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
