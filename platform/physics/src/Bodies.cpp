/*
 * Builds shapes, bodies and colliders and keeps the derived values in them consistent. The shape
 * factories store a bounding radius, which compound colliders combine and CreateDynamic uses to
 * approximate the inertia of shapes it has no formula for. Bodies store inverse mass and a
 * diagonal inverse inertia in local space; WorldInverseInertia rotates that into the world when an
 * angular impulse arrives. Forces and torques only add to accumulators, while impulses change the
 * velocities at once. The rest covers layer lookups, component registration and a ray test.
 */
#include <algorithm>

#include "Collide.h"
#include "physics/Physics3D.h"

namespace Simkit::Physics {

using namespace Internal;

namespace {

// Zero stands for "cannot turn about this axis" in an inverse, so zero or negative input maps to
// zero instead of dividing by it.
FP Reciprocal(FP v) { return v > FP::Zero ? FP::One / v : FP::Zero; }

// The farthest point from the shape's own centre, leaving PositionOffset out: a capsule reaches
// its cap tip, a box its corner, so half sizes (1, 2, 2) give 3. Other types keep the radius they
// already carry.
FP BoundingRadiusOf(const Shape3D& s) {
  switch (s.Type) {
    case Shape3DType::Sphere:
      return s.Radius;
    case Shape3DType::Capsule:
      return s.Radius + s.Extent;
    case Shape3DType::Box:
      return s.Extents.Magnitude();
    default:
      return s.BoundingRadius;
  }
}

}  // namespace

Shape3D Shape3D::CreateSphere(FP radius, FPVector3 positionOffset) {
  if (radius < FP::Zero) ThrowArgumentOutOfRange("radius", "Radius must not be negative");
  Shape3D s;
  s.Type = Shape3DType::Sphere;
  s.Radius = radius;
  s.PositionOffset = positionOffset;
  s.BoundingRadius = BoundingRadiusOf(s);
  return s;
}

Shape3D Shape3D::CreateBox(FPVector3 extents, FPVector3 positionOffset, FPQuaternion rotationOffset) {
  if (extents.X < FP::Zero || extents.Y < FP::Zero || extents.Z < FP::Zero)
    ThrowArgumentOutOfRange("extents", "Extents must not be negative");
  Shape3D s;
  s.Type = Shape3DType::Box;
  s.Extents = extents;
  s.PositionOffset = positionOffset;
  s.RotationOffset = rotationOffset.Normalized();
  s.BoundingRadius = BoundingRadiusOf(s);
  return s;
}

Shape3D Shape3D::CreateCapsule(FP radius, FP extent, FPVector3 positionOffset, FPQuaternion rotationOffset) {
  if (radius < FP::Zero) ThrowArgumentOutOfRange("radius", "Radius must not be negative");
  if (extent < FP::Zero) ThrowArgumentOutOfRange("extent", "Extent must not be negative");
  Shape3D s;
  s.Type = Shape3DType::Capsule;
  s.Radius = radius;
  s.Extent = extent;
  s.PositionOffset = positionOffset;
  s.RotationOffset = rotationOffset.Normalized();
  s.BoundingRadius = BoundingRadiusOf(s);
  return s;
}

// ---------------------------------------------------------------------------------------------

PhysicsBody3D PhysicsBody3D::CreateDynamic(FP mass, const Shape3D& shape) {
  if (mass <= FP::Zero) ThrowArgumentOutOfRange("mass", "Mass must be positive");
  PhysicsBody3D b{};
  b.Mass = mass;
  b.InverseMass = FP::One / mass;
  b.GravityScale = FP::One;
  b.InertiaScale = FP::One;
  // A compound's children carry their own offsets, so its centre of mass starts at the entity's
  // origin.
  b.DefaultCenterOfMass = b.CenterOfMass =
      shape.Type == Shape3DType::Compound ? FPVector3{} : shape.PositionOffset;
  FPVector3 inertia{};
  const FP two5 = FP::FromRaw(26214);  // 2/5
  switch (shape.Type) {
    case Shape3DType::Box: {
      const FPVector3 e = shape.Extents;
      // Extents are half sizes, so m(2e)^2 / 12 shrinks to m e^2 / 3. Mass 3 with extents (1, 2,
      // 3) gives k = 1 and inertia (13, 10, 5).
      const FP k = mass / 3;  // m (2e)^2 / 12
      inertia = {k * (e.Y * e.Y + e.Z * e.Z), k * (e.X * e.X + e.Z * e.Z), k * (e.X * e.X + e.Y * e.Y)};
      break;
    }
    case Shape3DType::Capsule: {
      // A cylinder of the straight part plus the two caps, by volume share.
      const FP r = shape.Radius, h = shape.Extent * 2;
      // The axis runs along y, so x and z share one value. Mass 12, radius 1 and Extent 1 give h =
      // 2 and side = 7, and the result is (13, 6, 13).
      const FP side = mass * (r * r * 3 + h * h) / 12;
      inertia = {side + mass * r * h / 4, mass * r * r / 2, side + mass * r * h / 4};
      break;
    }
    case Shape3DType::Sphere: {
      const FP i = two5 * mass * shape.Radius * shape.Radius;
      inertia = {i, i, i};
      break;
    }
    default: {
      // Treated as a solid sphere of the bounding radius. For a compound, pass the Shape of a
      // finished collider, since CreateCompound is what fills that radius in.
      const FP r = shape.BoundingRadius;
      const FP i = two5 * mass * r * r;
      inertia = {i, i, i};
      break;
    }
  }
  // A point-like shape still turns, as a small sphere would.
  const FP minInertia = FP::FromRaw(66);
  // Without this floor of about 0.001, a sphere of radius zero would have zero inertia, which
  // Reciprocal turns into a body that cannot rotate.
  inertia = FPVector3::Max(inertia, FPVector3{minInertia, minInertia, minInertia});
  b.InverseInertia = {Reciprocal(inertia.X), Reciprocal(inertia.Y), Reciprocal(inertia.Z)};
  return b;
}

PhysicsBody3D PhysicsBody3D::CreateKinematic(FP mass) {
  // A mass that is not positive becomes one, so CreateDynamic does not throw. The flag is what
  // marks the body as kinematic; its InverseMass is not zero.
  PhysicsBody3D b = CreateDynamic(mass > FP::Zero ? mass : FP::One, Shape3D::CreateSphere(FP::Half));
  b.Flags |= Kinematic;
  return b;
}

void PhysicsBody3D::SetMass(FP mass) {
  if (mass <= FP::Zero) ThrowArgumentOutOfRange("mass", "Mass must be positive");
  // Inertia grows in proportion to mass, so its inverse scales by old over new: going from 2 to 4
  // halves it. This has to read Mass before it is overwritten; a body with no mass yet keeps its
  // inverse inertia.
  const FP ratio = Mass > FP::Zero ? Mass / mass : FP::One;
  InverseInertia = InverseInertia * ratio;
  Mass = mass;
  InverseMass = FP::One / mass;
}

void PhysicsBody3D::AddForce(FPVector3 force) {
  Force += force;
  WakeUp();
}

void PhysicsBody3D::AddForceAtPosition(FPVector3 force, FPVector3 worldPoint, const Transform3D& transform) {
  Force += force;
  // The lever arm starts at the centre of mass, so a force through it adds no torque. An arm of
  // (1, 0, 0) with force (0, 0, 2) adds (0, -2, 0).
  Torque += Cross(worldPoint - WorldCenterOfMass(transform), force);
  WakeUp();
}

void PhysicsBody3D::AddTorque(FPVector3 torque) {
  Torque += torque;
  WakeUp();
}

void PhysicsBody3D::AddLinearImpulse(FPVector3 impulse) {
  Velocity += impulse * InverseMass;
  WakeUp();
}

void PhysicsBody3D::AddLinearImpulseAtPosition(FPVector3 impulse, FPVector3 worldPoint,
                                               const Transform3D& transform) {
  Velocity += impulse * InverseMass;
  // This call also wakes the body.
  AddAngularImpulse(Cross(worldPoint - WorldCenterOfMass(transform), impulse), transform);
}

void PhysicsBody3D::AddAngularImpulse(FPVector3 impulse, const Transform3D& transform) {
  // Frozen axes have zero rows and columns in this matrix, so an impulse about them is dropped.
  AngularVelocity += WorldInverseInertia(transform.Rotation) * impulse;
  WakeUp();
}

FPVector3 PhysicsBody3D::GetPointVelocity(FPVector3 worldPoint, const Transform3D& transform) const {
  // Spin (0, 1, 0) moves a point at (1, 0, 0) from the centre of mass by an extra (0, 0, -1).
  return Velocity + Cross(AngularVelocity, worldPoint - WorldCenterOfMass(transform));
}

FPVector3 PhysicsBody3D::GetInertia() const {
  // Worked out from the stored inverse, so it can differ slightly from what was set. Zero here
  // means a locked axis.
  return {Reciprocal(InverseInertia.X), Reciprocal(InverseInertia.Y), Reciprocal(InverseInertia.Z)};
}

void PhysicsBody3D::SetInertia(FPVector3 inertia) {
  // A component of zero or less locks that axis, as CreateDynamic's floor is not applied.
  // InertiaScale is not multiplied in either.
  InverseInertia = {Reciprocal(inertia.X), Reciprocal(inertia.Y), Reciprocal(inertia.Z)};
}

void PhysicsBody3D::SetInertiaScale(FP scale) {
  if (scale <= FP::Zero) ThrowArgumentOutOfRange("scale", "Inertia scale must be positive");
  const FP old = InertiaScale > FP::Zero ? InertiaScale : FP::One;
  // Taking the old scale out first makes the scale absolute: setting 2 and then 4 leaves a quarter
  // of the unscaled inverse, not an eighth.
  InverseInertia = InverseInertia * old / scale;
  InertiaScale = scale;
}

FPMatrix3x3 PhysicsBody3D::WorldInverseInertia(const FPQuaternion& rotation) const {
  if (IsKinematic() || (Flags & FreezeRotationAll) == FreezeRotationAll) return FPMatrix3x3{};
  // R * diag(I) * R^T entry by entry, as the matrix products round it: (R D)_ik is R_ik I_k (D's
  // zeros add nothing), and M_ij is the sum over k of (R_ik I_k) R_jk. A frozen axis clears its row
  // and column, so only the entries between free axes are worked out (a character turns about y
  // alone: one entry instead of two full products).
  if ((Flags & FreezeRotationAll) == (FreezeRotationX | FreezeRotationZ) && rotation.X == FP::Zero &&
      rotation.Z == FP::Zero) {
    // Turned about y alone, R's middle row is exactly (0, 1, 0), so the one free entry is I_y.
    FPMatrix3x3 m{};
    m.M11 = InverseInertia.Y;
    return m;
  }
  const FPMatrix3x3 r = FPMatrix3x3::FromQuaternion(rotation);
  const FPVector3 rows[3] = {r.Row(0), r.Row(1), r.Row(2)};
  const bool free[3] = {(Flags & FreezeRotationX) == 0, (Flags & FreezeRotationY) == 0,
                        (Flags & FreezeRotationZ) == 0};
  FPVector3 scaled[3]{};
  // Rows of frozen axes stay zero.
  for (int i = 0; i < 3; ++i)
    if (free[i])
      scaled[i] = {rows[i].X * InverseInertia.X, rows[i].Y * InverseInertia.Y, rows[i].Z * InverseInertia.Z};
  FP m[3][3]{};
  // M_ij and M_ji scale different rows before the second product, so they can round differently.
  // Mirroring one half onto the other could change results in the last bit.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (free[i] && free[j])
        m[i][j] = scaled[i].X * rows[j].X + scaled[i].Y * rows[j].Y + scaled[i].Z * rows[j].Z;
  return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

// ---------------------------------------------------------------------------------------------

PhysicsCollider3D PhysicsCollider3D::Create(const Shape3D& shape, int32_t layer, PhysicsMaterial material,
                                            bool isTrigger) {
  if (layer < 0 || layer > 31) ThrowArgumentOutOfRange("layer", "Layer must be 0..31");
  // Only CreateCompound fills Children, which a compound needs.
  if (shape.Type == Shape3DType::Compound)
    ThrowArgumentOutOfRange("shape", "Use CreateCompound for compound shapes");
  PhysicsCollider3D c{};
  c.Shape = shape;
  c.Material = material;
  c.Layer = layer;
  c.SetTrigger(isTrigger);
  return c;
}

PhysicsCollider3D PhysicsCollider3D::CreateCompound(Frame& frame, std::span<const Shape3D> shapes,
                                                    int32_t layer, PhysicsMaterial material, bool isTrigger) {
  if (layer < 0 || layer > 31) ThrowArgumentOutOfRange("layer", "Layer must be 0..31");
  PhysicsCollider3D c{};
  c.Shape.Type = Shape3DType::Compound;
  c.Material = material;
  c.Layer = layer;
  c.SetTrigger(isTrigger);
  // The list is allocated in the frame with room for every child; the collider reaches it through
  // Children, resolved against a frame.
  c.Children = frame.AllocateList<Shape3D>(static_cast<uint32_t>(shapes.size()));
  FrameList<Shape3D> list = frame.ResolveList(c.Children);
  FP radius{};
  for (const Shape3D& s : shapes) {
    if (s.Type != Shape3DType::Sphere && s.Type != Shape3DType::Box && s.Type != Shape3DType::Capsule)
      ThrowArgumentOutOfRange("shapes", "Compound children must be spheres, boxes or capsules");
    list.Add(s);
    // Measured from the entity's origin: a child of radius 1 at distance 3 and one of radius 2 at
    // the origin give 4. Each child's stored BoundingRadius is trusted, so a shape filled in by
    // hand must set it. No shapes give zero.
    radius = Max(radius, s.PositionOffset.Magnitude() + s.BoundingRadius);
  }
  c.Shape.BoundingRadius = radius;
  return c;
}

FPVector3 CollisionInfo3D::AverageContactPoint() const {
  // Avoids dividing by zero. The zero vector could also be a real average, so callers that care
  // should look at ContactCount.
  if (ContactCount <= 0) return {};
  FPVector3 sum{};
  for (int32_t i = 0; i < ContactCount; ++i) sum += ContactPoints[i];
  return sum / ContactCount;
}

// ---------------------------------------------------------------------------------------------

int32_t PhysicsSettings3D::LayerIndex(std::string_view name) const {
  // The lowest index wins when names repeat, and an empty name matches nothing, even a slot
  // without a name.
  for (int32_t i = 0; i < 32; ++i)
    if (!name.empty() && LayerNames[static_cast<size_t>(i)] == name) return i;
  return -1;
}

bool PhysicsSettings3D::LayersCollide(int32_t a, int32_t b) const {
  // Also keeps the shift below within the 32 bits of a row.
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return ((LayerMatrix[static_cast<size_t>(a)] >> b) & 1u) != 0;
}

void PhysicsSettings3D::SetLayersCollide(int32_t a, int32_t b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) ThrowArgumentOutOfRange("layer", "Layer must be 0..31");
  // Both directions are written because LayersCollide reads only row a. Layers 1 and 3 set bit 3
  // of row 1 and bit 1 of row 3.
  auto set = [&](int32_t i, int32_t j) {
    uint32_t& row = LayerMatrix[static_cast<size_t>(i)];
    row = collide ? (row | (1u << j)) : (row & ~(1u << j));
  };
  set(a, b);
  set(b, a);
}

void RegisterComponents() {
  ComponentRegistry::Register<Transform3D>("Transform3D");
  ComponentRegistry::Register<PhysicsBody3D>("PhysicsBody3D");
  ComponentRegistry::Register<PhysicsCollider3D>("PhysicsCollider3D");
  ComponentRegistry::Register<PhysicsState3D>("PhysicsState3D", ComponentFlags::Singleton);
}

// The length of ray matters: t is a fraction of it, so ray (0, -4, 0) with t = 0.5 hits 2 below
// the origin. On a miss hitPoint keeps its old value.
bool RayTriangle(FPVector3 origin, FPVector3 ray, FPVector3 a, FPVector3 b, FPVector3 c,
                 FPVector3& hitPoint) {
  FP t{};
  if (!SegmentTriangle(origin, ray, a, b, c, t)) return false;
  hitPoint = origin + ray * t;
  return true;
}

}  // namespace Simkit::Physics
