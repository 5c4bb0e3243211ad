/*
 * Turns the map's scalar fields into a height-field triangle mesh and answers height and ray
 * queries on it. Update first refreshes vertices and normals for a range of grid points, then
 * rebuilds the triangle lists of the chunks in that range; the order matters because merging reads
 * the new heights and normals. The triangles live in one shared tree of right triangles linked to
 * their neighbours, which is split down to the smallest size and then merged upwards wherever the
 * ground is flat enough. The remaining leaves give a chunk its index list, which the height
 * raycast and the static collider walk in threes.
 */
#include "ZibbleRaiders/Simulation/Map/TerrainMesh.h"

#include <physics/Physics3D.h>
#include <simkit/Profiler.h>

#include "ZibbleRaiders/Simulation/Map/MapProceduralData.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

namespace {

// Upper bound on triangles taken from the split queue in one call; entries past it stay unsplit.
constexpr int32_t kMaxSplitSteps = 999999;
// Normals more than this apart (relative to the allowed height error) keep a split: 0.4.
constexpr FP kNormalErrorFactor = FP::FromRaw(26216);

// Limits are inclusive because a map of Width tiles has Width + 1 grid points per row: x = Width
// is still a valid point.
Int2 ClampToGrid(Int2 p, const ZRMap& map) {
  return {p.x < 0 ? 0 : (p.x > map.Width ? map.Width : p.x),
          p.y < 0 ? 0 : (p.y > map.Height ? map.Height : p.y)};
}

}  // namespace

const ZRMap& TerrainMesh::Map() const { return *m_mapData->Map; }
const TerrainPalette& TerrainMesh::Palette() const { return *m_mapData->Palette; }
// Whole chunks only. If Width is not a multiple of ChunkSize, the remaining strip gets vertices
// but no triangles.
int32_t TerrainMesh::ChunkCountX() const { return Map().Width / ChunkSize; }
int32_t TerrainMesh::ChunkCountY() const { return Map().Height / ChunkSize; }

int32_t TerrainMesh::VertexIndex(Int2 p) const { return Map().GetIndex(p.x, p.y); }

// Roots fill the front of the node array, two per chunk, row by row. With 8 chunks per row, chunk
// (3, 2) and k = 1 give 2 * (3 + 16) + 1 = 39. The -1 for a chunk off the map doubles as the "no
// neighbour" link in InitROAM.
int32_t TerrainMesh::GetRootTriangleIndex(int32_t cx, int32_t cy, int32_t k) const {
  if (cx < 0 || cy < 0 || cx >= ChunkCountX() || cy >= ChunkCountY()) return -1;
  return 2 * (cx + ChunkCountX() * cy) + k;
}

void TerrainMesh::Update(Int2 min, Int2 max) {
  Simkit::ProfilerSample sample("TerrainMesh.UpdateTerrain");
  {
    Simkit::ProfilerSample vertexSample("TerrainMesh.UpdateVertices");
    UpdateVertices(min, max);
  }
  Simkit::ProfilerSample indexSample("TerrainMesh.UpdateIndices");
  UpdateIndices(min, max);
}

// The smoothness at the point is rounded to a whole number and passed to the heightmap read, so
// smoothing varies across the map. Noise is added afterwards and is not affected by it.
FP TerrainMesh::CalculateHeight(int32_t x, int32_t y) const {
  const TerrainScalarFields& f = m_mapData->ScalarFields;
  const int32_t s = FPMath::RoundToInt(f.Smoothness.GetValue(2, x, y));
  return f.Heightmap.GetValue(s, x, y) + f.Noisemap.GetValue(1, x, y);
}

