#pragma once
// Shared by the step and the queries: colliders turned into world pieces, statics as pieces, and
// the frame's switched-off statics.
#include <vector>

#include "Collide.h"
#include "physics/Physics3D.h"

namespace Simkit::Physics::Internal {

struct WorldPiece {
  Piece Shape;
  int32_t UserTag = 0;
  V3 Min{}, Max{};
};

void AddPiece(const Shape3D& shape, const Transform3D& t, std::vector<WorldPiece>& out);
// AddPiece with the shape's world centre already worked out: t.TransformPoint of its offset, or
// t.Position when it has none.
void AddPieceAt(const Shape3D& shape, const Transform3D& t, V3 center, std::vector<WorldPiece>& out);
// Appends the world pieces of a collider; a compound whose list cannot be read adds nothing.
void AddColliderPieces(Frame& frame, const PhysicsCollider3D& c, const Transform3D& t,
                       std::vector<WorldPiece>& out);
Piece StaticPieceOf(const StaticWorld3D& world, const StaticWorld3D::Item& item);
// The same into an existing piece (a triangle only overwrites what it uses).
void StaticPieceInto(const StaticWorld3D& world, const StaticWorld3D::Item& item, Piece& piece);

// Reads the switched-off bits once per query or step.
class StaticFilter {
 public:
  StaticFilter() = default;  // every static enabled
  explicit StaticFilter(Frame& frame);
  bool Enabled(int32_t index) const {
    if (m_bits == nullptr) return true;
    const int32_t word = index >> 5;
    if (word >= m_count) return true;
    return ((m_bits[word] >> (index & 31)) & 1u) == 0;
  }

 private:
  const uint32_t* m_bits = nullptr;
  int32_t m_count = 0;
};

}  // namespace Simkit::Physics::Internal
