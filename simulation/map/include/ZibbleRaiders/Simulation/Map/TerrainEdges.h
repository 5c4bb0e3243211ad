#pragma once
// Borders between sets of ground types: the grid becomes lines (one family per edge type of the
// palette), the lines are smoothed and cut into segments of about one piece each, and a piece
// template's mesh is bent along a segment. The pieces' triangles are part of the static world.
#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"

namespace ZibbleRaiders::Simulation {

class MapProceduralData;
class ZRMap;

// A node of a border line (x = world x, y = world z).
struct TerrainEdgeVertex {
  FPVector2 Position{};
  FPVector2 SmoothedPosition{};
  FPVector2 Normal{};
  FPVector2 SmoothedNormal{};
  TerrainEdgeVertex* Next = nullptr;
  TerrainEdgeVertex* Previous = nullptr;

  // The mitre of the two step normals (at most 2 long), or the one step normal at a line end.
  FPVector2 CalculateNormal() const;
  // Unit normal of a step from pos1 to pos2: the direction turned a quarter counter-clockwise.
  static FPVector2 CalculateNormal(FPVector2 pos1, FPVector2 pos2);
  // The vector m with m . normal1 = m . normal2 = width.
  static FPVector2 CalculateNormalWithWidth(FPVector2 normal1, FPVector2 normal2, FP width);
};

// Vertices by exact position; vertices stay where they are until Clear.
class TerrainEdgeVertexCache {
 public:
  TerrainEdgeVertexCache() { m_byPosition.reserve(1024); }
  TerrainEdgeVertex* GetOrAddVertex(FPVector2 position, bool& isNew);
  // Every vertex, in order of creation.
  std::deque<TerrainEdgeVertex>& Vertices() { return m_vertices; }
  const std::deque<TerrainEdgeVertex>& Vertices() const { return m_vertices; }
  void Clear() {
    m_vertices.clear();
    m_byPosition.clear();
  }

 private:
  struct KeyHash {
    size_t operator()(const std::pair<int64_t, int64_t>& k) const {
      const uint64_t h =
          static_cast<uint64_t>(k.first) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.second);
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  std::deque<TerrainEdgeVertex> m_vertices;
  std::unordered_map<std::pair<int64_t, int64_t>, TerrainEdgeVertex*, KeyHash> m_byPosition;
};

struct TerrainEdgeSegment {
  TerrainEdgeVertex* Start = nullptr;
  TerrainEdgeVertex* End = nullptr;
  int32_t VertexCount = 0;  // from Start to End along Next, both included
};

// The lines of one edge type.
class TerrainEdges {
 public:
  struct SegmentVertex {
    TerrainEdgeVertex* Vertex;
    FP Distance;  // along the line from its first vertex
  };

  const std::vector<TerrainEdgeSegment>& Segments() const { return m_segments; }
  const TerrainEdgeVertexCache& VertexCache() const { return m_vertexCache; }
  // Every line's first vertex and one vertex of every closed loop, in the set's order.
  std::vector<const TerrainEdgeVertex*> StartPoints() const;

  // Rebuilds the lines of this edge type from the map's grid.
  void UpdateEdges(const MapProceduralData& data, const TerrainEdgeType& edgeType);
  // Following Next comes back to the vertex.
  bool CheckLoop(const TerrainEdgeVertex* vertex) const;

  // The steps of UpdateEdges, in that order.
  void GenerateEdges(const ZRMap& map, const TerrainEdgeType& edgeType);
  void AddEdge(FPVector2 v1, FPVector2 v2);
  void SmoothPositions();
  void GenerateSegments(const TerrainEdgeType& edgeType);
  void CalculateNormals();
  void SmoothNormals();

 private:
  // A set kept in slots: iteration visits the slots in order; an addition takes the most
  // recently vacated slot, else a new one at the end; an emptied set starts over.
  class StartPointSet {
   public:
    void Add(TerrainEdgeVertex* v);
    void Remove(TerrainEdgeVertex* v);
    void Clear();
    template <class F>
    void ForEach(F&& f) const {
      for (TerrainEdgeVertex* v : m_slots)
        if (v != nullptr) f(v);
    }

