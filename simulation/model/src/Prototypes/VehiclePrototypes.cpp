/*
 * Defines and registers the vehicle prototype and checks its starting state when content loads.
 */
#include <ZibbleRaiders/Simulation/Prototypes/VehiclePrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_VEHICLE_PROTOTYPES(X) X(Vehicle)

ZR_VEHICLE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void VehiclePrototype::Validate() const {
  // The states begin at 1, so a State of 0 is refused like any other unknown number.
  if (State != VehicleState::Empty && State != VehicleState::Idle && State != VehicleState::Move)
    throw Simkit::FormatError("Member \"State\": " + std::to_string(static_cast<std::int32_t>(State)) +
                              " is no vehicle state (Empty 1, Idle 2, Move 3)");
}

void RegisterVehiclePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_VEHICLE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
