#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Runs timed status effects (burn, turbo boost, shield) and ends them when their time is up. A
// weapon or utility that carries ApplyStatusEffect puts its effect on its holder when activated.
class StatusEffectSystem : public Simkit::SystemFiltered<StatusEffect>,
                           public ISignalWeaponActivated,
                           public Simkit::ISignalOnComponentRemoved<StatusEffect>,
                           public Simkit::ISignalOnComponentAdded<StatusEffect> {
 public:
  StatusEffectSystem() : Simkit::SystemFiltered<StatusEffect>("StatusEffectSystem") {}
  void Update(Frame& frame, EntityRef entity, StatusEffect* component) override;
  void WeaponActivated(Frame& frame, EntityRef weaponEntity) override;
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, StatusEffect* component) override;
  void OnAdded(Frame& frame, EntityRef entity, StatusEffect* component) override;

  // Adds the effect of the configuration, or stacks it with the one already running.
  static void AddStatusEffect(Frame& frame, EntityRef target, EntityRef sourceEntity, EntityRef sourcePlayer,
                              std::int32_t sourceTeamId, AssetRef<StatusEffectConfig> config);
  static void RemoveStatusEffect(Frame& frame, EntityRef target, AssetRef<StatusEffectConfig> config);
  // The behaviour of a kind of effect, or null for a kind that has none.
  static IStatusEffectBehaviour* Behaviour(StatusEffectType type);
};

}  // namespace ZibbleRaiders::Simulation
