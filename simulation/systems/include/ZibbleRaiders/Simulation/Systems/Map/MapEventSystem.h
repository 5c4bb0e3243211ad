#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class MapEventSystem : public Simkit::SystemFiltered<MapEvent> {
 public:
  MapEventSystem() : Simkit::SystemFiltered<MapEvent>("MapEventSystem") {}
  void Update(Frame& frame, EntityRef entity, MapEvent* component) override;
};

}  // namespace ZibbleRaiders::Simulation
