/*
 * Declares the authored form of the weapon components: firing, activation, cooldown, overheat,
 * reload and what a shot creates. Tuning values stay in the prototype as settings, while the
 * components carry changing state such as ammo, start frames and the random generator. Where that
 * state needs a defined start, a class with an Initialize sets it; the other components take one
 * macro line.
 */
#pragma once
// The prototypes of the weapon components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

#define ZR_SETTINGS_Weapon(X)                   \
  X(Simulation::CharacterState, ShootingStates) \
  X(FP, ShootMoveSpeedMultiplier)
class WeaponPrototype final : public GameComponentPrototype<Weapon> {
 public:
  ZR_PROTOTYPE_MEMBERS(Weapon, ZR_SETTINGS_Weapon);
  ZR_PROTOTYPE_CHECKS;

  // Idle, with a generator seeded by the frame number: weapons made in one frame draw alike.
  void Initialize(Frame& frame, Weapon& c, const MaterializationContext& /*context*/) const {
    c.WeaponState = WeaponState::Idle;
    // The seed is simulation state, so peers that make the weapon in the same frame get the same
    // sequence; a clock-based seed would make them diverge. Two weapons made in frame 120 both
    // start from RNGSession(120).
    c.RNG = RNGSession(frame.Number());
  }
};

ZR_PROTOTYPE_CHECKED(WeaponActivateOnHold);

ZR_PROTOTYPE(WeaponActivateOnPress);

ZR_PROTOTYPE_CHECKED(WeaponActivateOnRelease);

ZR_PROTOTYPE_CHECKED(WeaponActivatePeriodic);

// The length is in seconds but the component stores a start frame, so comparing the two needs a
// conversion through the tick rate.
#define ZR_SETTINGS_WeaponCooldown(X) X(FP, CooldownSeconds)
class WeaponCooldownPrototype final : public GameComponentPrototype<WeaponCooldown> {
 public:
  ZR_PROTOTYPE_MEMBERS(WeaponCooldown, ZR_SETTINGS_WeaponCooldown);
  ZR_PROTOTYPE_CHECKS;

  // No cooldown has started.
  void Initialize(Frame& /*frame*/, WeaponCooldown& c, const MaterializationContext& /*context*/) const {
    // Frame numbers are not negative, so -1 cannot be mistaken for a real start, as 0 could.
    c.CooldownStartFrame = -1;
  }
};

// A rate, not an interval: 10 means one shot every 0.1 seconds.
#define ZR_SETTINGS_WeaponFirerate(X) X(FP, FireRatePerSecond)
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(WeaponFirerate);

#define ZR_SETTINGS_WeaponOverheat(X) \
  X(FP, OverheatLimit)                \
  X(FP, OverheatAddAmount)            \
  X(FP, OverheatRemovalAmount)        \
  X(FP, OverheatDuration)
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(WeaponOverheat);

ZR_PROTOTYPE(WeaponPostActivate);

ZR_PROTOTYPE_CHECKED(WeaponPostActivateChild);

#define ZR_SETTINGS_WeaponReload(X) \
  X(std::int32_t, MaxAmmo)          \
  X(FP, ReloadStartDelay)           \
  X(FP, ReloadDuration)             \
  X(std::int32_t, ReloadAmmoCount)  \
  X(bool, ReloadWhileShooting)
class WeaponReloadPrototype final : public GameComponentPrototype<WeaponReload> {
 public:
  ZR_PROTOTYPE_MEMBERS(WeaponReload, ZR_SETTINGS_WeaponReload);
  ZR_PROTOTYPE_CHECKS;

  // A full magazine and no reload under way.
  void Initialize(Frame& /*frame*/, WeaponReload& c, const MaterializationContext& /*context*/) const {
    // Only the running count is kept per weapon. With MaxAmmo 30 it starts at 30, and the limit is
    // still read from the prototype.
    c.Ammo = MaxAmmo;
    // The same -1 marker as CooldownStartFrame; code that works out elapsed time must test for it
    // first.
    c.ReloadStartFrame = -1;
  }
};

#define ZR_SETTINGS_WeaponShootProjectile(X)   \
  X(Simulation::ShootPattern, ShootPattern)    \
  X(std::vector<FPVector3>, ShootOriginPoints) \
  X(FP, InaccuracyAngleVertical)               \
  X(FP, InaccuracyAngleHorizontal)             \
  X(std::int32_t, BulletsPerShot)              \
  X(FP, RecoilForce)                           \
  X(AssetRef<Simkit::EntityPrototype>, ProjectilePrototype)
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(WeaponShootProjectile);

#define ZR_SETTINGS_WeaponSpawnEntity(X)               \
  X(AssetRef<Simkit::EntityPrototype>, SpawnPrototype) \
  X(bool, DestroyOnDeactivate)                         \
  X(FPVector3, Offset)                                 \
  X(FPVector3, Velocity)
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(WeaponSpawnEntity);

}  // namespace ZibbleRaiders::Simulation
