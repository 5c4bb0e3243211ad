/*
 * Derives simple figures from physics shapes and vectors: a collider's centre and bounding radius,
 * a mean vector, and an aim direction against a moving target. The collider functions read
 * compound shapes through Children, and a compound whose list cannot be read counts as having no
 * extent. Nothing is kept between calls.
 */
#include "ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h"

#include <simkit/Frame.h>

namespace ZibbleRaiders::Simulation {

using Simkit::Physics::PhysicsCollider3D;
using Simkit::Physics::Shape3D;
using Simkit::Physics::Shape3DType;

namespace {

// The children of a compound, or false when its list cannot be read.
bool Children(Simkit::Frame& frame, const PhysicsCollider3D& collider, Simkit::FrameList<Shape3D>& out) {
  return collider.Children.IsValid() && frame.TryResolveList(collider.Children, out);
}

}  // namespace

FPVector3 ZibbleRaidersMath::CalculateAverageColliderPosition(Simkit::Frame& frame,
                                                              const PhysicsCollider3D& collider,
                                                              const Simkit::Transform3D& transform) {
  FPVector3 local{};
  switch (collider.Shape.Type) {
    case Shape3DType::None:
      break;
    case Shape3DType::Compound: {
      Simkit::FrameList<Shape3D> children;
      // An unreadable or empty list leaves local at zero, so the result is the transform's own
      // origin; the count test also prevents a division by zero.
      if (Children(frame, collider, children) && children.Count() > 0) {
        for (const Shape3D& child : children) local = local + child.PositionOffset;
        local = local / static_cast<int32_t>(children.Count());
      }
      break;
    }
    default:
      local = collider.Shape.PositionOffset;
      break;
  }
  return transform.TransformPoint(local);
}

FP ZibbleRaidersMath::GetColliderRadius(Simkit::Frame& frame, const PhysicsCollider3D& collider) {
  // Child offsets are ignored here: two children of radius 1 at x = -3 and 3 give 1, where
  // CalculateColliderLocalPositionAndRadius gives 4.
  if (collider.Shape.Type != Shape3DType::Compound) return collider.Shape.BoundingRadius;
  FP radius = FP::Zero;
  Simkit::FrameList<Shape3D> children;
  if (Children(frame, collider, children))
    for (const Shape3D& child : children) radius = FPMath::Max(radius, child.BoundingRadius);
  return radius;
}

void ZibbleRaidersMath::CalculateColliderLocalPositionAndRadius(Simkit::Frame& frame,
                                                                const PhysicsCollider3D& collider,
                                                                FPVector3& localPosition, FP& radius) {
  switch (collider.Shape.Type) {
    case Shape3DType::Sphere:
    case Shape3DType::Box:
      localPosition = collider.Shape.PositionOffset;
      radius = collider.Shape.BoundingRadius;
      return;
    case Shape3DType::Compound: {
      localPosition = FPVector3{};
      radius = FP::Zero;
      Simkit::FrameList<Shape3D> children;
      if (!Children(frame, collider, children) || children.Count() == 0) return;
      FPVector3 sum{};
      for (const Shape3D& child : children) sum = sum + child.PositionOffset;
      localPosition = sum / static_cast<int32_t>(children.Count());
      // Needs the finished centre, hence a second pass. For children of radius 1 at x = -3 and 3
      // the centre is 0 and the radius 1 + 3 = 4, enough to enclose both.
      for (const Shape3D& child : children)
        radius = FPMath::Max(radius,
                             child.BoundingRadius + FPVector3::Distance(localPosition, child.PositionOffset));
      return;
    }
    default:
      throw Simkit::InvalidOperationError(
          "The method or operation is not implemented. (CalculateColliderLocalPositionAndRadius, shape "
          "type " +
          std::to_string(static_cast<int32_t>(collider.Shape.Type)) + ")");
  }
}

FPVector3 ZibbleRaidersMath::VectorAverage(std::span<const FPVector3> vectors) {
  if (vectors.empty()) throw ZibbleRaidersMathException("VectorAverage was called with an empty list");
  FPVector3 sum{};
  for (const FPVector3& v : vectors) sum = sum + v;
  return sum / static_cast<int32_t>(vectors.size());
}

FPVector3 ZibbleRaidersMath::PredictDirection(FPVector3 toTarget, FPVector3 targetVel, FPVector3 velocity,
                                              FP speed, FPVector3 gravity) {
  const FPVector3 dv = targetVel - velocity;
  const FP a = FPVector3::Dot(dv, dv) - speed * speed;
  // The time t solves |toTarget + dv * t| = speed * t, a quadratic with a as its leading factor.
  // Near zero it cannot be divided by, so the aim stays on the target's present place.
  if (FPMath::Abs(a) <= FP::SmallTolerance) return toTarget;
  const FP b = FPVector3::Dot(toTarget, dv) * 2;
  const FP c = FPVector3::Dot(toTarget, toTarget);
  const FP disc = b * b - (a * c) * 4;
  if (disc <= FP::Zero) return toTarget;
  // For a still target 10 away and speed 5: a = -25, b = 0, c = 100, disc = 10000, so t = -100 /
  // -50 = 2.
  const FP t = -(FPMath::Sqrt(disc) + b) / (a * 2);
  // Subtracting the fall raises the aim: with gravity Y = -10 and t = 2 the drop is -20, so the
  // aim goes 20 higher. The result is not normalized.
  const FPVector3 drop{(gravity.X * t) * t / 2, (gravity.Y * t) * t / 2, (gravity.Z * t) * t / 2};
  return toTarget + dv * t - drop;
}

}  // namespace ZibbleRaiders::Simulation
