/*
 * Appends shots to a fixed-size array and lists the weapon component types in a table returned as
 * a span.
 */
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>

#include "Components/ComponentTypes.h"

namespace ZibbleRaiders::Simulation {

// ---- ShootArrayData ----

void ShootArrayData::Add(std::int32_t originPointIndex, const FPVector3& origin, const FPVector3& direction) {
  // Checked before the slot is used: a full array, or a negative count, would make the write below
  // land outside Shots. The throw leaves the count and the stored shots unchanged.
  if (ShotCount < 0 || ShotCount >= Capacity)
    throw Simkit::InvalidOperationError("Arithmetic operation resulted in an overflow.");
  // The old count is the free slot and the increment claims it, so the first shot goes to index 0.
  Simulation::ShootData& shot = Shots[ShotCount++];
  shot.OriginPointIndex = originPointIndex;
  shot.OriginPointLocal = origin;
  shot.ShotDirection = direction;
}

std::span<const ComponentType> WeaponComponentTypes() {
  // Static, since the caller receives only a view of it.
  static const ComponentType types[] = {
      ZR_COMPONENT_TYPE(Weapon),
      ZR_COMPONENT_TYPE(WeaponActivateOnHold),
      ZR_COMPONENT_TYPE(WeaponActivateOnPress),
      ZR_COMPONENT_TYPE(WeaponActivateOnRelease),
      ZR_COMPONENT_TYPE(WeaponActivatePeriodic),
      ZR_COMPONENT_TYPE(WeaponCooldown),
      ZR_COMPONENT_TYPE(WeaponFirerate),
      ZR_COMPONENT_TYPE(WeaponOverheat),
      ZR_COMPONENT_TYPE(WeaponPostActivate),
      ZR_COMPONENT_TYPE(WeaponPostActivateChild),
      ZR_COMPONENT_TYPE(WeaponReload),
      ZR_COMPONENT_TYPE(WeaponShootProjectile),
      ZR_COMPONENT_TYPE(WeaponSpawnEntity),
  };
  return types;
}

}  // namespace ZibbleRaiders::Simulation
