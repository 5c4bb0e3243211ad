#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Speed zones: a speed percentage for what is inside, and drag on its horizontal velocity.
class SpeedZoneSystem : public Simkit::SystemFiltered<Zone, SpeedZone> {
 public:
  SpeedZoneSystem() : Simkit::SystemFiltered<Zone, SpeedZone>("SpeedZoneSystem") {}
  void Update(Frame& frame, EntityRef entity, Zone* zone, SpeedZone* component) override;
};

}  // namespace ZibbleRaiders::Simulation
