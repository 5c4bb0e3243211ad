#pragma once
// Components of weapons and their activation parts. A weapon is an entity of its own, owned by
// the character's player.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

class WeaponConfig;

struct Weapon {
  std::int32_t CurrentStateStartFrame = 0;
  WeaponActivationFlags ActivationFlags{};
  Simulation::WeaponState WeaponState{};
  std::int32_t Padding = 0;
  AssetRef<Simulation::WeaponConfig> WeaponConfig{};
  RNGSession RNG{};
};

struct WeaponActivateOnPress {
  std::int32_t Reserved = 0;
};

struct WeaponActivateOnHold {
  Bool32 ActivationRequiresTarget{};
  std::int32_t Padding = 0;
  FP ActiveDuration{};
  FP MinAimDuration{};
};

struct WeaponActivateOnRelease {
  Bool32 ActivationRequiresTarget{};
  std::int32_t Padding = 0;
  FP ActiveDuration{};
  FP MinAimDuration{};
};

struct WeaponActivatePeriodic {
  Bool32 HasBeenActive{};
  std::int32_t Padding = 0;
  FP ActiveDuration{};
  FP AimDuration{};
};

struct WeaponCooldown {
  std::int32_t CooldownStartFrame = 0;
};

struct WeaponFirerate {
  std::int32_t LastShotOriginPointIndex = 0;
  std::int32_t ShootingStartFrame = 0;
  std::int32_t ShotsFired = 0;
};

struct WeaponOverheat {
  FP CurrentHeat{};
};

struct WeaponReload {
  std::int32_t Ammo = 0;
  std::int32_t ReloadStartFrame = 0;
};

struct WeaponShootProjectile {
  std::int32_t LastShotOriginPointIndex = 0;
};

struct WeaponSpawnEntity {
  EntityRef SpawnedEntity{};
};

struct WeaponPostActivate {
  EntityRef Child{};
};

struct WeaponPostActivateChild {
  Bool32 ActivateIfOrphaned{};
  Bool32 CanActivate{};
  FP ActivationTime{};
};

struct ShootData {
  std::int32_t OriginPointIndex = 0;
  std::int32_t Padding = 0;
  FPVector3 OriginPointLocal{};
  FPVector3 ShotDirection{};
};

struct ShootArrayData {
  static constexpr std::int32_t Capacity = 4;

  std::int32_t ShotCount = 0;
  std::int32_t Padding = 0;
  Simulation::ShootData Shots[Capacity]{};

  // A fifth shot does not fit and is an overflow error.
  void Add(std::int32_t originPointIndex, const FPVector3& origin, const FPVector3& direction);
  Simulation::ShootData* ShootData() { return Shots; }
  const Simulation::ShootData* ShootData() const { return Shots; }
};

}  // namespace ZibbleRaiders::Simulation
