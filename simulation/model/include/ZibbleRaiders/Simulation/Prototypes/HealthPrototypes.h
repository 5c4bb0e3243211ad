/*
 * Declares the authored side of health, damage, status effect, repair and drone components. Most
 * classes come whole from a macro; two are written out because they also set a component field
 * after the authored copy.
 */
#pragma once
// The prototypes of the health components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

ZR_PROTOTYPE_CHECKED(ApplyStatusEffect);

ZR_PROTOTYPE_CHECKED(Buildable);

#define ZR_SETTINGS_DamageAssetReference(X) X(std::uint64_t, Asset)
// Written out because ZR_PROTOTYPE_WITH_SETTINGS_CHECKED closes the class itself and leaves no
// room for Initialize.
class DamageAssetReferencePrototype final : public GameComponentPrototype<DamageAssetReference> {
 public:
  ZR_PROTOTYPE_MEMBERS(DamageAssetReference, ZR_SETTINGS_DamageAssetReference);
  ZR_PROTOTYPE_CHECKS;

  // The record names the authored asset by its id.
  void Initialize(Frame& /*frame*/, DamageAssetReference& c,
                  const MaterializationContext& /*context*/) const {
    // Asset starts at 0, so a prototype that never sets it writes 0 here.
    c.Id = Asset;
  }
};

ZR_PROTOTYPE(DamageReduction);

ZR_PROTOTYPE_CHECKED(DamageTarget);

// Settings keep the type written here and skip AuthoredForm, hence plain bool.
#define ZR_SETTINGS_Drone(X)       \
  X(FP, Acceleration)              \
  X(FP, MaxSpeed)                  \
  X(FP, VerticalAcceleration)      \
  X(FP, TargetVerticalOffset)      \
  X(FP, FollowRadius)              \
  X(FP, RandomOffsetRadius)        \
  X(FP, RandomOffsetInterval)      \
  X(FP, DeployTime)                \
  X(FP, AccelerationLeaningFactor) \
  X(FP, TurningTorque)             \
  X(FP, LeaningTorque)             \
  X(bool, ExpireIfTargetIsEnemy)
class DronePrototype final : public GameComponentPrototype<Drone> {
 public:
  ZR_PROTOTYPE_MEMBERS(Drone, ZR_SETTINGS_Drone);
  ZR_PROTOTYPE_CHECKS;

  // The drone waits DeployTime before it flies.
  void Initialize(Frame& /*frame*/, Drone& c, const MaterializationContext& /*context*/) const {
    // Runs after the authored copy; a DeployTime of 2 starts DeployTimer at 2.
    c.DeployTimer = DeployTime;
  }
};

ZR_PROTOTYPE_CHECKED(Health);

ZR_PROTOTYPE_CHECKED(RepairTarget);

ZR_PROTOTYPE_CHECKED(RevitalizeTarget);

ZR_PROTOTYPE(ReviveTarget);

ZR_PROTOTYPE(StatusEffect);

ZR_PROTOTYPE(Temperature);

}  // namespace ZibbleRaiders::Simulation
