#pragma once
// Prototypes of the kit's transform and physics components, so that authored entities (soldiers,
// pads, zones, items) come with their body and collider, and the physics material asset they
// name.

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Friction and restitution of a surface ("PhysicsMaterial").
class PhysicsMaterialAsset : public AssetObject {
 public:
  PhysicsMaterial Material{};
};

class Transform3DPrototype final : public Simkit::ComponentPrototypeOf<Transform3D> {
 public:
  static constexpr const char* TypeName = "Transform3DPrototype";
  FPVector3 Position{};
  // Euler angles in degrees.
  FPVector3 Rotation{};

  void Materialize(Frame& frame, Transform3D& component, const MaterializationContext& context) const override;
  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Position", Position);
    visit("Rotation", Rotation);
  }
};

class PhysicsCollider3DPrototype final : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsCollider3D> {
 public:
  static constexpr const char* TypeName = "PhysicsCollider3DPrototype";
  ShapeConfig Shape{};
  std::int32_t Layer = 0;
  bool IsTrigger = false;
  // The default material when none is named.
  AssetRef<PhysicsMaterialAsset> Material{};

  void Materialize(Frame& frame, Simkit::Physics::PhysicsCollider3D& component,
                   const MaterializationContext& context) const override;
  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Shape", Shape);
    visit("Layer", Layer);
    visit("IsTrigger", IsTrigger);
    visit("Material", Material);
  }
};

// The inertia comes from the entity's collider, so the collider's prototype comes first.
class PhysicsBody3DPrototype final : public Simkit::ComponentPrototypeOf<Simkit::Physics::PhysicsBody3D> {
 public:
  static constexpr const char* TypeName = "PhysicsBody3DPrototype";
  FP Mass = FP::One;
  bool IsKinematic = false;
  FP Drag{};
  FP AngularDrag{};
  FP GravityScale = FP::One;
  bool FreezeRotationX = false;
  bool FreezeRotationY = false;
  bool FreezeRotationZ = false;
  bool AllowSleep = true;

  void Materialize(Frame& frame, Simkit::Physics::PhysicsBody3D& component,
                   const MaterializationContext& context) const override;
  template <typename Visit>
  void VisitAuthored(Visit&& visit) {
    visit("Mass", Mass);
    visit("IsKinematic", IsKinematic);
    visit("Drag", Drag);
    visit("AngularDrag", AngularDrag);
    visit("GravityScale", GravityScale);
    visit("FreezeRotationX", FreezeRotationX);
    visit("FreezeRotationY", FreezeRotationY);
    visit("FreezeRotationZ", FreezeRotationZ);
    visit("AllowSleep", AllowSleep);
  }
};

}  // namespace ZibbleRaiders::Simulation
