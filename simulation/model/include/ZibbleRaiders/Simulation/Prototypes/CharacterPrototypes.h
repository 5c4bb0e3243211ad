/*
 * Turns the field tables of the character components into final prototype classes, which hold the
 * authored values and copy them into the component on materializing.
 */
#pragma once
// The prototypes of the character components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

ZR_PROTOTYPE_CHECKED(Character);

ZR_PROTOTYPE_CHECKED(GrabTarget);

ZR_PROTOTYPE(Hat);

ZR_PROTOTYPE(InertiaMultiplier);

// Must precede the ZR_PROTOTYPE_WITH_SETTINGS line, which expands this list by its pasted name.
#define ZR_SETTINGS_KickTarget(X) \
  X(FPVector2, KickForce)         \
  X(FP, KickAngularForce)         \
  X(std::int32_t, KickDamage)
ZR_PROTOTYPE_WITH_SETTINGS(KickTarget);

ZR_PROTOTYPE_CHECKED(Loadout);

ZR_PROTOTYPE(Outfit);

ZR_PROTOTYPE(ShoulderPads);

ZR_PROTOTYPE(SpawnProtection);

ZR_PROTOTYPE(SpeedMultiplier);

}  // namespace ZibbleRaiders::Simulation
