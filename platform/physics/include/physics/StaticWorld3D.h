#pragma once
// The map's static colliders: spheres, boxes and triangle meshes, with one triangle store and a
// uniform grid over all of them (the maps are wide and flat, so x and z are enough). Built once when the map
// loads and shared, read-only, by every frame; which colliders are switched off is frame state (see
// Physics3D.h).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "physics/Shape3D.h"

namespace Simkit::Physics {

struct StaticCollider3D {
  Shape3DType ShapeType = Shape3DType::None;  // Sphere, Box or Mesh
  FPVector3 Position{};
  FPQuaternion Rotation = FPQuaternion::Identity;
  FP Radius{};          // sphere
  FPVector3 Extents{};  // box half size
  int32_t Layer = 0;
  int32_t ColliderIndex = 0;
  int32_t UserTag = 0;
  bool IsTrigger = false;
  PhysicsMaterial Material;
};

struct StaticTriangle3D {
  FPVector3 V0{}, V1{}, V2{};
  int32_t ColliderIndex = 0;
  int32_t TriangleIndex = 0;
  // Derived by ComputeMetadata: unit normal (V0, V1, V2 counter-clockwise around it), plane
  // offset, inward unit edge normals with their offsets, and bounds.
  FPVector3 Normal{};
  FP PlaneOffset{};
  FPVector3 EdgeNormals[3]{};
  FP EdgeOffsets[3]{};
  FPVector3 Min{}, Max{};

  void ComputeMetadata();
  // A triangle without area cannot be hit and pushes nothing.
  bool IsDegenerate() const { return Normal == FPVector3{}; }
};

// One primitive hit of a static query.
struct StaticHit3D {
  int32_t ColliderIndex = -1;
  FP T{};  // along the cast, 0..1
  FPVector3 Point{};
  FPVector3 Normal{};
};

class StaticWorld3D {
 public:
  // Starts a new map: colliderCount zeroed records and room for triangleCount triangles.
  void Reset(int32_t colliderCount, int32_t triangleCount);
  int32_t ColliderCount() const { return static_cast<int32_t>(m_colliders.size()); }
  int32_t TriangleCount() const { return static_cast<int32_t>(m_triangles.size()); }
  // Index out of range: ArgumentOutOfRangeError.
  StaticCollider3D& Collider(int32_t index) {
    if (static_cast<uint32_t>(index) >= m_colliders.size()) ThrowBadIndex();
    return m_colliders[static_cast<size_t>(index)];
  }
  const StaticCollider3D& Collider(int32_t index) const {
    if (static_cast<uint32_t>(index) >= m_colliders.size()) ThrowBadIndex();
    return m_colliders[static_cast<size_t>(index)];
  }
  // The triangle store; colliders write their triangles in place.
  StaticTriangle3D* Triangles() { return m_triangles.data(); }
  const StaticTriangle3D* Triangles() const { return m_triangles.data(); }
  // Registers the triangles [offset, offset + count) as those of a mesh collider.
  void SetTriangleRange(int32_t colliderIndex, int32_t offset, int32_t count);
  // Triangle range of a collider; (0, 0) when it has none.
  void GetTriangleRange(int32_t colliderIndex, int32_t& offset, int32_t& count) const;
  // Checks the records (ArgumentOutOfRangeError for negative sizes, a layer outside 0..31, an
  // index that differs from the record's place or a triangle range outside the store) and
  // builds the grid. Must be called before queries.
  void Build();
  // Back to empty, so that a map can be loaded again.
  void Clear();
  bool IsBuilt() const { return m_built; }
  // Different for every Build of any world (0 while not built), so that what was worked out from
  // a world can tell that it still holds.
  uint64_t Generation() const { return m_generation; }
  // Whether any collider is a trigger.
  bool HasTriggers() const { return m_hasTriggers; }

  // ---- used by the physics step and queries ----
  struct Item {
    int32_t Collider;
    int32_t Triangle;  // -1 for spheres and boxes
  };
  const std::vector<Item>& Items() const { return m_items; }
  // Unit edge directions V0->V1, V1->V2, V2->V0 of each triangle, three per triangle, as of Build.
  const FPVector3* TriangleEdgeDirs() const { return m_edgeDirs.data(); }

  // Calls fn(const Item&) once for every item whose bounds touch the box, in a fixed order.
  template <class F>
  void QueryBounds(const FPVector3& min, const FPVector3& max, F&& fn) const;

