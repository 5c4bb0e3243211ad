#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Spawn points that make their entity again after a delay once it is gone.
class SpawnPointSystem : public Simkit::SystemFiltered<Spawnpoint>,
                         public ISignalEnabledStateChanged,
                         public ISignalResetMap {
 public:
  SpawnPointSystem() : Simkit::SystemFiltered<Spawnpoint>("SpawnPointSystem") {}
  void Update(Frame& frame, EntityRef entity, Spawnpoint* component) override;
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  void ResetMap(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
