#pragma once
// Narrow phase: contacts between two convex pieces, and ray tests against one piece. Every routine
// is integer-only and visits its inputs in a fixed order, so results are identical on every peer.
#include <cstdint>

#include "simkit/Math.h"

namespace Simkit::Physics::Internal {

using V3 = FPVector3;

constexpr FP Raw(int64_t raw) { return FP::FromRaw(raw); }
inline FP Dot(V3 a, V3 b) { return FPVector3::Dot(a, b); }
inline V3 Cross(V3 a, V3 b) { return FPVector3::Cross(a, b); }
inline FP Abs(FP v) { return FPMath::Abs(v); }
inline FP Min(FP a, FP b) { return a < b ? a : b; }
inline FP Max(FP a, FP b) { return a > b ? a : b; }
inline FP Clamp01(FP v) { return FPMath::Clamp01(v); }
// A direction perpendicular to n (n need not be unit).
V3 AnyPerpendicular(V3 n);
// Length and unit vector as FPVector3 gives them, through the kit's quicker integer root.
inline FP Length(V3 v) { return FP::FromRaw(static_cast<int64_t>(FPMath::ISqrt(v.SqrMagnitudeRaw()))); }
// Unit vector, or fallback for a zero vector.
[[gnu::always_inline]] inline V3 NormalizedOr(V3 v, V3 fallback) {
  const int64_t m = static_cast<int64_t>(FPMath::ISqrt(v.SqrMagnitudeRaw()));
  if (m == 0) return fallback;
  if (m == FP::RawOne) return v;  // divides by exactly one
  const FP l = FP::FromRaw(m);
  return {v.X / l, v.Y / l, v.Z / l};
}
// FPMath::Sqrt, for non-negative v.
inline FP Root(FP v) {
  if (v.RawValue < (int64_t{1} << 48))
    return FP::FromRaw(static_cast<int64_t>(FPMath::ISqrt(static_cast<uint64_t>(v.RawValue) << 16)));
  return FPMath::Sqrt(v);
}

// A piece placed in the world: sphere, capsule, box or triangle.
enum class PieceKind : uint8_t { Sphere, Capsule, Box, Triangle };
struct Piece {
  PieceKind Kind = PieceKind::Sphere;
  V3 Center{};  // sphere, capsule, box; a triangle's first corner
  FPQuaternion Rotation = FPQuaternion::Identity;
  FP Radius{};   // sphere, capsule
  V3 Extents{};  // box
  V3 A{}, B{};   // capsule segment ends; triangle corners A, B, C
  V3 C{};
  V3 Normal{};  // triangle unit normal
  // Triangle edge planes (inward unit normals and offsets), when precomputed.
  const V3* EdgeNormals = nullptr;
  const FP* EdgeOffsets = nullptr;
  // Unit directions A->B, B->C, C->A, when precomputed.
  const V3* EdgeDirs = nullptr;
};

Piece SpherePiece(V3 center, FP radius);
Piece CapsulePiece(V3 center, FPQuaternion rotation, FP radius, FP extent);
Piece BoxPiece(V3 center, FPQuaternion rotation, V3 extents);
Piece TrianglePiece(V3 a, V3 b, V3 c, V3 unitNormal);

struct Contact {
  V3 Point{};  // halfway between the two surfaces
  FP Depth{};  // overlap; negative is a gap
};
constexpr int MaxManifoldPoints = 4;
struct Manifold {
  V3 Normal{};  // unit, from the second piece towards the first
  int Count = 0;
  Contact Points[MaxManifoldPoints];
  FP MaxDepth() const;
  void Add(V3 point, FP depth);
  void Flip();
};

// Contacts between a and b when they overlap or lie within margin of each other. Triangles are
// only ever the second piece and push along their front side.
bool Collide(const Piece& a, const Piece& b, FP margin, Manifold& out);

// Segment tests: origin + delta * t for t in [0, 1]. On a hit, t is the first contact and normal
// points back towards the origin side. A segment starting inside hits at t = 0.
bool SegmentPiece(V3 origin, V3 delta, const Piece& p, FP& t, V3& normal);
// The same for a sphere of the given radius swept along the segment.
bool SweptSpherePiece(V3 origin, V3 delta, FP radius, const Piece& p, FP& t, V3& normal, V3& point);

// Two-sided ray-triangle test over origin + delta * t, t in [0, 1]; a segment lying in the
// triangle's plane misses.
bool SegmentTriangle(V3 origin, V3 delta, V3 a, V3 b, V3 c, FP& t);

// Closest points.
FP ClosestTOnSegment(V3 a, V3 b, V3 p);
void ClosestSegmentSegment(V3 p1, V3 q1, V3 p2, V3 q2, V3& c1, V3& c2);
V3 ClosestOnTriangle(V3 p, V3 a, V3 b, V3 c);

}  // namespace Simkit::Physics::Internal
