#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Speed zones: faster or slower movement and drag inside them.
class SpeedZoneSystem : public Simkit::SystemFiltered<SpeedZone> {
 public:
  SpeedZoneSystem() : Simkit::SystemFiltered<SpeedZone>("SpeedZoneSystem") {}
  void Update(Frame& frame, EntityRef entity, SpeedZone* component) override;
};

}  // namespace ZibbleRaiders::Simulation
