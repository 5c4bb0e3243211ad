#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Switches the physics of loose map objects off far from every character and rebuilds them when
// the map is reset. The bounds are checked on verified frames only, so every peer agrees.
class MapItemSystem : public Simkit::SystemPerFrame,
                      public ISignalResetMap,
                      public Simkit::ISignalOnComponentAdded<MapItem> {
 public:
  MapItemSystem() : Simkit::SystemPerFrame("MapItemSystem") {}
  void Update(Frame& frame) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, MapItem* component) override;

  // Off for a map item out of bounds; else, with a ColliderEnabler, whether the entity is
  // enabled; else on.
  static void UpdateColliderEnabledState(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
