#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Switches the physics of loose map objects off far from every character and rebuilds them when the
// map is reset.
class MapItemSystem : public Simkit::SystemPerFrame,
                      public ISignalResetMap,
                      public Simkit::ISignalOnComponentAdded<MapItem> {
 public:
  MapItemSystem() : Simkit::SystemPerFrame("MapItemSystem") {}
  void Update(Frame& frame) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, MapItem* component) override;

  // Switches the entity's body and collider to follow its physics bounds and enabled state.
  static void UpdateColliderEnabledState(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
