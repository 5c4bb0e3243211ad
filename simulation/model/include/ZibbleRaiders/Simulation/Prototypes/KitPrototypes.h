#pragma once
// Authored forms of the kit's own components, so that entity prototypes (soldiers, vehicles,
// pads, zones, items) can place an entity in the world and give it a collider and a body, and the
// physics material asset that the character states switch between. They have no field table (the
// records are the kit's), so their members are listed here by hand.

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Friction and restitution of a surface ("PhysicsMaterial"), named by the character config for
// each of its states.
class PhysicsMaterialAsset : public AssetObject {
 public:
  PhysicsMaterial Material{};
};

// A pose; the map and the spawners move it where the entity belongs.
class Transform3DPrototype final : public Simkit::ComponentPrototypeOf<Transform3D> {
 public:
  static constexpr const char* TypeName = "Transform3DPrototype";
  FPVector3 Position{};
  // Euler angles in degrees.
  FPVector3 Rotation{};

  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Position", Position);
    visit("Rotation", Rotation);
  }
  void Validate() const {}
  void Materialize(Frame& frame, Transform3D& component,
                   const MaterializationContext& context) const override;
};

class PhysicsCollider3DPrototype final
    : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsCollider3D> {
 public:
  static constexpr const char* TypeName = "PhysicsCollider3DPrototype";
  Shape3D Shape{};
  std::int32_t Layer = 0;
  bool IsTrigger = false;
  FP Friction = FP::Half;
  FP Restitution{};

  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Shape", Shape);
    visit("Layer", Layer);
    visit("IsTrigger", IsTrigger);
    visit("Friction", Friction);
    visit("Restitution", Restitution);
  }
  // A layer outside 0..31 or a missing shape.
  void Validate() const;
  void Materialize(Frame& frame, Simkit::Physics::PhysicsCollider3D& component,
                   const MaterializationContext& context) const override;
};

// The inertia follows the collider authored before the body (a sphere of radius 0.5 without one).
class PhysicsBody3DPrototype final : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsBody3D> {
 public:
  static constexpr const char* TypeName = "PhysicsBody3DPrototype";
  FP Mass = FP::One;
  bool IsKinematic = false;
  FP Drag{};
  FP AngularDrag{};
  FP GravityScale = FP::One;
  bool AllowSleep = true;
  // World axes the body does not turn about: bit 0 x, bit 1 y, bit 2 z.
  std::int32_t FreezeRotation = 0;

  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Mass", Mass);
    visit("IsKinematic", IsKinematic);
    visit("Drag", Drag);
    visit("AngularDrag", AngularDrag);
    visit("GravityScale", GravityScale);
    visit("AllowSleep", AllowSleep);
    visit("FreezeRotation", FreezeRotation);
  }
  // A dynamic body needs a positive mass; drags cannot be negative.
  void Validate() const;
  void Materialize(Frame& frame, Simkit::Physics::PhysicsBody3D& component,
                   const MaterializationContext& context) const override;
};

}  // namespace ZibbleRaiders::Simulation
