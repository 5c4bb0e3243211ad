/*
 * Fills the weapon, status effect and damage zone configs from JSON and ties each reader to the
 * type name it is registered under. A reader copies the members into the config first and
 * range-checks the stored values afterwards. The readers are private to the file;
 * RegisterCombatConfigs hands them to the loader, which calls them back through RegisterConfig.
 */
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeChecks.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

// ZR_READ is given only a member name, so it relies on the parameters being called r and a;
// renaming either breaks the reader.
void ReadWeaponConfig(const FieldReader& r, WeaponConfig& a) {
  ZR_READ(WeaponPrototype);
  ZR_READ(DisplayName);
  ZR_READ(KillfeedIcon);
  ZR_READ(SimpleIcon);
  ZR_READ(PostActivateIcon);
  ZR_READ(AnimationController);
  ZR_READ(ModelTemplate);
  ZR_READ(IsFullBodyAnimationRequired);
}

void ReadBurn(const FieldReader& r, BurnStatusEffectConfig& a) {
  ZR_READ(EffectTemplate);
  ZR_READ(Duration);
  ZR_READ(DamagePerUpdate);
  // Must follow the read of Duration, since it looks at the stored value and not at the JSON.
  PrototypeChecks::NotNegative("BurnStatusEffectConfig", "Duration", a.Duration);
}

void ReadTurboBoost(const FieldReader& r, TurboBoostStatusEffectConfig& a) {
  ZR_READ(EffectTemplate);
  ZR_READ(Duration);
  ZR_READ(ForwardMaxSpeedBonus);
  ZR_READ(ForwardAccelerationBonus);
  PrototypeChecks::NotNegative("TurboBoostStatusEffectConfig", "Duration", a.Duration);
}

void ReadShield(const FieldReader& r, ShieldStatusEffectConfig& a) {
  ZR_READ(EffectTemplate);
  ZR_READ(Duration);
  PrototypeChecks::NotNegative("ShieldStatusEffectConfig", "Duration", a.Duration);
}

void ReadDamageZoneConfig(const FieldReader& r, DamageZoneConfig& a) {
  ZR_READ(StartDelayTime);
  ZR_READ(Damage);
  ZR_READ(InfantryDamagePercent);
  ZR_READ(VehicleDamagePercent);
  ZR_READ(Time);
  ZR_READ(IgnoreDamageReduction);
  // Names the type in all five checks below, so keep it equal to the name registered for this
  // reader.
  const char* owner = "DamageZoneConfig";
  PrototypeChecks::NotNegative(owner, "StartDelayTime", a.StartDelayTime);
  PrototypeChecks::NotNegative(owner, "Damage", a.Damage);
  PrototypeChecks::NotNegative(owner, "InfantryDamagePercent", a.InfantryDamagePercent);
  PrototypeChecks::NotNegative(owner, "VehicleDamagePercent", a.VehicleDamagePercent);
  PrototypeChecks::NotNegative(owner, "Time", a.Time);
}

}  // namespace

// Pairing a config type with another type's reader does not compile, but a wrong name string does,
// so check the strings by eye.
void RegisterCombatConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<WeaponConfig>(loader, "WeaponConfig", ReadWeaponConfig);
  RegisterConfig<BurnStatusEffectConfig>(loader, "BurnStatusEffectConfig", ReadBurn);
  RegisterConfig<TurboBoostStatusEffectConfig>(loader, "TurboBoostStatusEffectConfig", ReadTurboBoost);
  RegisterConfig<ShieldStatusEffectConfig>(loader, "ShieldStatusEffectConfig", ReadShield);
  RegisterConfig<DamageZoneConfig>(loader, "DamageZoneConfig", ReadDamageZoneConfig);
}

}  // namespace ZibbleRaiders::Simulation
