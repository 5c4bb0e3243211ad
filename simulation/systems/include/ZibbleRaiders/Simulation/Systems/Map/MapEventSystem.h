#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Runs the map's authored events: once their triggers held long enough, their actions, once per
// enabling.
class MapEventSystem : public Simkit::SystemFiltered<MapEvent, Enabled> {
 public:
  MapEventSystem() : Simkit::SystemFiltered<MapEvent, Enabled>("MapEventSystem") {}
  void Update(Frame& frame, EntityRef entity, MapEvent* component, Enabled* enabled) override;
};

}  // namespace ZibbleRaiders::Simulation