void TerrainMesh::UpdateVertices(Int2 min, Int2 max) {
  const ZRMap& map = Map();
  const size_t count = static_cast<size_t>(map.Width + 1) * static_cast<size_t>(map.Height + 1);
  // A size change zeroes all three arrays, so the first update has to span the whole map: points
  // outside the range stay at height zero until a later update covers them.
  if (vertices.size() != count) {
    vertices.assign(count, FPVector3{});
    normals.assign(count, FPVector3{});
    uvs.assign(count, FPVector2{});
  }
  min = ClampToGrid(min, map);
  max = ClampToGrid(max, map);
  {
    Simkit::ProfilerSample sample("Update position & UV");
    for (int32_t y = min.y; y <= max.y; ++y) {
      for (int32_t x = min.x; x <= max.x; ++x) {
        const size_t i = static_cast<size_t>(map.GetIndexUnsafe(x, y));
        vertices[i] = {ZRMap::HorizontalScale * x, CalculateHeight(x, y), ZRMap::HorizontalScale * y};
        uvs[i] = {FP::FromInt(x), FP::FromInt(y)};
      }
    }
  }
  // The vertical part of a normal is 2 whatever the grid spacing, so normals lean more than the
  // surface does.
  Simkit::ProfilerSample sample("Update Normal");
  // A normal reads the heights one step away on both sides, so changed heights at x 4 to 6 affect
  // normals at x 3 to 7. This is also why normals need their own pass after all positions are
  // written.
  const Int2 nmin = ClampToGrid({min.x - 1, min.y - 1}, map), nmax = ClampToGrid({max.x + 1, max.y + 1}, map);
  // At the map border the neighbour asked for is -1 or Width + 1, hence GetIndex here and not
  // GetIndexUnsafe.
  auto h = [&](int32_t x, int32_t y) { return vertices[static_cast<size_t>(map.GetIndex(x, y))].Y; };
  // Opposite neighbours are subtracted so that the normal leans towards the lower side: 3 on the
  // left, 1 on the right and equal heights along y give (2, 2, 0), whose Y is about 0.71 once
  // normalized.
  for (int32_t y = nmin.y; y <= nmax.y; ++y)
    for (int32_t x = nmin.x; x <= nmax.x; ++x)
      normals[static_cast<size_t>(map.GetIndexUnsafe(x, y))] =
          FPVector3{h(x - 1, y) - h(x + 1, y), FP::Two, h(x, y - 1) - h(x, y + 1)}.Normalized();
}

void TerrainMesh::UpdateIndices(Int2 min, Int2 max) {
  const Int2 chunkMin{min.x / ChunkSize > 0 ? min.x / ChunkSize : 0,
                      min.y / ChunkSize > 0 ? min.y / ChunkSize : 0};
  // The range arrives unclamped from Update. Even a valid max.x of Width divides to ChunkCountX,
  // one past the last chunk, so the upper limit is needed for plain full-map updates too.
  const Int2 chunkMax{max.x / ChunkSize < ChunkCountX() - 1 ? max.x / ChunkSize : ChunkCountX() - 1,
                      max.y / ChunkSize < ChunkCountY() - 1 ? max.y / ChunkSize : ChunkCountY() - 1};
  {
    Simkit::ProfilerSample sample("TriangulateROAM");
    TriangulateROAM(chunkMin, chunkMax);
  }
  Simkit::ProfilerSample sample("Add Indices");
  if (chunks.size() != static_cast<size_t>(ChunkCount())) {
    chunks.assign(static_cast<size_t>(ChunkCount()), Chunk{});
    for (Chunk& c : chunks) c.indices.reserve(96);
  }
  // Lists outside the chunk range keep their former triangles; those inside are cleared and
  // refilled from the two roots.
  for (int32_t cy = chunkMin.y; cy <= chunkMax.y; ++cy) {
    for (int32_t cx = chunkMin.x; cx <= chunkMax.x; ++cx) {
      std::vector<int32_t>& list = chunks[static_cast<size_t>(GetChunkIndex({cx, cy}))].indices;
      list.clear();
      GetTriangleIndicesRecursive(GetRootTriangleIndex(cx, cy, 0), list);
      GetTriangleIndicesRecursive(GetRootTriangleIndex(cx, cy, 1), list);
    }
  }
}

// Walks down from a node and stops at the first leaf on each path, so whatever lies below a merged
// triangle is skipped. Three indices are appended per leaf as left, apex, right;
// RaycastChunkHeight and AddToMap depend on that order.
void TerrainMesh::GetTriangleIndicesRecursive(int32_t t, std::vector<int32_t>& list) const {
  const ROAMTriangle& tri = m_roamTriangles[static_cast<size_t>(t)];
  if (tri.leaf) {
    list.push_back(VertexIndex(tri.left));
    list.push_back(VertexIndex(tri.apex));
    list.push_back(VertexIndex(tri.right));
    return;
  }
  if (tri.t0 == -1) return;
  GetTriangleIndicesRecursive(tri.t0, list);
  GetTriangleIndicesRecursive(tri.t1, list);
}

