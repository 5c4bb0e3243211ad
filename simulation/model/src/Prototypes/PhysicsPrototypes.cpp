#include <ZibbleRaiders/Simulation/Prototypes/PhysicsPrototypes.h>

#include <string>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

void Transform3DPrototype::Materialize(Frame& /*frame*/, Transform3D& component,
                                       const MaterializationContext& /*context*/) const {
  component = Transform3D{Position, FPQuaternion::Euler(Rotation)};
}

void PhysicsCollider3DPrototype::Materialize(Frame& /*frame*/, Physics::PhysicsCollider3D& component,
                                             const MaterializationContext& /*context*/) const {
  component = Physics::PhysicsCollider3D::Create(Shape, Layer, Material, IsTrigger);
}

void PhysicsCollider3DPrototype::Validate() const {
  if (Layer < 0 || Layer > 31)
    PrototypeChecks::Fail(TypeName, "Layer", std::to_string(Layer) + " is outside 0..31");
  if (Shape.Type == Physics::Shape3DType::None) PrototypeChecks::Fail(TypeName, "Shape", "is not set");
  PrototypeChecks::NotNegative(TypeName, "Material.Friction", Material.Friction);
  PrototypeChecks::NotNegative(TypeName, "Material.Restitution", Material.Restitution);
}

void PhysicsBody3DPrototype::Materialize(Frame& frame, Physics::PhysicsBody3D& component,
                                         const MaterializationContext& context) const {
  Physics::PhysicsCollider3D collider{};
  const Shape3D shape = frame.TryGet<Physics::PhysicsCollider3D>(context.Entity, collider)
                            ? collider.Shape
                            : Shape3D::CreateSphere(FP::Half);
  component = IsKinematic ? Physics::PhysicsBody3D::CreateKinematic(Mass)
                          : Physics::PhysicsBody3D::CreateDynamic(Mass, shape);
  component.Drag = Drag;
  component.AngularDrag = AngularDrag;
  component.GravityScale = GravityScale;
}

void PhysicsBody3DPrototype::Validate() const {
  PrototypeChecks::Positive(TypeName, "Mass", Mass);
  PrototypeChecks::NotNegative(TypeName, "Drag", Drag);
  PrototypeChecks::NotNegative(TypeName, "AngularDrag", AngularDrag);
}

void RegisterPhysicsPrototypes(Simkit::Json::AssetLoader& loader) {
  loader.RegisterComponentPrototype<Transform3DPrototype>(
      Transform3DPrototype::TypeName,
      [](const nlohmann::json& j, Transform3DPrototype& p, Simkit::Json::AssetLoader&) {
        const FieldReader r(j, Transform3DPrototype::TypeName);
        r("Position", p.Position);
        r("Rotation", p.Rotation);
      });
  loader.RegisterComponentPrototype<PhysicsCollider3DPrototype>(
      PhysicsCollider3DPrototype::TypeName,
      [](const nlohmann::json& j, PhysicsCollider3DPrototype& p, Simkit::Json::AssetLoader&) {
        const FieldReader r(j, PhysicsCollider3DPrototype::TypeName);
        r("Shape", p.Shape);
        r("Layer", p.Layer);
        r("IsTrigger", p.IsTrigger);
        r.Object("Material", [&](const FieldReader& m) {
          m("Friction", p.Material.Friction);
          m("Restitution", p.Material.Restitution);
        });
        p.Validate();
      });
  loader.RegisterComponentPrototype<PhysicsBody3DPrototype>(
      PhysicsBody3DPrototype::TypeName,
      [](const nlohmann::json& j, PhysicsBody3DPrototype& p, Simkit::Json::AssetLoader&) {
        const FieldReader r(j, PhysicsBody3DPrototype::TypeName);
        r("Mass", p.Mass);
        r("IsKinematic", p.IsKinematic);
        r("Drag", p.Drag);
        r("AngularDrag", p.AngularDrag);
        r("GravityScale", p.GravityScale);
        p.Validate();
      });
}

}  // namespace ZibbleRaiders::Simulation
