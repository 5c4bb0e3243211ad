/*
 * Defines and registers the weapon prototypes by expanding one list twice. Firing modes, cooldown,
 * overheat, reload and the shooting or spawning step are separate prototypes, so a weapon entity
 * is put together from the ones it needs.
 */
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_WEAPON_PROTOTYPES(X) \
  X(Weapon)                     \
  X(WeaponActivateOnHold)       \
  X(WeaponActivateOnPress)      \
  X(WeaponActivateOnRelease)    \
  X(WeaponActivatePeriodic)     \
  X(WeaponCooldown)             \
  X(WeaponFirerate)             \
  X(WeaponOverheat)             \
  X(WeaponPostActivate)         \
  X(WeaponPostActivateChild)    \
  X(WeaponReload)               \
  X(WeaponShootProjectile)      \
  X(WeaponSpawnEntity)

ZR_WEAPON_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterWeaponPrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_WEAPON_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