// Redirects the neighbour's link from a triangle that was just split to the child that now touches
// it. A negative neighbour is the map border, and a neighbour without such a link is left
// unchanged.
void TerrainMesh::Relink(int32_t neighbour, int32_t from, int32_t to) {
  if (neighbour < 0) return;
  ROAMTriangle& n = m_roamTriangles[static_cast<size_t>(neighbour)];
  if (n.tb == from)
    n.tb = to;
  else if (n.tl == from)
    n.tl = to;
  else if (n.tr == from)
    n.tr = to;
}

// Builds the complete tree down to the smallest triangles, then merges it over the whole map.
// Vertices and normals must be filled beforehand, since MergeLeaf reads them.
void TerrainMesh::InitROAM() {
  const ZRMap& map = Map();
  // The array gets its final size here and is not grown below, which keeps the node references
  // taken in the loops valid.
  m_roamTriangles.assign(static_cast<size_t>(map.Width) * static_cast<size_t>(map.Height) * 4,
                         ROAMTriangle{});
  std::vector<ROAMTriangle>& nodes = m_roamTriangles;
  // Roots
  for (int32_t cy = 0; cy < ChunkCountY(); ++cy) {
    for (int32_t cx = 0; cx < ChunkCountX(); ++cx) {
      // The two roots halve the chunk square along the diagonal from (x1, y0) to (x0, y1). That
      // diagonal is the base of both, so each is the other's tb; tl and tr lie across the left and
      // right legs.
      const int32_t x0 = cx * ChunkSize, y0 = cy * ChunkSize, x1 = x0 + ChunkSize, y1 = y0 + ChunkSize;
      const int32_t r0 = GetRootTriangleIndex(cx, cy, 0), r1 = GetRootTriangleIndex(cx, cy, 1);
      ROAMTriangle& a = nodes[static_cast<size_t>(r0)];
      a.left = {x1, y0};
      a.right = {x0, y1};
      a.apex = {x0, y0};
      a.tb = r1;
      a.tl = GetRootTriangleIndex(cx, cy - 1, 1);
      a.tr = GetRootTriangleIndex(cx - 1, cy, 1);
      a.leaf = true;
      ROAMTriangle& b = nodes[static_cast<size_t>(r1)];
      b.left = {x0, y1};
      b.right = {x1, y0};
      b.apex = {x1, y1};
      b.tb = r0;
      b.tl = GetRootTriangleIndex(cx, cy + 1, 0);
      b.tr = GetRootTriangleIndex(cx + 1, cy, 0);
      b.leaf = true;
    }
  }
  // Add RoamTriangles: breadth first, since children are appended behind the walk.
  int32_t next = 2 * ChunkCount();
  const int32_t capacity = static_cast<int32_t>(nodes.size());
  // Children land at higher indices than their parent, so this walk reaches them later. A triangle
  // already split as its partner's other half is no longer a leaf and is passed over.
  for (int32_t i = 0; i < next; ++i) {
    if (!nodes[static_cast<size_t>(i)].leaf || nodes[static_cast<size_t>(i)].IsSmallestSize()) continue;
    if (next + 4 > capacity) Simkit::ThrowInvalidOperation("Terrain triangle tree overflow");
    ROAMTriangle& t = nodes[static_cast<size_t>(i)];
    // The base is cut at its middle: left (16, 0) and right (0, 16) give (8, 8). The smallest-size
    // test above ends the halving.
    const Int2 m{(t.left.x + t.right.x) / 2, (t.left.y + t.right.y) / 2};
    t.leaf = false;
    t.t0 = next;
    t.t1 = next + 1;
    Relink(t.tl, i, t.t0);
    Relink(t.tr, i, t.t1);
    const int32_t bi = t.tb;
    // Two triangles that name each other as base neighbour form a diamond and are split together,
    // because both need the new midpoint vertex. Splitting one alone would leave a crack along the
    // base. At the map border there is no partner and only two children are made.
    const bool diamond = bi >= 0 && nodes[static_cast<size_t>(bi)].tb == i;
    if (diamond) {
      ROAMTriangle& b = nodes[static_cast<size_t>(bi)];
      b.leaf = false;
      b.t0 = next + 2;
      b.t1 = next + 3;
      Relink(b.tl, bi, b.t0);
      Relink(b.tr, bi, b.t1);
      next += 4;
    } else {
      next += 2;
    }
    // A child's apex is the midpoint and its base is one leg of the parent, so its tb is whatever
    // lay across that leg. Its other two links are its sibling and, across the old base, a child
    // of the partner.
    ROAMTriangle& c0 = nodes[static_cast<size_t>(t.t0)];
    c0 = ROAMTriangle{t.apex, t.left, m,   t.tl, t.t1, diamond ? nodes[static_cast<size_t>(bi)].t1 : t.tb,
                      -1,     -1,     true};
    ROAMTriangle& c1 = nodes[static_cast<size_t>(t.t1)];
    c1 = ROAMTriangle{t.right, t.apex, m,  t.tr, diamond ? nodes[static_cast<size_t>(bi)].t0 : t.tb,
                      t.t0,    -1,     -1, true};
    if (diamond) {
      // The partner runs the opposite way, its left being t's right. Its t0 therefore borders
      // t.t1, and its t1 borders t.t0.
      const ROAMTriangle& b = nodes[static_cast<size_t>(bi)];
      nodes[static_cast<size_t>(b.t0)] = ROAMTriangle{b.apex, b.left, m, b.tl, b.t1, t.t1, -1, -1, true};
      nodes[static_cast<size_t>(b.t1)] = ROAMTriangle{b.right, b.apex, m, b.tr, t.t0, b.t0, -1, -1, true};
    }
  }
  // Check Leafs: deepest nodes first.
  for (int32_t i = next - 1; i >= 0; --i) MergeLeaf(i);
}

