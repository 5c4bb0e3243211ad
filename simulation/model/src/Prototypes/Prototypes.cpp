/*
 * Registers the component prototypes group by group with the asset loader. A new group needs its
 * call here; the physics prototypes have their own registration function, which is not called from
 * here.
 */
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

void RegisterComponentPrototypes(Simkit::Json::AssetLoader& loader) {
  RegisterCharacterPrototypes(loader);
  RegisterGameModePrototypes(loader);
  RegisterHealthPrototypes(loader);
  RegisterKitPrototypes(loader);
  RegisterMapPrototypes(loader);
  RegisterProjectilePrototypes(loader);
  RegisterStructurePrototypes(loader);
  RegisterTargetingPrototypes(loader);
  RegisterVehiclePrototypes(loader);
  RegisterWeaponPrototypes(loader);
}

}  // namespace ZibbleRaiders::Simulation
