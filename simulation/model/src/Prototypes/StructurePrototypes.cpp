#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_STRUCTURE_PROTOTYPES(X) \
  X(CharacterSpawnpoint)           \
  X(ColliderEnabler)               \
  X(CustomView)                    \
  X(DestroyTimer)                  \
  X(Enabled)                       \
  X(EnabledExclusiveTag)           \
  X(EnablerController)             \
  X(OnActivate)                    \
  X(OnDeath)                       \
  X(OutOfBounds)                   \
  X(Parent)                        \
  X(SpawnInterval)                 \
  X(SpawnWithCondition)            \
  X(Spawnpoint)                    \
  X(StaticColliderReference)       \
  X(Tag)

ZR_STRUCTURE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterStructurePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_STRUCTURE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
