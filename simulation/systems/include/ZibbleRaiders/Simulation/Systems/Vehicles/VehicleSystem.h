#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Runs the drivable objects: hover vehicles and turrets, their seats and drivers.
class VehicleSystem : public Simkit::SystemFiltered<Vehicle>,
                      public ISignalChangeSeat,
                      public ISignalEnterVehicle,
                      public ISignalEntityDied,
                      public ISignalExitVehicle,
                      public ISignalPlayerEntityPreDestroy,
                      public ISignalResetMap,
                      public Simkit::ISignalOnComponentAdded<Vehicle>,
                      public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  VehicleSystem() : Simkit::SystemFiltered<Vehicle>("VehicleSystem") {}
  void Update(Frame& frame, EntityRef entity, Vehicle* component) override;
  void ChangeSeat(Frame& frame, EntityRef currentEntity, EntityRef targetEntity,
                  EntityRef characterEntity) override;
  void EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  void PlayerEntityPreDestroy(Frame& frame, EntityRef playerEntity) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Vehicle* component) override;
  void OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) override;
};

}  // namespace ZibbleRaiders::Simulation
