#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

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
}

void ReadTurboBoost(const FieldReader& r, TurboBoostStatusEffectConfig& a) {
  ZR_READ(EffectTemplate);
  ZR_READ(Duration);
  ZR_READ(ForwardMaxSpeedBonus);
  ZR_READ(ForwardAccelerationBonus);
}

void ReadShield(const FieldReader& r, ShieldStatusEffectConfig& a) {
  ZR_READ(EffectTemplate);
  ZR_READ(Duration);
}

void ReadDamageZoneConfig(const FieldReader& r, DamageZoneConfig& a) {
  ZR_READ(StartDelayTime);
  ZR_READ(Damage);
  ZR_READ(InfantryDamagePercent);
  ZR_READ(VehicleDamagePercent);
  ZR_READ(Time);
  ZR_READ(IgnoreDamageReduction);
}

}  // namespace

void RegisterCombatConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<WeaponConfig>(loader, "WeaponConfig", ReadWeaponConfig);
  RegisterConfig<BurnStatusEffectConfig>(loader, "BurnStatusEffectConfig", ReadBurn);
  RegisterConfig<TurboBoostStatusEffectConfig>(loader, "TurboBoostStatusEffectConfig", ReadTurboBoost);
  RegisterConfig<ShieldStatusEffectConfig>(loader, "ShieldStatusEffectConfig", ReadShield);
  RegisterConfig<DamageZoneConfig>(loader, "DamageZoneConfig", ReadDamageZoneConfig);
}

}  // namespace ZibbleRaiders::Simulation
