#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Spawn points that keep one map object (vehicle, pickup) in the world, making it again after a
// growing delay once it is gone.
class SpawnPointSystem : public Simkit::SystemFiltered<Transform3D, Spawnpoint>,
                         public ISignalEnabledStateChanged,
                         public ISignalResetMap {
 public:
  SpawnPointSystem() : Simkit::SystemFiltered<Transform3D, Spawnpoint>("SpawnPointSystem") {}
  void Update(Frame& frame, EntityRef entity, Transform3D* transform, Spawnpoint* component) override;
  // A yielding point hands its entity to its yield target when it is disabled.
  void EnabledStateChanged(Frame& frame, EntityRef entity, bool isEnabled) override;
  // Destroys what the points spawned; timers and counts are kept.
  void ResetMap(Frame& frame) override;

  static EntityRef SpawnEntity(Frame& frame, EntityRef spawnpointEntity, const Transform3D& transform,
                               Spawnpoint& spawnpoint);
};

}  // namespace ZibbleRaiders::Simulation
