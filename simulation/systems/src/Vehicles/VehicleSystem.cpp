#include <ZibbleRaiders/Simulation/Systems/Vehicles/VehicleSystem.h>

namespace ZibbleRaiders::Simulation {

void VehicleSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) {}

void VehicleSystem::ChangeSeat(Frame& /*frame*/, EntityRef /*currentEntity*/, EntityRef /*targetEntity*/,
                               EntityRef /*characterEntity*/) {}

void VehicleSystem::EnterVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/,
                                 EntityRef /*characterEntity*/) {}

void VehicleSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void VehicleSystem::ExitVehicle(Frame& /*frame*/, EntityRef /*vehicleEntity*/,
                                EntityRef /*characterEntity*/) {}

void VehicleSystem::PlayerEntityPreDestroy(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

void VehicleSystem::ResetMap(Frame& /*frame*/) {}

void VehicleSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, Vehicle* /*component*/) {}

void VehicleSystem::OnCollisionEnter3D(Frame& /*frame*/, Simkit::Physics::CollisionInfo3D& /*info*/) {}

}  // namespace ZibbleRaiders::Simulation
