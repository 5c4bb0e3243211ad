/*
 * Traces the borders between top and bottom ground as directed lines and bends template meshes
 * along them. Cells add edges between shared vertices, which link up into lines; these are
 * smoothed, cut into segments and given normals, and a segment is then widened into a strip that
 * mesh vertices are mapped onto. Segments point into the vertex cache, so they hold only until
 * edges are generated again. Colliders find their segment by index and need up-to-date edges.
 */
#include "ZibbleRaiders/Simulation/Map/TerrainEdges.h"

#include <simkit/Profiler.h>

#include "ZibbleRaiders/Simulation/Map/MapProceduralData.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

namespace {

// A walk that would need more entries is dropped whole, which also ends walks that never return to
// their start.
constexpr int32_t kMaxLoopEntries = 10000;

// The directed edge of a cell from the T/B state of its corners a (x, y), b (x + 1, y),
// c (x + 1, y + 1), d (x, y + 1); sides S, E, N, W by their midpoints.
enum Side : int8_t { S, E, N, W };
struct CellRow {
  int8_t a, b, c, d;  // 1 = T, 0 = B
  Side from, to;
};
// The edges run with T on the right, taking x to the right and y up: with a and b set, the line
// goes from W to E. The two diagonal patterns have no row, so such cells add no edge.
constexpr CellRow kRows[12] = {
    {1, 0, 0, 0, W, S}, {0, 1, 0, 0, S, E}, {0, 0, 1, 0, E, N}, {0, 0, 0, 1, N, W},
    {0, 1, 1, 1, S, W}, {1, 0, 1, 1, E, S}, {1, 1, 0, 1, N, E}, {1, 1, 1, 0, W, N},
    {1, 1, 0, 0, W, E}, {0, 1, 1, 0, S, N}, {0, 0, 1, 1, E, W}, {1, 0, 0, 1, N, S},
};

// Neighbouring cells must produce identical raw values for a shared side, since vertices are
// matched exactly: E of cell 2 and W of cell 3 both give x = 3 * s.
FPVector2 SideMidpoint(Side side, int32_t x, int32_t y) {
  const FP s = ZRMap::HorizontalScale;
  const FP fx = FP::FromInt(x), fy = FP::FromInt(y);
  switch (side) {
    case S:
      return {(fx + FP::Half) * s, fy * s};
    case E:
      return {(fx + FP::One) * s, (fy + FP::Half) * s};
    case N:
      return {(fx + FP::Half) * s, (fy + FP::One) * s};
    case W:
      break;
  }
  return {fx * s, (fy + FP::Half) * s};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertices

FPVector2 TerrainEdgeVertex::CalculateNormal(FPVector2 pos1, FPVector2 pos2) {
  // Rotates the direction a quarter turn to the left, towards the bottom side: going from (0, 0)
  // to (1, 0) gives (0, 1).
  return FPVector2{pos1.Y - pos2.Y, pos2.X - pos1.X}.Normalized();
}

// Finds the m whose dot product with both normals is w, so a corner moved by m keeps both edges
// offset by w. For a = (0, 1), b = (1, 0) and w = 1, m is (1, 1). Equal normals would make det
// zero and are answered directly.
FPVector2 TerrainEdgeVertex::CalculateNormalWithWidth(FPVector2 a, FPVector2 b, FP w) {
  if (a == b) return a * w;
  FPVector2 m{};
  const FP det = b.X * a.Y - b.Y * a.X;
  m.Y = det == FP::Zero ? FP::Zero : (b.X * w - a.X * w) / det;
  if (a.X != FP::Zero)
    m.X = (w - m.Y * a.Y) / a.X;
  else if (b.X != FP::Zero)
    m.X = (w - m.Y * b.Y) / b.X;
  return m;
}

FPVector2 TerrainEdgeVertex::CalculateNormal() const {
  if (Previous != nullptr && Next != nullptr) {
    const FPVector2 n1 = CalculateNormal(Previous->Position, Position),
                    n2 = CalculateNormal(Position, Next->Position);
    // The corner normal grows with the sharpness of the turn, so its length is capped at 2 to
    // avoid long spikes.
    return FPVector2::ClampMagnitude(CalculateNormalWithWidth(n1, n2, FP::One), FP::Two);
  }
  if (Next != nullptr) return CalculateNormal(Position, Next->Position);
  if (Previous != nullptr) return CalculateNormal(Previous->Position, Position);
  return FPVector2{};
}

TerrainEdgeVertex* TerrainEdgeVertexCache::GetOrAddVertex(FPVector2 position, bool& isNew) {
  // Raw values make the match exact. The keys keep the original positions, so lookups belong
  // before smoothing moves the vertices.
  const std::pair<int64_t, int64_t> key{position.X.RawValue, position.Y.RawValue};
  auto it = m_byPosition.find(key);
  if (it != m_byPosition.end()) {
    isNew = false;
    return it->second;
  }
  isNew = true;
  // Growing a deque at the end doesn't move its elements, so the stored pointers stay valid.
  TerrainEdgeVertex& v = m_vertices.emplace_back();
  v.Position = position;
  m_byPosition.emplace(key, &v);
  return &v;
}

// ---------------------------------------------------------------------------------------------
// Start points

void TerrainEdges::StartPointSet::Add(TerrainEdgeVertex* v) {
  if (m_slotOf.count(v) != 0) return;
  int32_t slot;
  // Freed slots are reused, last one first: after adding A, B, C and removing B, D takes slot 1.
  // The layout depends on the order of calls, not on pointer values.
  if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
    m_slots[static_cast<size_t>(slot)] = v;
  } else {
    slot = static_cast<int32_t>(m_slots.size());
    m_slots.push_back(v);
  }
  m_slotOf.emplace(v, slot);
}

void TerrainEdges::StartPointSet::Remove(TerrainEdgeVertex* v) {
  auto it = m_slotOf.find(v);
  if (it == m_slotOf.end()) return;
  m_slots[static_cast<size_t>(it->second)] = nullptr;
  m_free.push_back(it->second);
  m_slotOf.erase(it);
  if (m_slotOf.empty()) Clear();
}

void TerrainEdges::StartPointSet::Clear() {
  m_slots.clear();
  m_free.clear();
  m_slotOf.clear();
}

std::vector<const TerrainEdgeVertex*> TerrainEdges::StartPoints() const {
  std::vector<const TerrainEdgeVertex*> out;
  m_startPoints.ForEach([&](const TerrainEdgeVertex* v) { out.push_back(v); });
  return out;
}

// ---------------------------------------------------------------------------------------------
// Lines

void TerrainEdges::UpdateEdges(const MapProceduralData& data, const TerrainEdgeType& edgeType) {
  {
    Simkit::ProfilerSample sample("GenerateEdges");
    GenerateEdges(*data.Map, edgeType);
  }
  {
    Simkit::ProfilerSample sample("SmoothPositions");
    for (int32_t i = 0; i < edgeType.PositionSmoothing; ++i) SmoothPositions();
  }
  {
    Simkit::ProfilerSample sample("GenerateSegments");
    GenerateSegments(edgeType);
  }
  {
    // Has to come after the segments, which relink the vertices of a Straight type and so change
    // the neighbours that normals are built from.
    Simkit::ProfilerSample sample("CalculateNormals");
    CalculateNormals();
  }
  if (!edgeType.Straight) {
    Simkit::ProfilerSample sample("SmoothNormals");
    for (int32_t i = 0; i < edgeType.NormalSmoothing; ++i) SmoothNormals();
  }
}

void TerrainEdges::GenerateEdges(const ZRMap& map, const TerrainEdgeType& edgeType) {
  // Destroys the vertices that the old segments point to; those stay unusable until
  // GenerateSegments replaces them.
  m_vertexCache.Clear();
  m_startPoints.Clear();
  for (int32_t x = 0; x < map.Width; ++x) {
    for (int32_t y = 0; y < map.Height; ++y) {
      const int32_t corner[4] = {map.GetGroundTypeIndex(x, y), map.GetGroundTypeIndex(x + 1, y),
                                 map.GetGroundTypeIndex(x + 1, y + 1), map.GetGroundTypeIndex(x, y + 1)};
      bool top[4], bottom[4];
      bool allTop = true, allBottom = true;
      for (int i = 0; i < 4; ++i) {
        top[i] = MaskHas(edgeType.TopMask, corner[i]);
        bottom[i] = MaskHas(edgeType.BottomMask, corner[i]);
        allTop = allTop && top[i];
        allBottom = allBottom && bottom[i];
      }
      if (allTop || allBottom) continue;
      // A corner in neither mask rules out all rows. A corner in both fits T as well as B, so the
      // first matching row decides.
      for (const CellRow& row : kRows) {
        const int8_t want[4] = {row.a, row.b, row.c, row.d};
        bool match = true;
        for (int i = 0; i < 4 && match; ++i) match = want[i] != 0 ? top[i] : bottom[i];
        if (!match) continue;
        AddEdge(SideMidpoint(row.from, x, y), SideMidpoint(row.to, x, y));
        break;
      }
    }
  }
}

void TerrainEdges::AddEdge(FPVector2 v1, FPVector2 v2) {
  if (v1 == v2) Simkit::ThrowInvalidOperation("v1 == v2");
  bool firstNew = false, secondNew = false;
  TerrainEdgeVertex* first = m_vertexCache.GetOrAddVertex(v1, firstNew);
  TerrainEdgeVertex* second = m_vertexCache.GetOrAddVertex(v2, secondNew);
  first->Next = second;
  second->Previous = first;
  // A new first vertex heads its line and takes over from an existing second one. If both exist,
  // the edge either joins two lines, where second stops being a head, or closes a loop, where
  // second stays as the place to enter it.
  if (firstNew) {
    m_startPoints.Add(first);
    if (!secondNew) m_startPoints.Remove(second);
  } else if (!secondNew) {
    if (!CheckLoop(second)) m_startPoints.Remove(second);
  }
}

bool TerrainEdges::CheckLoop(const TerrainEdgeVertex* vertex) const {
  // Grid lines never branch, but masks that leave corners on both or neither side can rewire a
  // line into a loop that misses the vertex; more steps than vertices means it never returns.
  const size_t limit = m_vertexCache.Vertices().size();
  const TerrainEdgeVertex* v = vertex->Next;
  for (size_t steps = 0; v != nullptr && steps <= limit; ++steps) {
    if (v == vertex) return true;
    v = v->Next;
  }
  return false;
}

void TerrainEdges::SmoothPositions() {
  std::deque<TerrainEdgeVertex>& vertices = m_vertexCache.Vertices();
  // Two passes, so the averages read only old positions: Y values 0, 3, 0 give 1 in the middle.
  // Ends of open lines stay fixed.
  for (TerrainEdgeVertex& v : vertices)
    if (v.Previous != nullptr && v.Next != nullptr)
      v.SmoothedPosition = (v.Previous->Position + v.Position + v.Next->Position) / 3;
  for (TerrainEdgeVertex& v : vertices)
    if (v.Previous != nullptr && v.Next != nullptr) v.Position = v.SmoothedPosition;
}

// Lists the vertices from start with their distance along the line. A loop contains start twice,
// first and last, so a closed square of four vertices gives five entries.
bool TerrainEdges::GetVertexLoop(TerrainEdgeVertex* start, FP& totalLength) {
  m_segmentVertices.clear();
  m_segmentVertices.push_back({start, FP::Zero});
  FP length = FP::Zero;
  bool isLoop = false;
  for (;;) {
    TerrainEdgeVertex* last = m_segmentVertices.back().Vertex;
    if (last == start && m_segmentVertices.size() > 1) {
      isLoop = true;
      break;
    }
    if (last->Next == nullptr) break;
    if (m_segmentVertices.size() == static_cast<size_t>(kMaxLoopEntries)) {
      m_segmentVertices.clear();
      break;
    }
    length += FPVector2::Distance(last->Position, last->Next->Position);
    m_segmentVertices.push_back({last->Next, length});
  }
  totalLength = length;
  return isLoop;
}

// Both ends are included, so neighbouring segments share a vertex: 2 to 5 counts 4.
void TerrainEdges::AddSegment(int32_t i, int32_t j) {
  m_segments.push_back({m_segmentVertices[static_cast<size_t>(i)].Vertex,
                        m_segmentVertices[static_cast<size_t>(j)].Vertex, j - i + 1});
}

void TerrainEdges::GenerateSegmentLoop(TerrainEdgeVertex* start, const TerrainEdgeType& edgeType) {
  FP length{};
  const bool isLoop = GetVertexLoop(start, length);
  const int32_t n = static_cast<int32_t>(m_segmentVertices.size());
  const int32_t last = n - 1;
  if (n < 4 || length < edgeType.PieceLength / 2) {
    m_segmentVertices.clear();
    return;
  }
  int32_t i1 = 0, i2 = last;
  if (!isLoop && edgeType.EndPieceLength > FP::Zero) {
    // End lengths become indices by proportion: with last 10, length 20 and EndPieceLength 4, i1
    // is 2 and i2 is 8, leaving length 12 in between. Taking the larger of lower and i1 keeps the
    // ends from crossing.
    if (length > edgeType.EndPieceLength * 2) {
      i1 = FPMath::CeilToInt((edgeType.EndPieceLength * last) / length);
      const int32_t lower = FPMath::FloorToInt(((length - edgeType.EndPieceLength) * last) / length);
      i2 = lower > i1 ? lower : i1;
    } else {
      // Too short for a middle, so the two end pieces meet here.
      i1 = i2 = n / 2;
    }
    AddSegment(0, i1);
    AddSegment(i2, last);
    length -= edgeType.EndPieceLength * 2;
  }
  if (i2 != i1) {
    const int32_t count =
        edgeType.PieceLength == FP::Zero ? 0 : FPMath::CeilToInt(length / edgeType.PieceLength);
    // With i1 = 2, i2 = 8, length 12 and PieceLength 5, count is 3 and the pieces are 2 to 4, 4 to
    // 6 and 6 to 8. When count exceeds i2 - i1, some pieces begin and end at the same vertex.
    for (int32_t k = 0; k < count; ++k)
      AddSegment(i1 + (k * (i2 - i1)) / count, i1 + ((k + 1) * (i2 - i1)) / count);
  }
  m_segmentVertices.clear();
}

void TerrainEdges::GenerateSegments(const TerrainEdgeType& edgeType) {
  m_segments.clear();
  std::vector<TerrainEdgeVertex*> starts;
  m_startPoints.ForEach([&](TerrainEdgeVertex* v) { starts.push_back(v); });
  for (TerrainEdgeVertex* start : starts) GenerateSegmentLoop(start, edgeType);
  // Waits until all lines are cut, since the walk needs the original links. Skipped vertices stay
  // in the cache, but a walk from Start now reaches End in one step.
  if (edgeType.Straight) {
    for (TerrainEdgeSegment& s : m_segments) {
      s.Start->Next = s.End;
      s.End->Previous = s.Start;
      s.VertexCount = 2;
    }
  }
}

void TerrainEdges::CalculateNormals() {
  for (TerrainEdgeVertex& v : m_vertexCache.Vertices()) v.Normal = v.CalculateNormal();
}

void TerrainEdges::SmoothNormals() {
  std::deque<TerrainEdgeVertex>& vertices = m_vertexCache.Vertices();
  for (TerrainEdgeVertex& v : vertices)
    if (v.Previous != nullptr && v.Next != nullptr)
      v.SmoothedNormal = (v.Previous->Normal + v.Normal + v.Next->Normal) / 3;
  // Normalizing discards the extra length that corner normals carry for even width.
  for (TerrainEdgeVertex& v : vertices)
    if (v.Previous != nullptr && v.Next != nullptr) v.Normal = v.SmoothedNormal.Normalized();
}

// ---------------------------------------------------------------------------------------------
// Pieces

void MeshSegment::CalculatePositionOnSegment(int32_t pointCount, FP f, int32_t& i0, int32_t& i1, FP& t) {
  const FP x = f * (pointCount - 1);
  // The tolerance keeps an f of 1 inside the last span: with 5 points x is 4, so i0 is 3, i1 is 4
  // and t is 1. A single point has no span and throws.
  i0 = FPMath::FloorToInt(FPMath::Max(FP::Zero, x - FP::SmallTolerance));
  i1 = i0 + 1;
  t = x - FP::FromInt(i0);
  if (i0 < 0 || i0 >= pointCount || i1 < 0 || i1 >= pointCount)
    Simkit::ThrowInvalidOperation("Out of bounds " + std::to_string(i0) + " " + std::to_string(i1) + " " +
                                  std::to_string(pointCount));
}

void MeshSegment::TransformVertex(FPVector3& vertex, FPVector3& normal, FPQuaternion rotation,
                                  const FPBounds3& bounds) const {
  const FPVector3 mn = bounds.Min(), mx = bounds.Max();
  const FP u = FPMath::InverseLerpUnclamped(mn.X, mx.X, vertex.X);
  const FP v = FPMath::InverseLerpUnclamped(mn.Y, mx.Y, vertex.Y);
  // The Z range is narrowed a little so that, without rotation, vertices at either end fall
  // outside 0 to 1 and the clamp below puts them exactly on the first or last point, where
  // adjoining pieces meet.
  const FP w = FPMath::InverseLerpUnclamped(mn.Z + FP::SmallTolerance, mx.Z - FP::SmallTolerance, vertex.Z);
  // Centred on zero so the rotation turns the piece about its middle; adding a half later restores
  // the 0 to 1 range.
  const FPVector3 r = rotation * FPVector3{u - FP::Half, v - FP::Half, w - FP::Half};
  // Reversed: the largest rotated Z lands on the first point.
  const FP f = FP::One - FPMath::Clamp01(r.Z + FP::Half);
  int32_t i0 = 0, i1 = 0;
  FP t{};
  CalculatePositionOnSegment(PointCount, f, i0, i1, t);
  const size_t a = static_cast<size_t>(i0), b = static_cast<size_t>(i1);
  const FPVector3 b1 = FPVector3::Lerp(Bot1[a], Bot1[b], t), b2 = FPVector3::Lerp(Bot2[a], Bot2[b], t);
  const FPVector3 t1 = FPVector3::Lerp(Top1[a], Top1[b], t), t2 = FPVector3::Lerp(Top2[a], Top2[b], t);
  const FPVector3 bottom = FPVector3::LerpUnclamped(b1, b2, r.X + FP::Half);
  const FPVector3 top = FPVector3::LerpUnclamped(t1, t2, r.X + FP::Half);
  // A zero normal means the caller wants none. Otherwise it turns with the cross-section: if b1 to
  // b2 points along +Z, a normal of +X becomes +Z.
  if (normal != FPVector3{}) {
    normal = rotation * normal;
    FP sin{}, cos{};
    FPMath::SinCos(FPMath::Atan2(b2.Z - b1.Z, b2.X - b1.X), sin, cos);
    normal = {normal.X * cos - normal.Z * sin, normal.Y, normal.X * sin + normal.Z * cos};
  }
  vertex = FPVector3::LerpUnclamped(bottom, top, r.Y + FP::Half);
}

// Needs a palette; MapProceduralData::Update throws without one before it updates the edges.
const TerrainPalette& TerrainEdgeContainer::Palette() const { return *m_mapData->Palette; }

void TerrainEdgeContainer::UpdateEdges() {
  Simkit::ProfilerSample sample("CreateEdges");
  const TerrainPalette& palette = Palette();
  if (m_edges.size() != palette.Edges.size()) m_edges = std::vector<TerrainEdges>(palette.Edges.size());
  for (size_t i = 0; i < m_edges.size(); ++i) m_edges[i].UpdateEdges(*m_mapData, palette.Edges[i]);
}

AssetRef<SimTemplate> TerrainEdgeContainer::ChoosePrototype(const TerrainEdgeSegment& segment,
                                                            const TerrainEdgeType& edgeType) {
  // A missing neighbour marks the end of an open line. A segment covering a whole open line lacks
  // both and takes End1 if valid; segments of a loop lack neither and get Edge.
  if (segment.Start->Previous == nullptr && edgeType.End1.IsValid()) return edgeType.End1;
  if (segment.End->Next == nullptr && edgeType.End2.IsValid()) return edgeType.End2;
  return edgeType.Edge;
}

const MeshSegment& TerrainEdgeContainer::CreateMeshSegment(const TerrainEdgeSegment& segment,
                                                           const TerrainEdgeType& edgeType) const {
  Simkit::ProfilerSample sample("CreateMeshSegment");
  if (segment.VertexCount > MeshSegment::MaxPoints || segment.VertexCount < 0)
    Simkit::ThrowInvalidOperation("Edge type \"" + edgeType.Name + "\": a segment of " +
                                  std::to_string(segment.VertexCount) + " vertices is longer than " +
                                  std::to_string(MeshSegment::MaxPoints) + " (shorten PieceLength)");
  // One scratch object serves all calls, so the returned reference holds only until the next call.
  MeshSegment& m = m_tempMeshSegment;
  m.PointCount = segment.VertexCount;
  const TerrainPalette& palette = Palette();
  const FP bot1 = edgeType.BottomOffset - edgeType.BottomWidth / 2,
           bot2 = edgeType.BottomOffset + edgeType.BottomWidth / 2;
  const FP top1 = edgeType.TopOffset - edgeType.TopWidth / 2,
           top2 = edgeType.TopOffset + edgeType.TopWidth / 2;
  const TerrainEdgeVertex* v = segment.Start;
  for (int32_t i = 0; i < segment.VertexCount && v != nullptr; ++i, v = v->Next) {
    const FPVector3 p{v->Position.X, FP::Zero, v->Position.Y};
    const FPVector3 n{v->Normal.X, FP::Zero, v->Normal.Y};
    const size_t k = static_cast<size_t>(i);
    m.Bot1[k] = p + n * bot1;
    m.Bot2[k] = p + n * bot2;
    m.Top1[k] = p + n * top1;
    m.Top2[k] = p + n * top2;
    // The height is sampled at the shifted position, so X and Z must be set first.
    m.Bot1[k].Y =
        edgeType.BottomVerticalOffset + palette.GetHeightWithNoise(m.Bot1[k], edgeType.BottomHeightType);
    m.Bot2[k].Y =
        edgeType.BottomVerticalOffset + palette.GetHeightWithNoise(m.Bot2[k], edgeType.BottomHeightType);
    m.Top1[k].Y = edgeType.TopVerticalOffset + palette.GetHeightWithNoise(m.Top1[k], edgeType.TopHeightType);
    m.Top2[k].Y = edgeType.TopVerticalOffset + palette.GetHeightWithNoise(m.Top2[k], edgeType.TopHeightType);
  }
  return m;
}

namespace {
uint32_t HashVector(FPVector2 v) {
  const uint64_t x = static_cast<uint64_t>(v.X.RawValue), y = static_cast<uint64_t>(v.Y.RawValue);
  return static_cast<uint32_t>(x ^ (x >> 32)) * 31u + static_cast<uint32_t>(y ^ (y >> 32));
}
}  // namespace

// Unsigned arithmetic lets the mix wrap without undefined behaviour. It covers positions, normals,
// vertex count and type index, but no widths, offsets or heights, so changes to those alone leave
// the hash as it was.
int32_t TerrainEdgeContainer::CalculateHash(const TerrainEdgeSegment& segment, int32_t edgeTypeIndex) {
  uint32_t h = 6967u;
  const TerrainEdgeVertex* v = segment.Start;
  for (int32_t i = 0; i < segment.VertexCount && v != nullptr; ++i, v = v->Next)
    h = (h * 31u + HashVector(v->Position)) * 31u + HashVector(v->Normal);
  h = h * 31u;
  return static_cast<int32_t>((h + static_cast<uint32_t>(segment.VertexCount)) * 31u +
                              static_cast<uint32_t>(edgeTypeIndex));
}

// The transform is ignored because the line vertices are already in map coordinates.
void MapTerrainEdgeMeshCollider::AddToMap(const FPTransform& /*transform*/, int32_t colliderIndex,
                                          Simkit::Physics::StaticCollider3D& record,
                                          Simkit::Physics::StaticTriangle3D* triangles) const {
  record = Simkit::Physics::StaticCollider3D{};
  record.ShapeType = Simkit::Physics::Shape3DType::Mesh;
  record.Layer = Collider->Layer;
  record.ColliderIndex = colliderIndex;
  const TerrainEdgeType& edgeType = Edges->Palette().Edges[static_cast<size_t>(EdgeTypeIndex)];
  const TerrainEdgeSegment& segment =
      Edges->EdgeTypes()[static_cast<size_t>(EdgeTypeIndex)].Segments()[static_cast<size_t>(SegmentIndex)];
  const MeshSegment& mesh = Edges->CreateMeshSegment(segment, edgeType);
  const FPQuaternion rotation = FPQuaternion::FromYaw(edgeType.ColliderRotation);
  const int32_t count = Collider->TriangleCount();
  for (int32_t k = 0; k < count; ++k) {
    FPVector3 corners[3];
    for (int i = 0; i < 3; ++i) {
      corners[i] =
          Collider->Vertices[static_cast<size_t>(Collider->Triangles[static_cast<size_t>(3 * k + i)])];
      FPVector3 normal{};
      try {
        mesh.TransformVertex(corners[i], normal, rotation, Collider->Bounds);
      } catch (const Simkit::InvalidOperationError& e) {
        Simkit::ThrowInvalidOperation("Edge type \"" + edgeType.Name + "\", segment " +
                                      std::to_string(SegmentIndex) + ": " + e.what() +
                                      " (a piece spans fewer than two line vertices; lengthen PieceLength)");
      }
    }
    Simkit::Physics::StaticTriangle3D& tri = triangles[k];
    tri = Simkit::Physics::StaticTriangle3D{};
    tri.ColliderIndex = colliderIndex;
    tri.TriangleIndex = k;
    tri.V0 = corners[0];
    tri.V1 = corners[1];
    tri.V2 = corners[2];
    tri.ComputeMetadata();
  }
}

}  // namespace ZibbleRaiders::Simulation
