#pragma once
// The terrain surface: one vertex per grid point, triangulated per 16 x 16 chunk by a binary
// triangle tree that keeps fine triangles only where the surface bends. The same triangles are
// the map's terrain collider and the drawn surface.
#include <cstdint>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"

namespace ZibbleRaiders::Simulation {

class MapProceduralData;
class ZRMap;
class TerrainPalette;

struct ROAMTriangle {
  // Corners as map positions; left-right is the hypotenuse, the right angle is at apex.
  Int2 left{}, right{}, apex{};
  int32_t tb = -1;  // base neighbour, across the hypotenuse
  int32_t tl = -1;  // left neighbour, across apex-left
  int32_t tr = -1;  // right neighbour, across apex-right
  int32_t t0 = -1, t1 = -1;
  bool leaf = false;

  // The hypotenuse is the diagonal of one grid cell.
  bool IsSmallestSize() const {
    const int32_t dx = left.x - right.x, dy = left.y - right.y;
    return (dx == 1 || dx == -1) && (dy == 1 || dy == -1);
  }
};

class TerrainMesh {
 public:
  static constexpr int32_t ChunkSize = 16;

  struct Chunk {
    std::vector<int32_t> indices;  // three vertex indices per triangle
  };

  explicit TerrainMesh(MapProceduralData& owner) : m_mapData(&owner) {}

  std::vector<FPVector3> vertices;
  std::vector<FPVector3> normals;
  std::vector<FPVector2> uvs;
  std::vector<Chunk> chunks;

  const ZRMap& Map() const;
  const TerrainPalette& Palette() const;
  int32_t ChunkCountX() const;
  int32_t ChunkCountY() const;
  int32_t ChunkCount() const { return ChunkCountX() * ChunkCountY(); }

  // Vertices over min..max (normals one point wider), then the triangles of the chunks there.
  void Update(Int2 min, Int2 max);
  void UpdateVertices(Int2 min, Int2 max);
  void UpdateIndices(Int2 min, Int2 max);

  // Surface height of a grid point from the fields.
  FP CalculateHeight(int32_t x, int32_t y) const;
  // Height of the vertex of the grid point, clamped to the grid.
  FP GetHeight(int32_t x, int32_t y) const;
  // Height of the nearest vertex (not an interpolation).
  FP GetHeight(FPVector3 position) const;
  // Vertical component of the nearest vertex's normal.
  FP GetNormal(FPVector3 position) const;
  FPVector3 FromRelativeHeight(FPVector3 position) const {
    return {position.X, position.Y + GetHeight(position), position.Z};
  }
  FPVector3 ToRelativeHeight(FPVector3 position) const {
    return {position.X, position.Y - GetHeight(position), position.Z};
  }
  // The surface point straight below or above position (within 10 units), or position itself
  // when no triangle is met.
  FPVector3 RaycastHeight(FPVector3 position) const;
  bool RaycastChunkHeight(Int2 chunk, FPVector3 position, FPVector3& point) const;

  int32_t GetChunkIndex(Int2 chunk) const { return chunk.x + ChunkCountX() * chunk.y; }
  static Int2 GetChunkPosition(Int2 mapPosition) {
    return {mapPosition.x / ChunkSize, mapPosition.y / ChunkSize};
  }
  bool IsValidChunkPosition(Int2 chunk) const {
    return chunk.x >= 0 && chunk.x < ChunkCountX() && chunk.y >= 0 && chunk.y < ChunkCountY();
  }
  // Root k (0 or 1) of a chunk; -1 for a chunk outside the grid.
  int32_t GetRootTriangleIndex(int32_t cx, int32_t cy, int32_t k) const;

  // The triangle tree, for tests and tools.
  const std::vector<ROAMTriangle>& RoamTriangles() const { return m_roamTriangles; }
  // Re-triangulates the chunks of the range; the first call builds the whole tree.
  void TriangulateROAM(Int2 chunkMin, Int2 chunkMax);

 private:
  int32_t VertexIndex(Int2 p) const;
  void InitROAM();
  void Split(int32_t t);
  void MergeLeaf(int32_t t);
  void GetTriangleIndicesRecursive(int32_t t, std::vector<int32_t>& list) const;
  void Relink(int32_t neighbour, int32_t from, int32_t to);

  MapProceduralData* m_mapData;
  std::vector<ROAMTriangle> m_roamTriangles;
  std::vector<int32_t> m_splitQueue;  // a queue: m_queueHead is its front
  size_t m_queueHead = 0;
  std::vector<int32_t> m_leafStack;
};

// The terrain surface as the map's static collider.
class MapTerrainCollider : public IMapStaticCollider {
 public:
  explicit MapTerrainCollider(const TerrainMesh& mesh) : m_mesh(&mesh) {}
  static constexpr int32_t Layer = 8;

  int32_t TriangleCount() const override;
  void AddToMap(const FPTransform& transform, int32_t colliderIndex,
                Simkit::Physics::StaticCollider3D& record,
                Simkit::Physics::StaticTriangle3D* triangles) const override;

 private:
  const TerrainMesh* m_mesh;
};

}  // namespace ZibbleRaiders::Simulation
