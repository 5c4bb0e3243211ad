/*
 * Turns authored pose, collider and body settings into the kit's own components, and registers
 * their readers along with the physics material asset. Materialize is written by hand here because
 * the components are built through factories and conversions, not copied field by field. The body
 * takes its shape from the collider already on the entity, so the collider has to be in the frame
 * before the body is materialized.
 */
#include <ZibbleRaiders/Simulation/Prototypes/KitPrototypes.h>

#include <string>

#include "Configs/ConfigReaders.h"
#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsBody3D;
using Simkit::Physics::PhysicsCollider3D;

void Transform3DPrototype::Materialize(Frame& /*frame*/, Transform3D& component,
                                       const MaterializationContext& /*context*/) const {
  component.Position = Position;
  // Rotation is authored as Euler angles and stored as a quaternion.
  component.Rotation = FPQuaternion::Euler(Rotation);
}

void PhysicsCollider3DPrototype::Validate() const {
  if (Layer < 0 || Layer > 31)
    throw Simkit::FormatError("Member \"Layer\": " + std::to_string(Layer) + " is no physics layer (0..31)");
  if (Shape.Type == Simkit::Physics::Shape3DType::None)
    throw Simkit::FormatError("Member \"Shape\": a collider needs a sphere, box or capsule");
  RequireNotNegative(Friction, "Friction", "it is a coefficient");
  RequireNotNegative(Restitution, "Restitution", "it is a coefficient");
}

void PhysicsCollider3DPrototype::Materialize(Frame& /*frame*/, PhysicsCollider3D& component,
                                             const MaterializationContext& /*context*/) const {
  component = PhysicsCollider3D::Create(Shape, Layer, Simkit::Physics::PhysicsMaterial{Friction, Restitution},
                                        IsTrigger);
}

void PhysicsBody3DPrototype::Validate() const {
  // Only a dynamic body needs a mass above zero; a kinematic one passes with 0.
  if (!IsKinematic && Mass <= FP::Zero)
    throw Simkit::FormatError("Member \"Mass\": " + Mass.ToString() +
                              " is not above zero; a dynamic body needs a mass");
  RequireNotNegative(Drag, "Drag", "it is a damping");
  RequireNotNegative(AngularDrag, "AngularDrag", "it is a damping");
  // Three axis bits give 0 to 7; 5, for example, sets bits 0 and 2.
  if (FreezeRotation < 0 || FreezeRotation > 7)
    throw Simkit::FormatError("Member \"FreezeRotation\": " + std::to_string(FreezeRotation) +
                              " is no set of axes (bits 0..2)");
}

void PhysicsBody3DPrototype::Materialize(Frame& frame, PhysicsBody3D& component,
                                         const MaterializationContext& context) const {
  PhysicsCollider3D collider{};
  // The shape feeds the dynamic body's creation. Without a collider, or with a compound one, a
  // sphere of size one half stands in, so a body materialized before its collider silently gets
  // the sphere.
  const Shape3D shape = frame.TryGet<PhysicsCollider3D>(context.Entity, collider) &&
                                collider.Shape.Type != Simkit::Physics::Shape3DType::Compound
                            ? collider.Shape
                            : Shape3D::CreateSphere(FP::Half);
  component = IsKinematic ? PhysicsBody3D::CreateKinematic(Mass) : PhysicsBody3D::CreateDynamic(Mass, shape);
  component.Drag = Drag;
  component.AngularDrag = AngularDrag;
  component.GravityScale = GravityScale;
  component.SetAllowedToSleep(AllowSleep);
  // The multiplication moves the authored bits up to where FreezeRotationX sits. This relies on
  // that flag being a single bit with the other two axes directly after it.
  component.SetRotationFreeze(static_cast<std::uint32_t>(FreezeRotation) * PhysicsBody3D::FreezeRotationX);
}

void RegisterKitPrototypes(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<PhysicsMaterialAsset>(
      loader, "PhysicsMaterial", [](const FieldReader& r, PhysicsMaterialAsset& a) {
        r("Friction", a.Material.Friction);
        r("Restitution", a.Material.Restitution);
        RequireNotNegative(a.Material.Friction, "Friction", "it is a coefficient");
        RequireNotNegative(a.Material.Restitution, "Restitution", "it is a coefficient");
      });
  RegisterPrototype<Transform3DPrototype>(loader);
  RegisterPrototype<PhysicsCollider3DPrototype>(loader);
  RegisterPrototype<PhysicsBody3DPrototype>(loader);
}

}  // namespace ZibbleRaiders::Simulation
