#pragma once
// Prototypes of the kit's transform and physics components, so that authored entities (explosions,
// deployables, structures, drones, map items) can start with a pose, a collider and a body.

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeChecks.h>

namespace ZibbleRaiders::Simulation {

// A pose; spawners usually replace it with their own.
class Transform3DPrototype final : public Simkit::ComponentPrototypeOf<Transform3D>, public IPrototypeChecks {
 public:
  static constexpr const char* TypeName = "Transform3DPrototype";
  FPVector3 Position{};
  // Euler degrees.
  FPVector3 Rotation{};
  void Materialize(Frame& frame, Transform3D& component,
                   const MaterializationContext& context) const override;
};

class PhysicsCollider3DPrototype final
    : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsCollider3D>,
      public IPrototypeChecks {
 public:
  static constexpr const char* TypeName = "PhysicsCollider3DPrototype";
  ShapeConfig Shape{};
  std::int32_t Layer = 0;
  bool IsTrigger = false;
  PhysicsMaterial Material{};
  void Materialize(Frame& frame, Simkit::Physics::PhysicsCollider3D& component,
                   const MaterializationContext& context) const override;
  void Validate() const override;
};

// Inertia comes from the entity's collider shape, which is authored before the body.
class PhysicsBody3DPrototype final : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsBody3D>,
                                     public IPrototypeChecks {
 public:
  static constexpr const char* TypeName = "PhysicsBody3DPrototype";
  FP Mass = FP::One;
  bool IsKinematic = false;
  FP Drag{};
  FP AngularDrag{};
  FP GravityScale = FP::One;
  void Materialize(Frame& frame, Simkit::Physics::PhysicsBody3D& component,
                   const MaterializationContext& context) const override;
  void Validate() const override;
};

}  // namespace ZibbleRaiders::Simulation
