/*
 * Describes weapons, timed status effects and damage zones as shared assets. Weapons and utilities
 * both use WeaponConfig, which links to the entity prototype and carries the client's icons and
 * models. Status effects form a small class family in which each concrete class reports its own
 * kind through Type, so code holding the base class can tell them apart.
 */
#pragma once
// Weapons and utilities, status effects and damage zones.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class WeaponConfig : public AssetObject {
 public:
  AssetRef<EntityPrototype> WeaponPrototype{};
  std::string DisplayName;
  Presentation KillfeedIcon;
  Presentation SimpleIcon;
  Presentation PostActivateIcon;
  Presentation AnimationController;
  Presentation ModelTemplate;
  bool IsFullBodyAnimationRequired = false;
};

class StatusEffectConfig : public AssetObject {
 public:
  Presentation EffectTemplate;
  // Pure virtual, so the base cannot be created by itself, and a new effect needs a subclass that
  // returns its own enum value.
  virtual StatusEffectType Type() const = 0;
};

class BurnStatusEffectConfig : public StatusEffectConfig {
 public:
  FP Duration{};
  // A whole number per update, not per second, so the total damage depends on how often updates
  // run.
  std::int32_t DamagePerUpdate = 1;
  StatusEffectType Type() const override { return StatusEffectType::Burn; }
};

class TurboBoostStatusEffectConfig : public StatusEffectConfig {
 public:
  FP Duration{};
  FP ForwardMaxSpeedBonus{};
  FP ForwardAccelerationBonus{};
  StatusEffectType Type() const override { return StatusEffectType::TurboBoost; }
};

class ShieldStatusEffectConfig : public StatusEffectConfig {
 public:
  FP Duration{};
  StatusEffectType Type() const override { return StatusEffectType::Shield; }
};

class DamageZoneConfig : public AssetObject {
 public:
  FP StartDelayTime{};
  std::int32_t Damage = 0;
  // Percentages are on a scale of 100, so the default of 100 means full damage and 1 would mean
  // one hundredth of it.
  FP InfantryDamagePercent = FP::FromInt(100);
  FP VehicleDamagePercent = FP::FromInt(100);
  FP Time{};
  bool IgnoreDamageReduction = true;
};

}  // namespace ZibbleRaiders::Simulation
