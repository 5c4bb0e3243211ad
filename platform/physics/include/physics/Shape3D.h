#pragma once
// Collision shapes, materials, layers and the records that queries hand back.
#include <cstdint>

#include "simkit/Math.h"

namespace Simkit::Physics {

enum class Shape3DType : int32_t {
  None = 0,
  Sphere = 1,
  Box = 2,
  Mesh = 4,
  Terrain = 8,
  Compound = 16,
  Capsule = 32
};

// Friction and restitution of a surface; a pair uses the mean friction and the larger restitution.
struct PhysicsMaterial {
  FP Friction = FP::Half;
  FP Restitution = FP::Zero;

  friend constexpr bool operator==(const PhysicsMaterial&, const PhysicsMaterial&) = default;
};

// One convex shape placed in its entity's space. A capsule is the set of points within Radius of
// the segment from -Extent to +Extent along the local y axis.
struct Shape3D {
  Shape3DType Type = Shape3DType::None;
  int32_t UserTag = 0;
  FPVector3 PositionOffset{};
  FPQuaternion RotationOffset = FPQuaternion::Identity;
  FP Radius{};          // sphere, capsule
  FP Extent{};          // capsule: half length of the straight part
  FPVector3 Extents{};  // box: half size per axis
  FP BoundingRadius{};  // of the shape around its own centre

  friend constexpr bool operator==(const Shape3D&, const Shape3D&) = default;

  // Negative sizes are an ArgumentOutOfRangeError; zero sizes are allowed (a point, a flat box).
  static Shape3D CreateSphere(FP radius, FPVector3 positionOffset = {});
  static Shape3D CreateBox(FPVector3 extents, FPVector3 positionOffset = {},
                           FPQuaternion rotationOffset = FPQuaternion::Identity);
  static Shape3D CreateCapsule(FP radius, FP extent, FPVector3 positionOffset = {},
                               FPQuaternion rotationOffset = FPQuaternion::Identity);
};

// Layers are 0..31; a mask has bit n set for layer n.
using LayerMask = uint32_t;
inline constexpr LayerMask AllLayers = 0xFFFFFFFFu;
constexpr LayerMask LayerBit(int32_t layer) { return (layer >= 0 && layer < 32) ? (1u << layer) : 0u; }

// What a query looks at. Statics are the map's colliders; kinematic covers kinematic bodies and
// colliders without a body.
enum class QueryOptions : uint32_t {
  None = 0,
  HitStatics = 1,
  HitKinematics = 2,
  HitDynamics = 4,
  HitTriggers = 8,
  // Overlaps also compute the contact point and normal (casts always do).
  ComputeDetailedInfo = 16,
  HitAll = 7,
};
constexpr QueryOptions operator|(QueryOptions a, QueryOptions b) {
  return static_cast<QueryOptions>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasOption(QueryOptions set, QueryOptions flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

}  // namespace Simkit::Physics
