#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Spawners that make their entity while their target carries the targeting flags they ask for.
class SpawnWithConditionSystem : public Simkit::SystemPerFrame,
                                 public Simkit::ISignalOnComponentRemoved<SpawnWithCondition> {
 public:
  SpawnWithConditionSystem() : Simkit::SystemPerFrame("SpawnWithConditionSystem") {}
  void Update(Frame& frame) override;
  void OnRemoved(Frame& frame, EntityRef entity, SpawnWithCondition* component) override;
};

}  // namespace ZibbleRaiders::Simulation