  // Segment origin + delta * t, t in [0, 1], against the statics whose layer is in mask.
  // accept(colliderIndex) filters colliders (enabled, trigger). closest: only the nearest hit
  // (in hits[0], the first found on a tie); otherwise every hit, one per primitive, unsorted.
  template <class Accept>
  bool Segment(FPVector3 origin, FPVector3 delta, LayerMask mask, Accept&& accept, bool closest,
               std::vector<StaticHit3D>& hits) const;

 private:
  [[noreturn]] static void ThrowBadIndex();
  void BuildGrid();
  bool SegmentItem(const Item& item, FPVector3 origin, FPVector3 delta, FP maxT, StaticHit3D& hit) const;
  bool ItemTouches(int32_t item, const FPVector3& min, const FPVector3& max) const {
    const int64_t* b = &m_bounds[static_cast<size_t>(item) * 6];
    return !(b[0] > max.X.RawValue || b[3] < min.X.RawValue || b[1] > max.Y.RawValue ||
             b[4] < min.Y.RawValue || b[2] > max.Z.RawValue || b[5] < min.Z.RawValue);
  }
  int32_t CellX(int64_t x) const { return CellOf(x, m_gridMinX, m_cellsX); }
  int32_t CellZ(int64_t z) const { return CellOf(z, m_gridMinZ, m_cellsZ); }
  int32_t CellOf(int64_t v, int64_t min, int32_t count) const {
    if (v <= min) return 0;
    const int64_t c = (v - min) / m_cellSize;
    return c >= count ? count - 1 : static_cast<int32_t>(c);
  }

  std::vector<StaticCollider3D> m_colliders;
  std::vector<StaticTriangle3D> m_triangles;
  std::vector<int32_t> m_rangeOffset, m_rangeCount;
  std::vector<FPVector3> m_edgeDirs;
  // A uniform grid over x and z: every cell lists the items whose bounds reach into it.
  std::vector<Item> m_items;
  std::vector<int64_t> m_bounds;  // min xyz, max xyz per item, raw
  std::vector<int32_t> m_cellStart, m_cellItems;
  std::vector<int32_t> m_itemCell;  // first cell (x, z) of each item
  std::vector<int64_t> m_cellMinY, m_cellMaxY;
  int64_t m_gridMinX = 0, m_gridMinZ = 0, m_cellSize = 1;
  int32_t m_cellsX = 0, m_cellsZ = 0;
  bool m_built = false;
  uint64_t m_generation = 0;
  bool m_hasTriggers = false;
};

namespace Internal {
// The cast fraction at which a segment crosses successive cell boundaries along one axis,
// (boundary - origin) / delta exactly as FP division rounds it (toward zero). The quotient is
// kept as an exact floor quotient and remainder, so each further cell costs additions only;
// values too large for that fall back to dividing per cell.
class AxisWalk {
 public:
  // n: raw distance from the origin to the first boundary; d: raw delta (not zero); step: raw
  // distance between boundaries. Returns the fraction at the first boundary.
  FP Start(int64_t n, int64_t d, int64_t step) {
    m_n = n;
    m_rawD = d;
    m_step = step;
    constexpr int64_t lim = int64_t{1} << 40;
    m_fast = n > -lim && n < lim && d > -lim && d < lim && step > 0 && step < lim;
    if (!m_fast) return FP::FromRaw(m_n) / FP::FromRaw(m_rawD);
    m_d = d < 0 ? -d : d;
    const int64_t a = (d < 0 ? -n : n) * 65536;
    m_q = a / m_d;
    m_r = a % m_d;
    if (m_r < 0) {
      m_r += m_d;
      m_q -= 1;
    }
    return Current();
  }
  FP Next() {
    if (!m_fast) {
      m_n = Simkit::Detail::WrapAdd(m_n, m_rawD < 0 ? -m_step : m_step);
      return FP::FromRaw(m_n) / FP::FromRaw(m_rawD);
    }
    if (m_stepQ < 0) {
      m_stepQ = (m_step * 65536) / m_d;
      m_stepR = (m_step * 65536) % m_d;
    }
    m_q += m_stepQ;
    m_r += m_stepR;
    if (m_r >= m_d) {
      m_r -= m_d;
      m_q += 1;
    }
    return Current();
  }

