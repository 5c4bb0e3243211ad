#pragma once
// The prototypes of the vehicle components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

ZR_PROTOTYPE(Vehicle);

}  // namespace ZibbleRaiders::Simulation
