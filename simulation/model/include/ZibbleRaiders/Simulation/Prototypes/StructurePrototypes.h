/*
 * Declares the authored form of the spawning, enabling, event, view and parenting components.
 * Components that start as authored take one macro line; those whose start needs a setting, the
 * materialization context or new entities get a class with an Initialize. Delays, intervals,
 * actions and spawn references stay in the prototype as settings, while running values such as
 * timers live in the component.
 */
#pragma once
// The prototypes of the structure components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

ZR_PROTOTYPE(CharacterSpawnpoint);

ZR_PROTOTYPE(ColliderEnabler);

#define ZR_SETTINGS_CustomView(X) \
  X(std::string, View)            \
  X(std::string, ViewTemplate)
class CustomViewPrototype final : public GameComponentPrototype<CustomView> {
 public:
  ZR_PROTOTYPE_MEMBERS(CustomView, ZR_SETTINGS_CustomView);

  // The view follows the entity prototype the entity was made from.
  void Initialize(Frame& /*frame*/, CustomView& c, const MaterializationContext& context) const {
    // The id comes from the context, so it is not authored and cannot disagree with the prototype
    // that is being materialized.
    c.EntityPrototype = AssetRef<Simkit::EntityPrototype>{context.PrototypeId};
  }
};

ZR_PROTOTYPE_CHECKED(DestroyTimer);

ZR_PROTOTYPE(Enabled);

ZR_PROTOTYPE(EnabledExclusiveTag);

ZR_PROTOTYPE(EnablerController);

// ActivationTime stays in the prototype, while the component holds the running ActivateTimer.
#define ZR_SETTINGS_OnActivate(X) \
  X(EntityEventActions, Actions)  \
  X(FP, ActivationTime)
class OnActivatePrototype final : public GameComponentPrototype<OnActivate> {
 public:
  ZR_PROTOTYPE_MEMBERS(OnActivate, ZR_SETTINGS_OnActivate);
  ZR_PROTOTYPE_CHECKS;

  // The activation timer starts at zero.
  void Initialize(Frame& /*frame*/, OnActivate& c, const MaterializationContext& /*context*/) const {
    // The timer does not take ActivationTime as its start, unlike the spawn timers below, which
    // are loaded with their delay.
    c.ActivateTimer = FP::Zero;
  }
};

// Uses the same EntityEventActions record as OnActivate, so a change to that record affects both
// events.
#define ZR_SETTINGS_OnDeath(X) X(EntityEventActions, Actions)
ZR_PROTOTYPE_WITH_SETTINGS_CHECKED(OnDeath);

ZR_PROTOTYPE(OutOfBounds);

#define ZR_SETTINGS_Parent(X) X(std::vector<ChildEntityDefPrototype>, ChildEntityDefs)
// Each entry of ChildEntityDefs gives a local position, a local rotation and an entity prototype,
// so materializing one entity can add several more to the frame.
class ParentPrototype final : public GameComponentPrototype<Parent> {
 public:
  ZR_PROTOTYPE_MEMBERS(Parent, ZR_SETTINGS_Parent);
  ZR_PROTOTYPE_CHECKS;

  // Creates the authored children attached to the entity; the parenting system keeps them there.
  void Initialize(Frame& frame, Parent& c, const MaterializationContext& context) const;
};

#define ZR_SETTINGS_SpawnInterval(X)                   \
  X(AssetRef<Simkit::EntityPrototype>, SpawnPrototype) \
  X(FP, Interval)                                      \
  X(FP, InitialDelay)                                  \
  X(Simulation::SpawnEntityParams, SpawnParams)
class SpawnIntervalPrototype final : public GameComponentPrototype<SpawnInterval> {
 public:
  ZR_PROTOTYPE_MEMBERS(SpawnInterval, ZR_SETTINGS_SpawnInterval);
  ZR_PROTOTYPE_CHECKS;

  // The first spawn comes after InitialDelay.
  void Initialize(Frame& /*frame*/, SpawnInterval& c, const MaterializationContext& /*context*/) const {
    // Interval plays no part in the first wait: with InitialDelay 2 and Interval 5 the timer
    // starts at 2. A delay of 0 starts it at 0.
    c.SpawnTimer = InitialDelay;
  }
};

// Unlike SpawnInterval there is no Interval here, so the settings give a first delay but no period
// for later spawns.
#define ZR_SETTINGS_SpawnWithCondition(X)              \
  X(AssetRef<Simkit::EntityPrototype>, SpawnPrototype) \
  X(FP, InitialDelay)                                  \
  X(Simulation::TargetingFlags, RequiredFlags)         \
  X(Simulation::TargetingFlags, AnyFlags)              \
  X(Simulation::TargetingFlags, SkipFlags)
class SpawnWithConditionPrototype final : public GameComponentPrototype<SpawnWithCondition> {
 public:
  ZR_PROTOTYPE_MEMBERS(SpawnWithCondition, ZR_SETTINGS_SpawnWithCondition);
  ZR_PROTOTYPE_CHECKS;

  // The first spawn comes after InitialDelay.
  void Initialize(Frame& /*frame*/, SpawnWithCondition& c, const MaterializationContext& /*context*/) const {
    // Copied because the timer is per-entity state; InitialDelay itself belongs to the prototype
    // and must stay as authored.
    c.SpawnTimer = InitialDelay;
  }
};

ZR_PROTOTYPE_CHECKED(Spawnpoint);

ZR_PROTOTYPE(StaticColliderReference);

ZR_PROTOTYPE(Tag);

}  // namespace ZibbleRaiders::Simulation
