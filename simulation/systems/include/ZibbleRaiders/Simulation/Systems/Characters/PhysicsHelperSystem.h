/*
 * Acts through a single signal, the adding of an InertiaMultiplier, and declares no per-frame
 * update, so a multiplier whose value changes later on the same entity does not reach this code.
 */
#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Scales a body's inertia when an InertiaMultiplier is added.
class PhysicsHelperSystem : public Simkit::SystemSignalsOnly,
                            public Simkit::ISignalOnComponentAdded<InertiaMultiplier> {
 public:
  PhysicsHelperSystem() : Simkit::SystemSignalsOnly("PhysicsHelperSystem") {}
  void OnAdded(Frame& frame, EntityRef entity, InertiaMultiplier* component) override;
};

}  // namespace ZibbleRaiders::Simulation
