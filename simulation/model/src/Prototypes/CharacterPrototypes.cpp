/*
 * Generates Materialize for the listed character components and registers their JSON readers. Both
 * come from one X-macro list, so adding a component there gives it its copying code and its loader
 * entry together.
 */
#include <ZibbleRaiders/Simulation/Prototypes/CharacterPrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_CHARACTER_PROTOTYPES(X) \
  X(Character)                     \
  X(GrabTarget)                    \
  X(Hat)                           \
  X(InertiaMultiplier)             \
  X(KickTarget)                    \
  X(Loadout)                       \
  X(Outfit)                        \
  X(ShoulderPads)                  \
  X(SpawnProtection)               \
  X(SpeedMultiplier)

ZR_CHARACTER_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterCharacterPrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_CHARACTER_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
