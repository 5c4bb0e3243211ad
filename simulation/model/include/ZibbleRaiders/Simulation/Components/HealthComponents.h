#pragma once
// Components of health, damage, healing, building and status effects.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

class StatusEffectConfig;
class IStatusEffectBehaviour;

struct Health {
  std::int32_t Amount = 0;
  std::int32_t LastDamagedFrame = 0;
  std::int32_t LastHealthRegeneratedFrame = 0;
  std::int32_t MaxAmount = 0;
  Bool32 ManualDestroy{};
};

struct DamageTarget {
  std::int32_t DamageAmount = 0;
  TargetTypes Targets{};
  FP Interval{};
  FP Timer{};
};

struct DamageModifier {
  std::int32_t Amount = 0;
  EntityRef Source{};
  std::int32_t Padding = 0;
  FP Multiplier{};

  static DamageModifier Create(EntityRef source, FP multiplier, std::int32_t amount) {
    return {amount, source, 0, multiplier};
  }
  static DamageModifier Create(EntityRef source, FP multiplier) { return {0, source, 0, multiplier}; }
  static DamageModifier Create(EntityRef source, std::int32_t amount) { return {amount, source, 0, FP::FromInt(1)}; }
};

struct DamageReduction {
  ListHandle<DamageModifier> Modifiers{};
};

struct DamageAssetReference {
  std::uint64_t Id = 0;
};

struct DamageInfo {
  Simulation::DamageType DamageType{};
  std::int32_t Amount = 0;
  std::int32_t RawAmount = 0;
  std::int32_t SourceTeamId = 0;
  Bool32 IgnoreDamageReduction{};
  std::int32_t Padding = 0;
  std::uint64_t SourceAssetId = 0;
  EntityRef SourceEntity{};
  EntityRef SourcePlayer{};
  EntityRef TargetEntity{};
  FPVector3 SourceDirection{};

  // The direction points from the target to the source when both have transforms.
  static DamageInfo Create(Frame& frame, EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                           std::int32_t sourceTeamId, std::int32_t amount, Simulation::DamageType damageType,
                           std::uint64_t sourceAssetId, bool ignoreDamageReduction);
  static DamageInfo Create(EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer, std::int32_t sourceTeamId,
                           std::int32_t amount, Simulation::DamageType damageType, std::uint64_t sourceAssetId,
                           bool ignoreDamageReduction, const FPVector3& sourceDirection);
};

struct CollisionDamage {
  Simulation::DamageInfo DamageInfo{};
};

struct ApplyStatusEffect {
  AssetRef<Simulation::StatusEffectConfig> StatusEffectConfig{};
};

struct StatusEffectInfo {
  std::int32_t SourceTeamId = 0;
  StatusEffectType Type{};
  AssetRef<StatusEffectConfig> Config{};
  EntityRef SourceEntity{};
  EntityRef SourcePlayer{};
  FP DurationTimer{};
};

// How a kind of status effect joins, stacks with and leaves the list of active effects.
class IStatusEffectBehaviour {
 public:
  virtual ~IStatusEffectBehaviour() = default;
  // True when the new effect may be added.
  virtual bool Add(Frame& frame, EntityRef target, StatusEffectInfo& newInfo) = 0;
  // Updates the existing entry with a new application of the same effect.
  virtual void Stack(Frame& frame, EntityRef target, StatusEffectInfo& existing, const StatusEffectInfo& newInfo) = 0;
  // True when the entry may be removed.
  virtual bool Remove(Frame& frame, EntityRef target, StatusEffectInfo& info) = 0;
};

struct StatusEffect {
  ListHandle<StatusEffectInfo> Infos{};

  static void AddOrStack(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                         IStatusEffectBehaviour& behaviour);
  static void Remove(Frame& frame, EntityRef target, AssetRef<StatusEffectConfig> config,
                     IStatusEffectBehaviour& behaviour);
};

struct Temperature {
  EntityRef DamageSourcePlayer{};
  FP AccumulatedDamage{};
  FP Value{};
};

struct RepairTarget {
  std::int32_t BuildAmount = 0;
  std::int32_t RepairHealthAmount = 0;
  FP Interval{};
  FP Timer{};
};

struct RevitalizeTarget {
  std::int32_t HealthAmountToRevitalize = 0;
  Simulation::RevitalizeType RevitalizeType{};
  FP Interval{};
  FP Timer{};
};

struct ReviveTarget {
  FP ReviveHealthPercent{};
};

struct Buildable {
  std::int32_t ProgressAmount = 0;
  std::int32_t ProgressRequireAmount = 0;
  Bool32 SetAsChild{};
  std::int32_t Padding = 0;
  AssetRef<EntityPrototype> Prototype{};
  EntityRef BuiltEntity{};
  FPVector3 BuildLocalPosition{};
  FPVector3 BuildLocalRotation{};
};

struct Drone {
  FP DeployTimer{};
  FP RandomOffsetTimer{};
  ComponentPrototypeRef Prototype{};
  FPVector3 RandomOffset{};
};

}  // namespace ZibbleRaiders::Simulation