// Restores full detail below the given chunks and then merges again with the current heights. The
// tree's nodes and links are kept between calls; here only the leaf marks change.
void TerrainMesh::TriangulateROAM(Int2 chunkMin, Int2 chunkMax) {
  if (m_roamTriangles.empty()) {
    InitROAM();
    // InitROAM has already merged the whole map, so no split pass is needed.
    return;
  }
  if (m_splitQueue.capacity() < 1024) m_splitQueue.reserve(1024);
  if (m_leafStack.capacity() < 1024) m_leafStack.reserve(1024);
  // Clearing keeps the reserved memory for the next call. The head index has to return to zero
  // together with the queue, or the walk would start past the new entries.
  m_splitQueue.clear();
  m_queueHead = 0;
  m_leafStack.clear();
  for (int32_t cy = chunkMin.y; cy <= chunkMax.y; ++cy) {
    for (int32_t cx = chunkMin.x; cx <= chunkMax.x; ++cx) {
      m_splitQueue.push_back(GetRootTriangleIndex(cx, cy, 0));
      m_splitQueue.push_back(GetRootTriangleIndex(cx, cy, 1));
    }
  }
  // Split
  for (int32_t steps = 0; m_queueHead < m_splitQueue.size() && steps < kMaxSplitSteps; ++steps)
    Split(m_splitQueue[m_queueHead++]);
  // Merge
  while (!m_leafStack.empty()) {
    const int32_t t = m_leafStack.back();
    m_leafStack.pop_back();
    MergeLeaf(t);
  }
}

// Reopens one triangle and queues its children; a triangle without children becomes a leaf. Only
// triangles with children go on the leaf stack, as the others have nothing to merge.
void TerrainMesh::Split(int32_t t) {
  ROAMTriangle& tri = m_roamTriangles[static_cast<size_t>(t)];
  if (tri.t0 < 0) {
    tri.leaf = true;
    return;
  }
  tri.leaf = false;
  if (tri.tb >= 0 && m_roamTriangles[static_cast<size_t>(tri.tb)].tb == t)
    m_roamTriangles[static_cast<size_t>(tri.tb)].leaf = false;
  m_leafStack.push_back(t);
  m_splitQueue.push_back(tri.t0);
  m_splitQueue.push_back(tri.t1);
}

