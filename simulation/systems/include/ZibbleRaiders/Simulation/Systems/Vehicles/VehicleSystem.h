#pragma once

#include <physics/Physics3D.h>
#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/VehicleStateMachine/VehicleStateBehaviour.h>

namespace ZibbleRaiders::Simulation {

// Runs the drivable objects: hover vehicles and turrets, their seats and drivers. The behaviours
// of each type come from a fixed table (FindVehicleService) looked up by the config's type.
class VehicleSystem : public Simkit::SystemFiltered<Transform3D, Simkit::Physics::PhysicsCollider3D,
                                                    Simkit::Physics::PhysicsBody3D, Team, Vehicle>,
                      public ISignalChangeSeat,
                      public ISignalEnterVehicle,
                      public ISignalEntityDied,
                      public ISignalExitVehicle,
                      public ISignalPlayerEntityPreDestroy,
                      public ISignalResetMap,
                      public Simkit::ISignalOnComponentAdded<Vehicle>,
                      public Simkit::Physics::ISignalOnCollisionEnter3D {
 public:
  VehicleSystem()
      : Simkit::SystemFiltered<Transform3D, Simkit::Physics::PhysicsCollider3D,
                               Simkit::Physics::PhysicsBody3D, Team, Vehicle>("VehicleSystem") {}

  // The service of the vehicle's config type, or null (no config, or a type without one).
  static const IVehicleStateBehaviourService* GetService(Frame& frame, const Vehicle& vehicle);
  // Changes state with the driver's input; false for an entity without the five components.
  static bool ForceEnterState(Frame& frame, EntityRef vehicleEntity, VehicleState state);
  // The seat's driver (none: empty); the vehicle is then owned by the driver's player.
  static void AssignDriver(Frame& frame, EntityRef vehicleEntity, EntityRef driver);

  void Update(Frame& frame, EntityRef entity, Transform3D* transform,
              Simkit::Physics::PhysicsCollider3D* collider, Simkit::Physics::PhysicsBody3D* body, Team* team,
              Vehicle* vehicle) override;
  void ChangeSeat(Frame& frame, EntityRef currentEntity, EntityRef targetEntity,
                  EntityRef characterEntity) override;
  void EnterVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  // Scores the destroyer and puts the occupants out (seats at the destroyed vehicle's exit).
  void EntityDied(Frame& frame, DamageInfo& damageInfo) override;
  void ExitVehicle(Frame& frame, EntityRef vehicleEntity, EntityRef characterEntity) override;
  void PlayerEntityPreDestroy(Frame& frame, EntityRef playerEntity) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, Vehicle* component) override;
  // Hover vehicles hurt what they run into; a vehicle never collides with its own seats.
  void OnCollisionEnter3D(Frame& frame, Simkit::Physics::CollisionInfo3D& info) override;

 private:
  static void StateEnter(Frame& frame, VehicleView& view, const IVehicleStateBehaviour* leaving,
                         const IVehicleStateBehaviourService& service, VehicleState next, const Input& input);
};

}  // namespace ZibbleRaiders::Simulation