 private:
  FP Current() const { return FP::FromRaw(m_q + ((m_q < 0 && m_r != 0) ? 1 : 0)); }
  // Below 2^40 raw, |a| < 2^56; an axis only advances from a fraction within the segment, so
  // the quotient stays below 2^58.
  int64_t m_q = 0, m_r = 0, m_d = 1, m_stepQ = -1, m_stepR = 0;
  int64_t m_n = 0, m_rawD = 1, m_step = 0;
  bool m_fast = false;
};
}  // namespace Internal

template <class F>
void StaticWorld3D::QueryBounds(const FPVector3& min, const FPVector3& max, F&& fn) const {
  if (m_items.empty() || min.X > max.X || min.Z > max.Z) return;
  const int32_t x0 = CellX(min.X.RawValue), x1 = CellX(max.X.RawValue);
  const int32_t z0 = CellZ(min.Z.RawValue), z1 = CellZ(max.Z.RawValue);
  // A cell whose items all lie above or below the box holds none that touch it.
  const int64_t minY = min.Y.RawValue, maxY = max.Y.RawValue;
  auto outsideHeight = [&](size_t cell) { return maxY < m_cellMinY[cell] || minY > m_cellMaxY[cell]; };
  if (x0 == x1 && z0 == z1) {
    const size_t cell = static_cast<size_t>(z0) * static_cast<size_t>(m_cellsX) + static_cast<size_t>(x0);
    if (outsideHeight(cell)) return;
    for (int32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
      const int32_t item = m_cellItems[static_cast<size_t>(k)];
      if (ItemTouches(item, min, max)) fn(m_items[static_cast<size_t>(item)]);
    }
    return;
  }
  // An item reaching into several cells is handled in the first of them inside the box.
  for (int32_t z = z0; z <= z1; ++z) {
    for (int32_t x = x0; x <= x1; ++x) {
      const size_t cell = static_cast<size_t>(z) * static_cast<size_t>(m_cellsX) + static_cast<size_t>(x);
      if (outsideHeight(cell)) continue;
      for (int32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
        const int32_t item = m_cellItems[static_cast<size_t>(k)];
        const int32_t ix = m_itemCell[static_cast<size_t>(item) * 2],
                      iz = m_itemCell[static_cast<size_t>(item) * 2 + 1];
        if ((ix > x0 ? ix : x0) != x || (iz > z0 ? iz : z0) != z) continue;
        if (ItemTouches(item, min, max)) fn(m_items[static_cast<size_t>(item)]);
      }
    }
  }
}

template <class Accept>
bool StaticWorld3D::Segment(FPVector3 origin, FPVector3 delta, LayerMask mask, Accept&& accept, bool closest,
                            std::vector<StaticHit3D>& hits) const {
  if (m_items.empty()) return false;
  const size_t firstHit = hits.size();
  bool any = false;
  StaticHit3D hit;
  // The piece of the segment over a cell, as a box, culls the cell and its items cheaply: the
  // height first, from the cell's height range, before anything else is worked out.
  const FP pad = FP::FromRaw(2);
  int32_t lastCollider = -1;
  bool lastAccepted = false;
  auto visitCell = [&](int32_t cx, int32_t cz, FP enterT, FP exitT) {
    const size_t cell = static_cast<size_t>(cz) * static_cast<size_t>(m_cellsX) + static_cast<size_t>(cx);
    const int32_t first = m_cellStart[cell], last = m_cellStart[cell + 1];
    if (first == last) return;
    const FP ya = origin.Y + delta.Y * enterT, yb = origin.Y + delta.Y * exitT;
    if ((ya < yb ? ya : yb) - pad > FP::FromRaw(m_cellMaxY[cell]) ||
        (ya > yb ? ya : yb) + pad < FP::FromRaw(m_cellMinY[cell]))
      return;
    const FP xa = origin.X + delta.X * enterT, xb = origin.X + delta.X * exitT;
    const FP za = origin.Z + delta.Z * enterT, zb = origin.Z + delta.Z * exitT;
    const FPVector3 lo{(xa < xb ? xa : xb) - pad, (ya < yb ? ya : yb) - pad, (za < zb ? za : zb) - pad};
    const FPVector3 hi{(xa > xb ? xa : xb) + pad, (ya > yb ? ya : yb) + pad, (za > zb ? za : zb) + pad};
    for (int32_t k = first; k < last; ++k) {
      const int32_t itemIndex = m_cellItems[static_cast<size_t>(k)];
      if (!ItemTouches(itemIndex, lo, hi)) continue;
      const Item& item = m_items[static_cast<size_t>(itemIndex)];
      // A mesh is one collider over many items: its filters are asked once.
      if (item.Collider != lastCollider) {
        const StaticCollider3D& c = m_colliders[static_cast<size_t>(item.Collider)];
        lastCollider = item.Collider;
        lastAccepted = (LayerBit(c.Layer) & mask) != 0 && accept(item.Collider);
      }
      if (!lastAccepted) continue;
      const FP maxT = closest && any ? hits[firstHit].T : FP::One;
      if (!SegmentItem(item, origin, delta, maxT, hit)) continue;
      if (closest) {
        if (any && hit.T >= hits[firstHit].T) continue;
        if (any)
          hits[firstHit] = hit;
        else
          hits.push_back(hit);
      } else {
        // An item reaching into several cells is met once per cell.
        bool seen = false;
        for (size_t i = firstHit; i < hits.size() && !seen; ++i)
          seen =
              hits[i].ColliderIndex == hit.ColliderIndex && hits[i].T == hit.T && hits[i].Point == hit.Point;
        if (seen) continue;
        hits.push_back(hit);
      }
      any = true;
    }
  };
  // Walk the cells under the segment in order, over the part of it that lies above the grid.
  FP t0 = FP::Zero, t1 = FP::One;
  const int64_t gx0 = m_gridMinX, gz0 = m_gridMinZ;
  const int64_t gx1 = gx0 + m_cellSize * m_cellsX, gz1 = gz0 + m_cellSize * m_cellsZ;
  auto clip = [&](FP o, FP d, int64_t lo, int64_t hi) {
    if (d == FP::Zero) return o.RawValue >= lo && o.RawValue <= hi;
    FP ta = (FP::FromRaw(lo) - o) / d, tb = (FP::FromRaw(hi) - o) / d;
    if (ta > tb) std::swap(ta, tb);
    if (ta > t0) t0 = ta;
    if (tb < t1) t1 = tb;
    return t0 <= t1;
  };
  if (!clip(origin.X, delta.X, gx0, gx1) || !clip(origin.Z, delta.Z, gz0, gz1)) return false;
  const FPVector3 start = origin + delta * t0;
  const FPVector3 end = origin + delta * t1;
  int32_t cx = CellX(start.X.RawValue), cz = CellZ(start.Z.RawValue);
  const int32_t ex = CellX(end.X.RawValue), ez = CellZ(end.Z.RawValue);
  const int32_t sx = delta.X > FP::Zero ? 1 : (delta.X < FP::Zero ? -1 : 0);
  const int32_t sz = delta.Z > FP::Zero ? 1 : (delta.Z < FP::Zero ? -1 : 0);
  Internal::AxisWalk wx, wz;
  FP tx = FP::MaxValue, tz = FP::MaxValue;
  // The first boundary ahead, wrapping as FP arithmetic does.
  auto firstGap = [&](int64_t g0, int32_t c, int32_t stepDir, FP o) {
    return Simkit::Detail::WrapSub(
        Simkit::Detail::WrapAdd(g0, Simkit::Detail::WrapMul(m_cellSize, stepDir > 0 ? c + 1 : c)),
        o.RawValue);
  };
  if (sx != 0) tx = wx.Start(firstGap(gx0, cx, sx, origin.X), delta.X.RawValue, m_cellSize);
  if (sz != 0) tz = wz.Start(firstGap(gz0, cz, sz, origin.Z), delta.Z.RawValue, m_cellSize);
  const int32_t maxSteps = m_cellsX + m_cellsZ + 2;
  FP enterT = t0;
  for (int32_t step = 0; step < maxSteps; ++step) {
    const FP exitT = tx < tz ? tx : tz;
    visitCell(cx, cz, enterT, exitT < t1 ? exitT : t1);
    enterT = exitT;
    if (closest && any && hits[firstHit].T <= exitT) break;
    if ((cx == ex && cz == ez) || exitT > t1) break;
    if (tx < tz) {
      cx += sx;
      tx = wx.Next();
    } else {
      cz += sz;
      tz = wz.Next();
    }
    if (cx < 0 || cx >= m_cellsX || cz < 0 || cz >= m_cellsZ) break;
  }
  return any;
}
}  // namespace Simkit::Physics