// Replaces two leaf children by their parent if the flat base edge is close enough to the real
// midpoint. Otherwise it returns without changing anything, which also blocks the merges above it.
void TerrainMesh::MergeLeaf(int32_t t) {
  ROAMTriangle& tri = m_roamTriangles[static_cast<size_t>(t)];
  if (tri.leaf || tri.t0 < 0) return;
  ROAMTriangle& c0 = m_roamTriangles[static_cast<size_t>(tri.t0)];
  ROAMTriangle& c1 = m_roamTriangles[static_cast<size_t>(tri.t1)];
  if (!c0.leaf || !c1.leaf) return;
  const FPVector3 l = vertices[static_cast<size_t>(VertexIndex(tri.left))];
  const FPVector3 r = vertices[static_cast<size_t>(VertexIndex(tri.right))];
  const size_t mid = static_cast<size_t>(VertexIndex(c0.apex));
  const FPVector3 m = vertices[mid];
  const FP len = (l - r).Magnitude();
  const TerrainPalette& palette = Palette();
  const TerrainGroundType& g = palette.GetGroundType(Map().GetGroundTypeIndex(c0.apex.x, c0.apex.y));
  // The tolerance grows with the base length. With a detail of 0.1 and a length of 4 it is 0.4, or
  // 1.6 on low-detail ground; there, lengths under 2 count as 2.
  const FP e = g.LowDetail ? (FPMath::Max(FP::Two, len) * 4) * palette.TerrainMeshDetail
                           : len * palette.TerrainMeshDetail;
  // Compares the height the merged edge would have at its middle with the actual one. Ends at 1
  // and 3 and a midpoint at 2.3 differ by 0.3, which passes a tolerance of 0.4.
  if (FPMath::Abs((l.Y + r.Y) * FP::Half - m.Y) > e) return;
  const FP nl = normals[static_cast<size_t>(VertexIndex(tri.left))].Y,
           nr = normals[static_cast<size_t>(VertexIndex(tri.right))].Y;
  if (FPMath::Abs((nl + nr) * FP::Half - normals[mid].Y) > e * kNormalErrorFactor) return;
  if (tri.tb < 0) {
    tri.leaf = true;
    c0.leaf = c1.leaf = false;
    return;
  }
  // Both halves of a diamond share the base and its midpoint, so the tests above hold for the
  // partner as well. They must merge together, and only once all four children are leaves.
  ROAMTriangle& b = m_roamTriangles[static_cast<size_t>(tri.tb)];
  if (b.leaf) Simkit::ThrowInvalidOperation("TB leaf");
  if (b.t0 < 0) return;
  ROAMTriangle& b0 = m_roamTriangles[static_cast<size_t>(b.t0)];
  ROAMTriangle& b1 = m_roamTriangles[static_cast<size_t>(b.t1)];
  if (!b0.leaf || !b1.leaf) return;
  tri.leaf = b.leaf = true;
  // Children lose their mark as the parents gain it, so a merged area is not counted twice.
  c0.leaf = c1.leaf = b0.leaf = b1.leaf = false;
}

// Returns zero until the first Update has filled the vertices.
FP TerrainMesh::GetHeight(int32_t x, int32_t y) const {
  if (vertices.empty()) return FP::Zero;
  return vertices[static_cast<size_t>(Map().GetIndex(x, y))].Y;
}

// Gives the height of the grid point the position maps to, without interpolation; RaycastHeight
// finds the height on the triangle itself.
FP TerrainMesh::GetHeight(FPVector3 position) const {
  const Int2 p = ZRMap::WorldPosToMapPos(position);
  return GetHeight(p.x, p.y);
}

// Returns only the vertical part of the normal: 1 is level ground, smaller values are steeper.
// Before the first Update the ground counts as level.
FP TerrainMesh::GetNormal(FPVector3 position) const {
  if (normals.empty()) return FP::One;
  const Int2 p = ZRMap::WorldPosToMapPos(position);
  return normals[static_cast<size_t>(Map().GetIndex(p.x, p.y))].Y;
}

