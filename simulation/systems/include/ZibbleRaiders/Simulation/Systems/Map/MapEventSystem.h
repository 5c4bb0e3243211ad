#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Runs the map's authored events: their triggers, then their actions.
class MapEventSystem : public Simkit::SystemFiltered<MapEvent> {
 public:
  MapEventSystem() : Simkit::SystemFiltered<MapEvent>("MapEventSystem") {}
  void Update(Frame& frame, EntityRef entity, MapEvent* component) override;
};

}  // namespace ZibbleRaiders::Simulation
