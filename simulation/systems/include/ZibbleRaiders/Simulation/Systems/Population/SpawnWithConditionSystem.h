#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Spawners on a fixed interval, and spawners that keep one entity while their target carries the
// targeting flags they ask for.
class SpawnWithConditionSystem : public Simkit::SystemPerFrame,
                                 public Simkit::ISignalOnComponentRemoved<SpawnWithCondition> {
 public:
  SpawnWithConditionSystem() : Simkit::SystemPerFrame("SpawnWithConditionSystem") {}
  void Update(Frame& frame) override;
  // The spawned entity goes with the spawner.
  void OnRemoved(Frame& frame, EntityRef entity, SpawnWithCondition* component) override;

  static void UpdateSpawnWithCondition(Frame& frame, EntityRef entity, SpawnWithCondition& spawner,
                                       const TargetReference& target);
};

}  // namespace ZibbleRaiders::Simulation
