#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// The modifiers that reduce damage an entity takes.
class DamageReductionSystem : public Simkit::SystemSignalsOnly,
                              public Simkit::ISignalOnComponentRemoved<DamageReduction> {
 public:
  DamageReductionSystem() : Simkit::SystemSignalsOnly("DamageReductionSystem") {}
  // The component's collection goes with it.
  void OnRemoved(Frame& frame, EntityRef entity, DamageReduction* component) override;
};

}  // namespace ZibbleRaiders::Simulation
