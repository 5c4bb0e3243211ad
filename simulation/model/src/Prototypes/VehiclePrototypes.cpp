#include <ZibbleRaiders/Simulation/Prototypes/VehiclePrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_VEHICLE_PROTOTYPES(X) X(Vehicle)

ZR_VEHICLE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void RegisterVehiclePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_VEHICLE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
