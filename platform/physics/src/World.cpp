/*
 * Turns colliders into the pieces that collision code works on. Moving shapes become world-space
 * pieces with axis-aligned bounds, appended to a caller's vector; a compound contributes one per
 * supported child. Static items are rebuilt on demand from the static world's triangles and
 * colliders, without bounds. A small filter exposes the frame's list of disabled-static bits.
 */
#include "World.h"

namespace Simkit::Physics::Internal {

namespace {

[[gnu::always_inline]] inline void PieceAt(const Shape3D& shape, const Transform3D& t, V3 center,
                                           std::vector<WorldPiece>& out) {
  WorldPiece w;
  w.UserTag = shape.UserTag;
  const FPQuaternion rot =
      shape.RotationOffset == FPQuaternion::Identity ? t.Rotation : t.Rotation * shape.RotationOffset;
  switch (shape.Type) {
    case Shape3DType::Sphere: {
      w.Shape = SpherePiece(center, shape.Radius);
      const V3 r{shape.Radius, shape.Radius, shape.Radius};
      w.Min = center - r;
      w.Max = center + r;
      break;
    }
    case Shape3DType::Capsule: {
      w.Shape = CapsulePiece(center, rot, shape.Radius, shape.Extent);
      const V3 r{shape.Radius, shape.Radius, shape.Radius};
      w.Min = V3::Min(w.Shape.A, w.Shape.B) - r;
      w.Max = V3::Max(w.Shape.A, w.Shape.B) + r;
      break;
    }
    case Shape3DType::Box: {
      w.Shape = BoxPiece(center, rot, shape.Extents);
      const FPMatrix3x3 m = FPMatrix3x3::FromQuaternion(rot);
      const V3 e = shape.Extents;
      // Taking absolute values stops negative matrix terms from shrinking the bounds. With extents
      // (1, 2, 3) turned 90 degrees about Z, the half size becomes (2, 1, 3).
      const V3 h{Abs(m.M00) * e.X + Abs(m.M01) * e.Y + Abs(m.M02) * e.Z,
                 Abs(m.M10) * e.X + Abs(m.M11) * e.Y + Abs(m.M12) * e.Z,
                 Abs(m.M20) * e.X + Abs(m.M21) * e.Y + Abs(m.M22) * e.Z};
      w.Min = center - h;
      w.Max = center + h;
      break;
    }
    // Returning before the push means an unhandled type adds nothing, including a Compound nested
    // inside another compound.
    default:
      return;
  }
  out.push_back(w);
}

}  // namespace

void AddPiece(const Shape3D& shape, const Transform3D& t, std::vector<WorldPiece>& out) {
  // Most shapes sit at their entity's origin without a turn of their own; rotating a zero
  // offset or composing with the identity gives exactly the inputs back.
  PieceAt(shape, t, shape.PositionOffset == V3{} ? t.Position : t.TransformPoint(shape.PositionOffset), out);
}

// The caller's center is final: PositionOffset is ignored here, while RotationOffset still
// applies.
void AddPieceAt(const Shape3D& shape, const Transform3D& t, V3 center, std::vector<WorldPiece>& out) {
  PieceAt(shape, t, center, out);
}

void AddColliderPieces(Frame& frame, const PhysicsCollider3D& c, const Transform3D& t,
                       std::vector<WorldPiece>& out) {
  if (c.Shape.Type != Shape3DType::Compound) {
    AddPiece(c.Shape, t, out);
    return;
  }
  FrameList<Shape3D> list;
  if (!frame.TryResolveList(c.Children, list)) return;
  for (const Shape3D& s : list) AddPiece(s, t, out);
}

// A negative Triangle index selects the collider branch. The triangle branch assigns only the
// fields below, so a reused p keeps its other values; the collider branch replaces p whole.
void StaticPieceInto(const StaticWorld3D& world, const StaticWorld3D::Item& item, Piece& p) {
  if (item.Triangle >= 0) {
    const StaticTriangle3D& tri = world.Triangles()[item.Triangle];
    p.Kind = PieceKind::Triangle;
    p.A = tri.V0;
    p.B = tri.V1;
    p.C = tri.V2;
    p.Normal = tri.Normal;
    p.Center = tri.V0;
    p.EdgeNormals = tri.EdgeNormals;
    p.EdgeOffsets = tri.EdgeOffsets;
    // Edge directions are stored three per triangle, so triangle 4 starts at entry 12. The piece
    // borrows this storage from world and must not outlive it.
    p.EdgeDirs = world.TriangleEdgeDirs() + static_cast<size_t>(item.Triangle) * 3;
    return;
  }
  const StaticCollider3D& c = world.Collider(item.Collider);
  p = c.ShapeType == Shape3DType::Sphere ? SpherePiece(c.Position, c.Radius)
                                         : BoxPiece(c.Position, c.Rotation, c.Extents);
}

Piece StaticPieceOf(const StaticWorld3D& world, const StaticWorld3D::Item& item) {
  Piece p;
  StaticPieceInto(world, item, p);
  return p;
}

StaticFilter::StaticFilter(Frame& frame) {
  PhysicsState3D* state = nullptr;
  if (!frame.TryGetSingleton(state)) return;
  FrameList<uint32_t> bits;
  if (!frame.TryResolveList(state->StaticDisabledBits, bits)) return;
  m_count = bits.Count();
  // The words are not copied, so m_bits depends on the list's storage staying in place.
  m_bits = m_count > 0 ? bits.begin() : nullptr;
}

}  // namespace Simkit::Physics::Internal
