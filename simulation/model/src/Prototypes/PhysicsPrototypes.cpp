/*
 * Builds transform, collider and body components from their authored prototypes and registers the
 * loaders for them. Values that would break the simulation are rejected while content loads, with
 * an error naming the type and member, so the Materialize methods can copy without testing. The
 * body step looks up the collider already on the same entity, so the collider has to be
 * materialized first for its shape to be used.
 */
#include <ZibbleRaiders/Simulation/Prototypes/PhysicsPrototypes.h>

#include <string>

#include "Configs/ConfigReaders.h"
#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

void Transform3DPrototype::Materialize(Frame&, Transform3D& component, const MaterializationContext&) const {
  // Rotation is authored as Euler angles and becomes a quaternion here.
  component = Transform3D::Create(Position, FPQuaternion::Euler(Rotation));
}

void PhysicsCollider3DPrototype::Materialize(Frame& frame, PhysicsCollider3D& component,
                                             const MaterializationContext&) const {
  // The material is optional: a null lookup falls back to a default PhysicsMaterial.
  const PhysicsMaterialAsset* material = frame.FindAsset(Material);
  component = PhysicsCollider3D::Create(Shape, Layer, material != nullptr ? material->Material : PhysicsMaterial{},
                                        IsTrigger);
}

void PhysicsBody3DPrototype::Materialize(Frame& frame, PhysicsBody3D& component,
                                         const MaterializationContext& context) const {
  PhysicsCollider3D collider{};
  // With no collider on the entity, a sphere of radius one half stands in, so a dynamic body still
  // gets a shape.
  const Shape3D shape = frame.TryGet<PhysicsCollider3D>(context.Entity, collider) ? collider.Shape
                                                                                  : Shape3D::CreateSphere(FP::Half);
  // Only the dynamic body uses the shape; a kinematic one is created from its mass alone.
  component = IsKinematic ? PhysicsBody3D::CreateKinematic(Mass) : PhysicsBody3D::CreateDynamic(Mass, shape);
  component.Drag = Drag;
  component.AngularDrag = AngularDrag;
  component.GravityScale = GravityScale;
  // Each flag adds its own bit or zero, so freezing X and Z leaves rotation about Y free.
  component.SetRotationFreeze((FreezeRotationX ? PhysicsBody3D::FreezeRotationX : 0u) |
                              (FreezeRotationY ? PhysicsBody3D::FreezeRotationY : 0u) |
                              (FreezeRotationZ ? PhysicsBody3D::FreezeRotationZ : 0u));
  component.SetAllowedToSleep(AllowSleep);
}

namespace {

[[noreturn]] void Reject(const char* type, const char* member, const std::string& why) {
  throw Simkit::FormatError(std::string(type) + " member \"" + member + "\": " + why);
}

}  // namespace

void RegisterPhysicsPrototypes(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<PhysicsMaterialAsset>(loader, "PhysicsMaterial", [](const FieldReader& r, PhysicsMaterialAsset& a) {
    r("Friction", a.Material.Friction);
    r("Restitution", a.Material.Restitution);
    if (a.Material.Friction < FP::Zero) Reject("PhysicsMaterial", "Friction", "is negative");
    if (a.Material.Restitution < FP::Zero) Reject("PhysicsMaterial", "Restitution", "is negative");
  });
  RegisterPrototype<Transform3DPrototype>(loader);
  RegisterPrototype<PhysicsCollider3DPrototype>(loader, [](const PhysicsCollider3DPrototype& p) {
    if (p.Shape.Type == Simkit::Physics::Shape3DType::None)
      Reject(PhysicsCollider3DPrototype::TypeName, "Shape", "a collider needs a sphere, box or capsule");
    // Layers 0 and 31 both pass, while -1 and 32 are refused.
    if (p.Layer < 0 || p.Layer > 31)
      Reject(PhysicsCollider3DPrototype::TypeName, "Layer", std::to_string(p.Layer) + " is not a layer (0..31)");
  });
  RegisterPrototype<PhysicsBody3DPrototype>(loader, [](const PhysicsBody3DPrototype& p) {
    // Mass must be above zero, for kinematic bodies too, while both drags may be exactly zero.
    if (p.Mass <= FP::Zero) Reject(PhysicsBody3DPrototype::TypeName, "Mass", p.Mass.ToString() + " is not positive");
    if (p.Drag < FP::Zero) Reject(PhysicsBody3DPrototype::TypeName, "Drag", "is negative");
    if (p.AngularDrag < FP::Zero) Reject(PhysicsBody3DPrototype::TypeName, "AngularDrag", "is negative");
  });
}

}  // namespace ZibbleRaiders::Simulation
