/*
 * Describes how entities lose and regain health, get built and carry status effects. DamageInfo is
 * the record of one hit, naming its source, target, amount and direction, and CollisionDamage
 * carries one inside a component. Active status effects are entries in the list of StatusEffect,
 * and an IStatusEffectBehaviour decides how each one is added, stacked, updated and removed. The
 * target components for damage, repair and revitalizing pair an authored Interval with a Timer
 * kept as match state.
 */
#pragma once
// Components of health, damage, healing, building and status effects.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class StatusEffectConfig;
class IStatusEffectBehaviour;

#define ZR_FIELDS_Health(X)                          \
  X(Authored, std::int32_t, Amount)                  \
  X(State, std::int32_t, LastDamagedFrame)           \
  X(State, std::int32_t, LastHealthRegeneratedFrame) \
  X(Authored, std::int32_t, MaxAmount)               \
  X(Authored, Bool32, ManualDestroy)
struct Health {
  ZR_COMPONENT_FIELDS(Health);
};

#define ZR_FIELDS_DamageTarget(X)         \
  X(Authored, std::int32_t, DamageAmount) \
  X(Authored, TargetTypes, Targets)       \
  X(Authored, FP, Interval)               \
  X(State, FP, Timer)
struct DamageTarget {
  ZR_COMPONENT_FIELDS(DamageTarget);
};

// A default-built modifier has a Multiplier of 0, not a neutral 1, so build them through Create.
struct DamageModifier {
  std::int32_t Amount = 0;
  EntityRef Source{};
  std::int32_t Padding = 0;
  FP Multiplier{};

  // The fields are filled by position, so their order in the struct and in these initialisers must
  // change together.
  static DamageModifier Create(EntityRef source, FP multiplier, std::int32_t amount) {
    return {amount, source, 0, multiplier};
  }
  static DamageModifier Create(EntityRef source, FP multiplier) { return {0, source, 0, multiplier}; }
  // The type of the last argument picks the overload: Create(source, 2) makes a flat amount of 2
  // with a Multiplier of 1, not a doubling. The FP overload leaves Amount at 0.
  static DamageModifier Create(EntityRef source, std::int32_t amount) {
    return {amount, source, 0, FP::FromInt(1)};
  }
};

#define ZR_FIELDS_DamageReduction(X) X(Authored, ListHandle<DamageModifier>, Modifiers)
struct DamageReduction {
  ZR_COMPONENT_FIELDS(DamageReduction);
};

#define ZR_FIELDS_DamageAssetReference(X) X(State, std::uint64_t, Id)
struct DamageAssetReference {
  ZR_COMPONENT_FIELDS(DamageAssetReference);
};

// CollisionDamage embeds this record, so its layout is part of a component. The five 32-bit values
// before Padding take 20 bytes, and Padding brings SourceAssetId to offset 24, where the compiler
// need not add filler of its own.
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
  // Takes the direction from the caller and needs no frame, so no transforms are looked up. Give
  // it the same sense as the other overload, from target to source.
  static DamageInfo Create(EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                           std::int32_t sourceTeamId, std::int32_t amount, Simulation::DamageType damageType,
                           std::uint64_t sourceAssetId, bool ignoreDamageReduction,
                           const FPVector3& sourceDirection);
};

#define ZR_FIELDS_CollisionDamage(X) X(State, Simulation::DamageInfo, DamageInfo)
struct CollisionDamage {
  ZR_COMPONENT_FIELDS(CollisionDamage);
};

#define ZR_FIELDS_ApplyStatusEffect(X) \
  X(Authored, AssetRef<Simulation::StatusEffectConfig>, StatusEffectConfig)
struct ApplyStatusEffect {
  ZR_COMPONENT_FIELDS(ApplyStatusEffect);
};

// Remove names an entry by its Config, not its Type, so two Burn effects with different
// configurations are different effects.
struct StatusEffectInfo {
  std::int32_t SourceTeamId = 0;
  StatusEffectType Type{};
  AssetRef<StatusEffectConfig> Config{};
  EntityRef SourceEntity{};
  EntityRef SourcePlayer{};
  FP DurationTimer{};
};

