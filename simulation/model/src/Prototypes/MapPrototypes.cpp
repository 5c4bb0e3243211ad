#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_MAP_PROTOTYPES(X) \
  X(DamageZone)              \
  X(ForceField)              \
  X(ImpassableCheck)         \
  X(InvulnerabilityZone)     \
  X(JumpPad)                 \
  X(MapEntityGroup)          \
  X(MapEvent)                \
  X(MapItem)                 \
  X(MovementSwitch)          \
  X(SpeedZone)               \
  X(Zone)                    \
  X(ZoneMap)

ZR_MAP_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterMapPrototypes(Simkit::Json::AssetLoader& loader) { ZR_MAP_PROTOTYPES(ZR_REGISTER_PROTOTYPE) }

}  // namespace ZibbleRaiders::Simulation
