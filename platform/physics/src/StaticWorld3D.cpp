/*
 * Keeps the unmoving map: colliders, one triangle store shared by the mesh and terrain colliders,
 * and a uniform grid over x and z that finds them. Reset sizes the stores, the caller fills them
 * and assigns triangle ranges, and Build then flattens everything into items, each a whole sphere
 * or box or a single triangle, with raw fixed-point bounds. BuildGrid sorts those items into
 * cells, and SegmentItem tests one item against a segment. Changing a range or clearing drops the
 * built state, so Build has to run again.
 */
#include "physics/StaticWorld3D.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "Collide.h"

namespace Simkit::Physics {

using namespace Internal;

namespace {

__extension__ typedef __int128 I128;
constexpr int64_t kMaxCellsPerAxis = 1024;

[[noreturn]] void Fail(const char* param, const std::string& message) {
  ThrowArgumentOutOfRange(param, message.c_str());
}

}  // namespace

// Derives the plane, edge planes and bounds from the corners, so it must run again whenever a
// corner changes. Edge normals point into the triangle: for corners (0,0,0), (1,0,0), (0,1,0) the
// normal is (0,0,1) and the first edge's normal is (0,1,0). A point in the plane is therefore
// inside when its dot product with each edge normal reaches that edge's offset.
void StaticTriangle3D::ComputeMetadata() {
  Normal = NormalizedOr(Cross(V1 - V0, V2 - V0), FPVector3{});
  PlaneOffset = Dot(Normal, V0);
  const FPVector3 corners[3] = {V0, V1, V2};
  for (int i = 0; i < 3; ++i) {
    const FPVector3 a = corners[i], b = corners[(i + 1) % 3];
    EdgeNormals[i] = NormalizedOr(Cross(Normal, b - a), FPVector3{});
    EdgeOffsets[i] = Dot(EdgeNormals[i], a);
  }
  Min = FPVector3::Min(V0, FPVector3::Min(V1, V2));
  Max = FPVector3::Max(V0, FPVector3::Max(V1, V2));
}

void StaticWorld3D::Reset(int32_t colliderCount, int32_t triangleCount) {
  if (colliderCount < 0) Fail("colliderCount", "Collider count must not be negative");
  if (triangleCount < 0) Fail("triangleCount", "Triangle count must not be negative");
  // Both counts are checked before this, so a rejected call leaves the old map intact.
  Clear();
  m_colliders.assign(static_cast<size_t>(colliderCount), StaticCollider3D{});
  // Build insists that each collider carries its own position, so the indices are filled in here.
  for (int32_t i = 0; i < colliderCount; ++i) m_colliders[static_cast<size_t>(i)].ColliderIndex = i;
  m_triangles.assign(static_cast<size_t>(triangleCount), StaticTriangle3D{});
  m_rangeOffset.assign(static_cast<size_t>(colliderCount), 0);
  m_rangeCount.assign(static_cast<size_t>(colliderCount), 0);
}

void StaticWorld3D::ThrowBadIndex() { Fail("index", "Static collider index out of range"); }

void StaticWorld3D::SetTriangleRange(int32_t colliderIndex, int32_t offset, int32_t count) {
  if (colliderIndex < 0 || colliderIndex >= ColliderCount())
    Fail("colliderIndex", "Static collider index out of range");
  // The sum is taken in 64 bits because two large int32 values could overflow. An empty range
  // starting right at the end of the store passes.
  if (offset < 0 || count < 0 || static_cast<int64_t>(offset) + count > TriangleCount())
    Fail("count", "Triangle range outside the triangle store");
  m_rangeOffset[static_cast<size_t>(colliderIndex)] = offset;
  m_rangeCount[static_cast<size_t>(colliderIndex)] = count;
  m_built = false;
  // Build hands out generations from 1 up, so 0 never matches a built map.
  m_generation = 0;
}

void StaticWorld3D::GetTriangleRange(int32_t colliderIndex, int32_t& offset, int32_t& count) const {
  if (colliderIndex < 0 || colliderIndex >= ColliderCount())
    Fail("colliderIndex", "Static collider index out of range");
  offset = m_rangeOffset[static_cast<size_t>(colliderIndex)];
  count = m_rangeCount[static_cast<size_t>(colliderIndex)];
}

void StaticWorld3D::Clear() {
  m_colliders.clear();
  m_triangles.clear();
  m_rangeOffset.clear();
  m_rangeCount.clear();
  m_items.clear();
  m_bounds.clear();
  m_edgeDirs.clear();
  m_cellStart.clear();
  m_cellItems.clear();
  m_cellMinY.clear();
  m_cellMaxY.clear();
  m_itemCell.clear();
  m_cellsX = m_cellsZ = 0;
  m_built = false;
  m_generation = 0;
}

void StaticWorld3D::Build() {
  m_items.clear();
  m_bounds.clear();
  m_hasTriggers = false;
  // Box contacts need these for every triangle they touch; the map does not change between Builds.
  m_edgeDirs.resize(m_triangles.size() * 3);
  for (size_t t = 0; t < m_triangles.size(); ++t) {
    // Three directions per triangle, at t * 3 + i for the edge from corner i to the next.
    // Degenerate triangles keep their slots too, so triangle indices apply unchanged.
    const StaticTriangle3D& tri = m_triangles[t];
    const FPVector3 v[3] = {tri.V0, tri.V1, tri.V2};
    for (int i = 0; i < 3; ++i)
      m_edgeDirs[t * 3 + static_cast<size_t>(i)] = NormalizedOr(v[(i + 1) % 3] - v[i], FPVector3::Right);
  }
  std::vector<int64_t>& bounds = m_bounds;
  // Items and bounds run in parallel: item k owns six raw values from k * 6, the minimum x, y, z
  // and then the maximum. A triangle of -1 means the whole collider.
  auto addItem = [&](int32_t collider, int32_t triangle, FPVector3 mn, FPVector3 mx) {
    m_items.push_back({collider, triangle});
    bounds.insert(bounds.end(),
                  {mn.X.RawValue, mn.Y.RawValue, mn.Z.RawValue, mx.X.RawValue, mx.Y.RawValue, mx.Z.RawValue});
  };
  for (int32_t i = 0; i < ColliderCount(); ++i) {
    StaticCollider3D& c = m_colliders[static_cast<size_t>(i)];
    if (c.ColliderIndex != i)
      Fail("ColliderIndex",
           "Static collider " + std::to_string(i) + " carries index " + std::to_string(c.ColliderIndex));
    if (c.Layer < 0 || c.Layer > 31)
      Fail("Layer", "Static collider " + std::to_string(i) + " has layer " + std::to_string(c.Layer));
    if (c.IsTrigger) m_hasTriggers = true;
    switch (c.ShapeType) {
      case Shape3DType::Sphere: {
        if (c.Radius < FP::Zero)
          Fail("Radius", "Static collider " + std::to_string(i) + " has a negative radius");
        const FPVector3 r{c.Radius, c.Radius, c.Radius};
        addItem(i, -1, c.Position - r, c.Position + r);
        break;
      }
      case Shape3DType::Box: {
        if (c.Extents.X < FP::Zero || c.Extents.Y < FP::Zero || c.Extents.Z < FP::Zero)
          Fail("Extents", "Static collider " + std::to_string(i) + " has a negative size");
        // Stored back into the collider, so that SegmentItem later tests the same rotation the
        // bounds were made from.
        c.Rotation = c.Rotation.Normalized();
        const FPMatrix3x3 m = FPMatrix3x3::FromQuaternion(c.Rotation);
        // Half size of the turned box along each world axis. With extents (2, 1, 1) and a quarter
        // turn about y, x gets 1 and z gets 2.
        const FPVector3 e{Abs(m.M00) * c.Extents.X + Abs(m.M01) * c.Extents.Y + Abs(m.M02) * c.Extents.Z,
                          Abs(m.M10) * c.Extents.X + Abs(m.M11) * c.Extents.Y + Abs(m.M12) * c.Extents.Z,
                          Abs(m.M20) * c.Extents.X + Abs(m.M21) * c.Extents.Y + Abs(m.M22) * c.Extents.Z};
        // Two raw units of slack against rounding in the fixed-point products above.
        const FPVector3 pad{Raw(2), Raw(2), Raw(2)};
        addItem(i, -1, c.Position - e - pad, c.Position + e + pad);
        break;
      }
      case Shape3DType::Mesh:
      case Shape3DType::Terrain: {
        const int32_t off = m_rangeOffset[static_cast<size_t>(i)], cnt = m_rangeCount[static_cast<size_t>(i)];
        for (int32_t t = off; t < off + cnt; ++t) {
          const StaticTriangle3D& tri = m_triangles[static_cast<size_t>(t)];
          if (tri.IsDegenerate()) continue;
          // Min and Max are taken as stored, so ComputeMetadata must have run on the triangle
          // before Build.
          addItem(i, t, tri.Min, tri.Max);
        }
        break;
      }
      default:
        break;  // no shape: nothing to hit
    }
  }
  BuildGrid();
  m_built = true;
  // One counter for all worlds, atomic for Builds on several threads: no two Builds share a
  // generation, so contacts the physics step kept from one map are not reused for another.
  static std::atomic<uint64_t> builds{0};
  m_generation = ++builds;
}

// A counting sort: count the items per cell, turn the counts into start offsets, then fill. An
// item is listed in every cell its bounds touch. Without items the grid has zero cells.
void StaticWorld3D::BuildGrid() {
  m_cellStart.clear();
  m_cellItems.clear();
  m_cellsX = m_cellsZ = 0;
  if (m_items.empty()) return;
  int64_t minX = INT64_MAX, minZ = INT64_MAX, maxX = INT64_MIN, maxZ = INT64_MIN;
  const size_t n = m_items.size();
  for (size_t i = 0; i < n; ++i) {
    const int64_t* b = &m_bounds[i * 6];
    minX = std::min(minX, b[0]);
    minZ = std::min(minZ, b[2]);
    maxX = std::max(maxX, b[3]);
    maxZ = std::max(maxZ, b[5]);
  }
  // About two items per cell on a map covered evenly, never finer than 1/4 unit, at most
  // kMaxCellsPerAxis per side.
  const int64_t w = std::max<int64_t>(maxX - minX, 1), d = std::max<int64_t>(maxZ - minZ, 1);
  // The product of two raw lengths may exceed 64 bits. Example: 2048 items on 64 by 64 units give
  // sqrt(2 * 4096 / 2048) = 2 units per cell, and so 33 cells per side.
  const I128 area128 = static_cast<I128>(w) * d * 2;
  uint64_t cell = FPMath::ISqrt(static_cast<Simkit::Detail::UInt128>(area128 / static_cast<I128>(n)));
  cell = std::max<uint64_t>(cell, 16384);
  const int64_t longest = std::max(w, d);
  // The + 1 makes longest / cell stay below kMaxCellsPerAxis, so the cell counts below, which add
  // one, cannot exceed it.
  cell = std::max<uint64_t>(cell, static_cast<uint64_t>(longest / kMaxCellsPerAxis + 1));
  m_cellSize = static_cast<int64_t>(cell);
  m_gridMinX = minX;
  m_gridMinZ = minZ;
  m_cellsX = static_cast<int32_t>(w / m_cellSize + 1);
  m_cellsZ = static_cast<int32_t>(d / m_cellSize + 1);
  const size_t cells = static_cast<size_t>(m_cellsX) * static_cast<size_t>(m_cellsZ);
  std::vector<int32_t> counts(cells + 1, 0);
  auto forCells = [&](size_t i, auto&& f) {
    const int64_t* b = &m_bounds[i * 6];
    const int32_t x0 = CellX(b[0]), x1 = CellX(b[3]), z0 = CellZ(b[2]), z1 = CellZ(b[5]);
    for (int32_t z = z0; z <= z1; ++z)
      for (int32_t x = x0; x <= x1; ++x)
        f(static_cast<size_t>(z) * static_cast<size_t>(m_cellsX) + static_cast<size_t>(x));
  };
  for (size_t i = 0; i < n; ++i) forCells(i, [&](size_t c) { ++counts[c + 1]; });
  // Counts sit one slot late, so the running sum yields starts: 2, 0 and 3 items become 0, 2, 2,
  // 5. Cell c owns the entries from start c up to start c + 1.
  for (size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
  m_cellStart = counts;
  m_cellItems.assign(static_cast<size_t>(counts[cells]), 0);
  // Write cursors, one per cell; a copy, because m_cellStart must keep the starts.
  std::vector<int32_t> fill(counts.begin(), counts.end() - 1);
  m_itemCell.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    m_itemCell[i * 2] = CellX(m_bounds[i * 6]);
    m_itemCell[i * 2 + 1] = CellZ(m_bounds[i * 6 + 2]);
  }
  // An empty cell keeps a minimum above its maximum, so no height range overlaps it.
  m_cellMinY.assign(cells, INT64_MAX);
  m_cellMaxY.assign(cells, INT64_MIN);
  // Ascending item order here leaves each cell's list sorted by item index.
  for (size_t i = 0; i < n; ++i) {
    forCells(i, [&](size_t c) {
      m_cellItems[static_cast<size_t>(fill[c]++)] = static_cast<int32_t>(i);
      m_cellMinY[c] = std::min(m_cellMinY[c], m_bounds[i * 6 + 1]);
      m_cellMaxY[c] = std::max(m_cellMaxY[c], m_bounds[i * 6 + 4]);
    });
  }
}

// Hits lie at origin + delta * t with t up to maxT. hit is written only when the result is true.
// Triangles are hit from both sides.
bool StaticWorld3D::SegmentItem(const Item& item, FPVector3 origin, FPVector3 delta, FP maxT,
                                StaticHit3D& hit) const {
  if (item.Triangle >= 0) {
    const StaticTriangle3D& tri = m_triangles[static_cast<size_t>(item.Triangle)];
    const FP denom = Dot(tri.Normal, delta);
    if (denom == FP::Zero) return false;  // edge-on
    const FP num = tri.PlaneOffset - Dot(tri.Normal, origin);
    // Rejects t below 0 or above maxT before paying for the division; the comparisons flip with
    // the sign of denom. From height 5 with delta y -10 onto a floor facing up, denom is -10 and
    // num -5, which passes for maxT 1 and gives t = 0.5.
    if (denom > FP::Zero ? (num < FP::Zero || num > denom * maxT) : (num > FP::Zero || num < denom * maxT))
      return false;
    const FP t = num / denom;
    if (t > maxT) return false;
    const FPVector3 p = origin + delta * t;
    // The slack of 16 raw units, 1/4096 of a unit, keeps rounding from letting a segment slip
    // through the seam between neighbouring triangles.
    for (int i = 0; i < 3; ++i)
      if (Dot(tri.EdgeNormals[i], p) < tri.EdgeOffsets[i] - Raw(16)) return false;
    hit.ColliderIndex = item.Collider;
    hit.T = t;
    hit.Point = p;
    // Turned to face against the segment, whichever side it came from.
    hit.Normal = denom > FP::Zero ? -tri.Normal : tri.Normal;
    return true;
  }
  const StaticCollider3D& c = m_colliders[static_cast<size_t>(item.Collider)];
  // Build makes items without a triangle only for spheres and boxes, so anything that is not a
  // sphere is a box here.
  const Piece piece = c.ShapeType == Shape3DType::Sphere ? SpherePiece(c.Position, c.Radius)
                                                         : BoxPiece(c.Position, c.Rotation, c.Extents);
  FP t{};
  FPVector3 normal{};
  if (!SegmentPiece(origin, delta, piece, t, normal) || t > maxT) return false;
  hit.ColliderIndex = item.Collider;
  hit.T = t;
  hit.Point = origin + delta * t;
  hit.Normal = normal;
  return true;
}

}  // namespace Simkit::Physics