bool TerrainMesh::RaycastChunkHeight(Int2 chunk, FPVector3 position, FPVector3& point) const {
  point = FPVector3{};
  if (!IsValidChunkPosition(chunk) || chunks.size() != static_cast<size_t>(ChunkCount())) return false;
  const std::vector<int32_t>& list = chunks[static_cast<size_t>(GetChunkIndex(chunk))].indices;
  // The ray starts 10 above the position and reaches 10 below it: for Y = 3 it runs from 13 down
  // to -7.
  const FPVector3 origin{position.X, position.Y + FP::FromInt(10), position.Z};
  const FPVector3 ray{FP::Zero, FP::FromInt(-20), FP::Zero};
  // The mesh is a height field, so a vertical ray meets it at a single height and the first hit is
  // enough.
  for (size_t k = 0; k + 2 < list.size(); k += 3) {
    FPVector3 hit{};
    if (Simkit::Physics::RayTriangle(origin, ray, vertices[static_cast<size_t>(list[k + 1])],
                                     vertices[static_cast<size_t>(list[k])],
                                     vertices[static_cast<size_t>(list[k + 2])], hit)) {
      point = hit;
      return true;
    }
  }
  return false;
}

// Finds the surface point above or below the position. Off the map or without a hit the position
// comes back unchanged, so a caller cannot tell a miss from a point already on the ground.
FPVector3 TerrainMesh::RaycastHeight(FPVector3 position) const {
  const ZRMap& map = Map();
  const Int2 tile = ZRMap::WorldPosToMapTilePos(position);
  if (tile.x < 0 || tile.x > map.Width || tile.y < 0 || tile.y > map.Height) return position;
  const Int2 chunk = GetChunkPosition(tile);
  if (!IsValidChunkPosition(chunk)) return position;
  // Near a chunk edge a miss in the own chunk is followed by tries in the adjoining ones. Local
  // (1, 14) tries the chunk at x - 1, then the one at y + 1; diagonal neighbours are not tried.
  const Int2 local{tile.x - chunk.x * ChunkSize, tile.y - chunk.y * ChunkSize};
  FPVector3 point{};
  bool hit = RaycastChunkHeight(chunk, position, point);
  if (!hit && local.x < 3 && chunk.x > 0) hit = RaycastChunkHeight({chunk.x - 1, chunk.y}, position, point);
  if (!hit && local.y < 3 && chunk.y > 0) hit = RaycastChunkHeight({chunk.x, chunk.y - 1}, position, point);
  if (!hit && local.x > 13 && chunk.x < ChunkCountX() - 1)
    hit = RaycastChunkHeight({chunk.x + 1, chunk.y}, position, point);
  if (!hit && local.y > 13 && chunk.y < ChunkCountY() - 1)
    hit = RaycastChunkHeight({chunk.x, chunk.y + 1}, position, point);
  return hit ? point : position;
}

int32_t MapTerrainCollider::TriangleCount() const {
  int64_t n = 0;
  for (const TerrainMesh::Chunk& c : m_mesh->chunks) n += static_cast<int64_t>(c.indices.size() / 3);
  return static_cast<int32_t>(n);
}

// The caller provides room for TriangleCount() entries in triangles. Vertices are copied as they
// are, without the transform, and have to be final by then: later mesh updates do not reach the
// copies.
void MapTerrainCollider::AddToMap(const FPTransform& /*transform*/, int32_t colliderIndex,
                                  Simkit::Physics::StaticCollider3D& record,
                                  Simkit::Physics::StaticTriangle3D* triangles) const {
  record = Simkit::Physics::StaticCollider3D{};
  record.ShapeType = Simkit::Physics::Shape3DType::Mesh;
  record.Layer = Layer;
  record.ColliderIndex = colliderIndex;
  int32_t n = 0;
  for (const TerrainMesh::Chunk& c : m_mesh->chunks) {
    for (size_t k = 0; k + 2 < c.indices.size(); k += 3) {
      Simkit::Physics::StaticTriangle3D& tri = triangles[n];
      tri = Simkit::Physics::StaticTriangle3D{};
      // Left, apex, right: counter-clockwise about the up normal in the kit's convention.
      tri.V0 = m_mesh->vertices[static_cast<size_t>(c.indices[k])];
      tri.V1 = m_mesh->vertices[static_cast<size_t>(c.indices[k + 1])];
      tri.V2 = m_mesh->vertices[static_cast<size_t>(c.indices[k + 2])];
      tri.ColliderIndex = colliderIndex;
      // Numbering runs on across chunks, so TriangleIndex equals the position in the output array.
      tri.TriangleIndex = n++;
      tri.ComputeMetadata();
    }
  }
}

}  // namespace ZibbleRaiders::Simulation
