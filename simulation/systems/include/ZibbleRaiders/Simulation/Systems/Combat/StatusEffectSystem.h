#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Runs status effects and ends them when their time is up.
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
};

}  // namespace ZibbleRaiders::Simulation
