/*
 * Splits a weapon into one core component and optional parts for activation, cooldown, fire rate,
 * heat, ammunition and spawning. Weapon holds the current state, the frame it began and the random
 * session, while the parts keep just the values their own task needs. Many timings are stored as
 * start frames, so elapsed time comes from a subtraction and not from a running counter. ShootData
 * and ShootArrayData are plain records that carry a small batch of shots, not components.
 */
#pragma once
// Components of weapons and their activation parts. A weapon is an entity of its own, owned by
// the character's player.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class WeaponConfig;

// CurrentStateStartFrame belongs to WeaponState: a change of state has to write both, or time
// spent in the state is measured from the wrong frame. RNG is kept per weapon as State, so an
// added or skipped draw shifts the later draws of that weapon.
#define ZR_FIELDS_Weapon(X)                                     \
  X(State, std::int32_t, CurrentStateStartFrame)                \
  X(State, WeaponActivationFlags, ActivationFlags)              \
  X(State, Simulation::WeaponState, WeaponState)                \
  X(Padding, std::int32_t, Padding)                             \
  X(Authored, AssetRef<Simulation::WeaponConfig>, WeaponConfig) \
  X(State, RNGSession, RNG)
struct Weapon {
  ZR_COMPONENT_FIELDS(Weapon);
};

#define ZR_FIELDS_WeaponActivateOnPress(X) X(Padding, std::int32_t, Reserved)
struct WeaponActivateOnPress {
  ZR_COMPONENT_FIELDS(WeaponActivateOnPress);
};

// No field here is State, so the component cannot record progress of its own.
// WeaponActivateOnRelease has the same list, and only the component type tells the two apart.
#define ZR_FIELDS_WeaponActivateOnHold(X)       \
  X(Authored, Bool32, ActivationRequiresTarget) \
  X(Padding, std::int32_t, Padding)             \
  X(Authored, FP, ActiveDuration)               \
  X(Authored, FP, MinAimDuration)
struct WeaponActivateOnHold {
  ZR_COMPONENT_FIELDS(WeaponActivateOnHold);
};

#define ZR_FIELDS_WeaponActivateOnRelease(X)    \
  X(Authored, Bool32, ActivationRequiresTarget) \
  X(Padding, std::int32_t, Padding)             \
  X(Authored, FP, ActiveDuration)               \
  X(Authored, FP, MinAimDuration)
struct WeaponActivateOnRelease {
  ZR_COMPONENT_FIELDS(WeaponActivateOnRelease);
};

// Unlike the hold and release variants, this one remembers something during play: HasBeenActive.
#define ZR_FIELDS_WeaponActivatePeriodic(X) \
  X(State, Bool32, HasBeenActive)           \
  X(Padding, std::int32_t, Padding)         \
  X(Authored, FP, ActiveDuration)           \
  X(Authored, FP, AimDuration)
struct WeaponActivatePeriodic {
  ZR_COMPONENT_FIELDS(WeaponActivatePeriodic);
};

#define ZR_FIELDS_WeaponCooldown(X) X(State, std::int32_t, CooldownStartFrame)
struct WeaponCooldown {
  ZR_COMPONENT_FIELDS(WeaponCooldown);
};

// WeaponShootProjectile also has a LastShotOriginPointIndex. The two are separate fields, and
// writing one does not update the other.
#define ZR_FIELDS_WeaponFirerate(X)                \
  X(State, std::int32_t, LastShotOriginPointIndex) \
  X(State, std::int32_t, ShootingStartFrame)       \
  X(State, std::int32_t, ShotsFired)
struct WeaponFirerate {
  ZR_COMPONENT_FIELDS(WeaponFirerate);
};

#define ZR_FIELDS_WeaponOverheat(X) X(State, FP, CurrentHeat)
struct WeaponOverheat {
  ZR_COMPONENT_FIELDS(WeaponOverheat);
};

#define ZR_FIELDS_WeaponReload(X) \
  X(State, std::int32_t, Ammo)    \
  X(State, std::int32_t, ReloadStartFrame)
struct WeaponReload {
  ZR_COMPONENT_FIELDS(WeaponReload);
};

#define ZR_FIELDS_WeaponShootProjectile(X) X(State, std::int32_t, LastShotOriginPointIndex)
struct WeaponShootProjectile {
  ZR_COMPONENT_FIELDS(WeaponShootProjectile);
};

#define ZR_FIELDS_WeaponSpawnEntity(X) X(State, EntityRef, SpawnedEntity)
struct WeaponSpawnEntity {
  ZR_COMPONENT_FIELDS(WeaponSpawnEntity);
};

// The link is stored on this side only; WeaponPostActivateChild has no field leading back to the
// weapon.
#define ZR_FIELDS_WeaponPostActivate(X) X(State, EntityRef, Child)
struct WeaponPostActivate {
  ZR_COMPONENT_FIELDS(WeaponPostActivate);
};

#define ZR_FIELDS_WeaponPostActivateChild(X) \
  X(Authored, Bool32, ActivateIfOrphaned)    \
  X(Authored, Bool32, CanActivate)           \
  X(Authored, FP, ActivationTime)
struct WeaponPostActivateChild {
  ZR_COMPONENT_FIELDS(WeaponPostActivateChild);
};

struct ShootData {
  std::int32_t OriginPointIndex = 0;
  std::int32_t Padding = 0;
  FPVector3 OriginPointLocal{};
  FPVector3 ShotDirection{};
};

// The shots sit inline in a fixed array, so a batch needs no heap memory and is copied as a whole.
// ShotCount tells how many entries are in use: with a count of 2, entries 0 and 1 hold shots and 2
// and 3 are still defaults.
struct ShootArrayData {
  static constexpr std::int32_t Capacity = 4;

  std::int32_t ShotCount = 0;
  std::int32_t Padding = 0;
  // The namespace is needed because the accessors below share the type's name.
  Simulation::ShootData Shots[Capacity]{};

  // A fifth shot does not fit and is an overflow error.
  void Add(std::int32_t originPointIndex, const FPVector3& origin, const FPVector3& direction);
  // Returns a bare pointer to the first shot without a length, so callers must stop at ShotCount,
  // not at Capacity. It points into this object and is valid only as long as the object lives.
  Simulation::ShootData* ShootData() { return Shots; }
  const Simulation::ShootData* ShootData() const { return Shots; }
};

}  // namespace ZibbleRaiders::Simulation
