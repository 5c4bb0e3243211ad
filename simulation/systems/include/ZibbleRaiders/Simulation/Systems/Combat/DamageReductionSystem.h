#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// The modifiers that reduce damage an entity takes. The component exists only while it holds at
// least one modifier.
class DamageReductionSystem : public Simkit::SystemSignalsOnly,
                              public Simkit::ISignalOnComponentRemoved<DamageReduction> {
 public:
  DamageReductionSystem() : Simkit::SystemSignalsOnly("DamageReductionSystem") {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, DamageReduction* component) override;

  // Appends a modifier, creating the component when missing.
  static void Add(Frame& frame, EntityRef entity, const DamageModifier& modifier);
  // Removes every modifier of the source, last to first; the component goes with the last one.
  static void RemoveAllFrom(Frame& frame, EntityRef entity, EntityRef source);
  // ceil(product of the multipliers * amount) + sum of the amounts, saturated.
  static void ApplyModifiers(Frame& frame, DamageInfo& damageInfo);
};

}  // namespace ZibbleRaiders::Simulation