// How a kind of status effect joins, stacks with, runs in and leaves the list of active effects.
// Behaviours are stateless: everything lives in the entry.
class IStatusEffectBehaviour {
 public:
  // Virtual, so that a behaviour can be deleted through this interface.
  virtual ~IStatusEffectBehaviour() = default;
  virtual StatusEffectType Type() const = 0;
  // Prepares the new entry; true when it may be added.
  virtual bool OnAdded(Frame& frame, EntityRef target, StatusEffectInfo& info) = 0;
  // A new application of the same configuration; true when the current entry changed.
  virtual bool OnStacked(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                         StatusEffectInfo& current) = 0;
  // Every frame; false when the effect is over.
  virtual bool OnUpdated(Frame& frame, EntityRef target, StatusEffectInfo& info) = 0;
  // True when the entry may be removed.
  virtual bool OnRemoved(Frame& frame, EntityRef target, const StatusEffectInfo& info) = 0;
};

#define ZR_FIELDS_StatusEffect(X) X(State, ListHandle<StatusEffectInfo>, Infos)
struct StatusEffect {
  ZR_COMPONENT_FIELDS(StatusEffect);

  static constexpr std::uint32_t InitialCapacity = 8;

  // Static and given the target, so it can be called without a StatusEffect in hand. newInfo is
  // const while OnAdded may change its entry, so that preparation works on a copy and the caller's
  // record stays as it was.
  static void AddOrStack(Frame& frame, EntityRef target, const StatusEffectInfo& newInfo,
                         IStatusEffectBehaviour& behaviour);
  // OnRemoved can refuse, so do not assume that the entry is gone after the call.
  static void Remove(Frame& frame, EntityRef target, AssetRef<StatusEffectConfig> config,
                     IStatusEffectBehaviour& behaviour);
};

// AccumulatedDamage is fixed point while DamageInfo counts whole points, so it can hold a fraction
// such as 0.25 that Amount could not.
#define ZR_FIELDS_Temperature(X)          \
  X(State, EntityRef, DamageSourcePlayer) \
  X(State, FP, AccumulatedDamage)         \
  X(State, FP, Value)
struct Temperature {
  ZR_COMPONENT_FIELDS(Temperature);
};

#define ZR_FIELDS_RepairTarget(X)               \
  X(Authored, std::int32_t, BuildAmount)        \
  X(Authored, std::int32_t, RepairHealthAmount) \
  X(Authored, FP, Interval)                     \
  X(State, FP, Timer)
struct RepairTarget {
  ZR_COMPONENT_FIELDS(RepairTarget);
};

// One component serves both kinds, told apart by RevitalizeType; left at zero it means Repair.
#define ZR_FIELDS_RevitalizeTarget(X)                     \
  X(Authored, std::int32_t, HealthAmountToRevitalize)     \
  X(Authored, Simulation::RevitalizeType, RevitalizeType) \
  X(Authored, FP, Interval)                               \
  X(State, FP, Timer)
struct RevitalizeTarget {
  ZR_COMPONENT_FIELDS(RevitalizeTarget);
};

#define ZR_FIELDS_ReviveTarget(X) X(Authored, FP, ReviveHealthPercent)
struct ReviveTarget {
  ZR_COMPONENT_FIELDS(ReviveTarget);
};

// Prototype is an authored reference to an entity prototype, not the component's own prototype as
// in Drone. BuildLocalRotation is a vector of three numbers, not a quaternion.
#define ZR_FIELDS_Buildable(X)                      \
  X(Authored, std::int32_t, ProgressAmount)         \
  X(Authored, std::int32_t, ProgressRequireAmount)  \
  X(Authored, Bool32, SetAsChild)                   \
  X(Padding, std::int32_t, Padding)                 \
  X(Authored, AssetRef<EntityPrototype>, Prototype) \
  X(State, EntityRef, BuiltEntity)                  \
  X(Authored, FPVector3, BuildLocalPosition)        \
  X(Authored, FPVector3, BuildLocalRotation)
struct Buildable {
  ZR_COMPONENT_FIELDS(Buildable);
};

#define ZR_FIELDS_Drone(X)                          \
  X(State, FP, DeployTimer)                         \
  X(State, FP, RandomOffsetTimer)                   \
  X(OwnPrototype, ComponentPrototypeRef, Prototype) \
  X(State, FPVector3, RandomOffset)
struct Drone {
  ZR_COMPONENT_FIELDS(Drone);
};

}  // namespace ZibbleRaiders::Simulation
