#pragma once
// The prototypes of the vehicle components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

class VehiclePrototype final : public GameComponentPrototype<Vehicle> {
 public:
  ZR_PROTOTYPE_MEMBERS(Vehicle, ZR_NO_SETTINGS);
  // The vehicle starts in this state, so it must be one.
  void Validate() const;
};

}  // namespace ZibbleRaiders::Simulation
