#pragma once
// The vehicle state machine: the state lives in the Vehicle component, and the service of each
// vehicle type maps every state it has to one stateless behaviour. VehicleSystem performs every
// change (exit the old behaviour, enter the new one).

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// A vehicle and the five components every behaviour works on.
struct VehicleView {
  EntityRef Entity;
  Transform3D* Transform = nullptr;
  Simkit::Physics::PhysicsCollider3D* Collider = nullptr;
  Simkit::Physics::PhysicsBody3D* Body = nullptr;
  Simulation::Team* Team = nullptr;
  Simulation::Vehicle* Vehicle = nullptr;

  // False when a component is missing.
  static bool TryGet(Frame& frame, EntityRef entity, VehicleView& view);
};

class IVehicleStateBehaviour {
 public:
  virtual ~IVehicleStateBehaviour() = default;
  virtual const char* Name() const = 0;
  virtual void Enter(Frame& /*frame*/, VehicleView& /*view*/, const Input& /*input*/) const {}
  // The state to be in next.
  virtual VehicleState Update(Frame& frame, VehicleView& view, const Input& input) const = 0;
  virtual void Exit(Frame& /*frame*/, VehicleView& /*view*/, const Input& /*input*/) const {}
  virtual VehicleState ExecutableState() const = 0;
};

class IVehicleStateBehaviourService {
 public:
  virtual ~IVehicleStateBehaviourService() = default;
  virtual Simulation::VehicleType VehicleType() const = 0;
  // Null for a state the type does not have (content is checked for that when it loads).
  virtual const IVehicleStateBehaviour* GetBehaviour(VehicleState state) const = 0;
  // When the Vehicle component is added, before its first state is entered.
  virtual void Initialize(Frame& frame, EntityRef entity, const Simulation::Vehicle& vehicle) const = 0;
};

// The service of a vehicle type, or null.
const IVehicleStateBehaviourService* FindVehicleService(Simulation::VehicleType type);

}  // namespace ZibbleRaiders::Simulation