   private:
    std::vector<TerrainEdgeVertex*> m_slots;
    std::vector<int32_t> m_free;
    std::unordered_map<const TerrainEdgeVertex*, int32_t> m_slotOf;
  };

  // Fills m_segmentVertices from start; false when the walk is not a closed loop.
  bool GetVertexLoop(TerrainEdgeVertex* start, FP& totalLength);
  void GenerateSegmentLoop(TerrainEdgeVertex* start, const TerrainEdgeType& edgeType);
  void AddSegment(int32_t i, int32_t j);

  StartPointSet m_startPoints;
  TerrainEdgeVertexCache m_vertexCache;
  std::vector<TerrainEdgeSegment> m_segments;
  std::vector<SegmentVertex> m_segmentVertices;
};

// The cross-sections of a piece along a segment: per vertex, the inner and outer corners of its
// bottom and top rows. Refers to the container's scratch arrays.
struct MeshSegment {
  static constexpr int32_t MaxPoints = 64;
  int32_t PointCount = 0;
  std::array<FPVector3, MaxPoints> Bot1{}, Bot2{}, Top1{}, Top2{};

  // Bends one template vertex (and its normal, unless zero) onto the segment; the template's
  // largest z lies at the segment's start.
  void TransformVertex(FPVector3& vertex, FPVector3& normal, FPQuaternion rotation,
                       const FPBounds3& bounds) const;
  // Where fraction f (0 at the start) falls between the points; "Out of bounds" when the
  // segment has fewer than two points.
  static void CalculatePositionOnSegment(int32_t pointCount, FP f, int32_t& i0, int32_t& i1, FP& t);
};

class TerrainEdgeContainer {
 public:
  explicit TerrainEdgeContainer(MapProceduralData& owner) : m_mapData(&owner) {}

  const TerrainPalette& Palette() const;
  std::vector<TerrainEdges>& EdgeTypes() { return m_edges; }
  const std::vector<TerrainEdges>& EdgeTypes() const { return m_edges; }

  // Rebuilds the lines of every edge type of the palette.
  void UpdateEdges();
  // The piece of a segment: End1 at an open start, End2 at an open end, else Edge.
  static AssetRef<SimTemplate> ChoosePrototype(const TerrainEdgeSegment& segment,
                                               const TerrainEdgeType& edgeType);
  // Valid until the next call on this container. A segment of more than 64 vertices is an
  // InvalidOperationError.
  const MeshSegment& CreateMeshSegment(const TerrainEdgeSegment& segment,
                                       const TerrainEdgeType& edgeType) const;
  // Cache key of a piece mesh.
  static int32_t CalculateHash(const TerrainEdgeSegment& segment, int32_t edgeTypeIndex);

 private:
  MapProceduralData* m_mapData;
  std::vector<TerrainEdges> m_edges;
  mutable MeshSegment m_tempMeshSegment;
};

// The collision triangles of one mesh collider of a segment's piece, bent along the segment.
class MapTerrainEdgeMeshCollider : public IMapStaticCollider {
 public:
  MapTerrainEdgeMeshCollider(int32_t edgeTypeIndex, int32_t segmentIndex,
                             const StaticMeshCollider3D& collider, const TerrainEdgeContainer& edges)
      : EdgeTypeIndex(edgeTypeIndex), SegmentIndex(segmentIndex), Collider(&collider), Edges(&edges) {}

  int32_t EdgeTypeIndex;
  int32_t SegmentIndex;
  const StaticMeshCollider3D* Collider;
  const TerrainEdgeContainer* Edges;

  int32_t TriangleCount() const override { return Collider->TriangleCount(); }
  void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                Simkit::Physics::StaticCollider3D& record,
                Simkit::Physics::StaticTriangle3D* triangles) const override;
};

}  // namespace ZibbleRaiders::Simulation
