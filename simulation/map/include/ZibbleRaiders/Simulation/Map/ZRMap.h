#pragma once
// The map asset of a match: a grid of ground types and a list of placed entities. Everything
// else (terrain surface, edges, static colliders) is generated from it when it loads.
//
// Grid conventions: 0.75 world units per grid step on x and z; (Width + 1) x (Height + 1) grid
// points, point (x, y) at index y * (Width + 1) + x; map y runs along world z.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/AIWaypointData.h"
#include "ZibbleRaiders/Simulation/Map/FPTransform.h"
#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/MapProceduralData.h"
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"

namespace ZibbleRaiders::Simulation {

struct MapEntity {
  FPVector3 Position{};  // x and z in world units, y above the terrain surface
  FP Rotation{};         // yaw in degrees
  FPVector3 Scale = FPVector3::One;
  AssetRef<AssetObject> Asset{};  // an entity prototype or a SimTemplate
  int32_t Team = 0;
  int32_t Id = 0;
};

class ZRMap : public AssetObject {
 public:
  static constexpr FP HorizontalScale = FP::FromRaw(49152);  // 0.75
  // Largest Width and Height a map may have.
  static constexpr int32_t MaxSize = 512;
  // When false, loading skips the procedural build and the static colliders (tools).
  static inline bool ShouldInitMap = true;

  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<AIWaypointData> WaypointData;
  MapColor FogColor{};      // presentation
  std::string MapTemplate;  // presentation: the engine scene object
  AssetRef<Simulation::TerrainPalette> TerrainPalette{};
  std::vector<uint8_t> GroundTypeMap;
  std::vector<MapEntity> Entities;
  AssetRef<EntityPrototype> GameModePrototype{};
  // The map's game asset: the map items a map reset rebuilds (none: they are left as they are).
  AssetRef<AssetObject> MapData{};
  std::unique_ptr<MapProceduralData> Procedural;

  struct StaticColliderInfo {
    int32_t TriangleCount = 0;
    FPTransform Transform{};
    const IMapStaticCollider* Implementation = nullptr;
  };

  // The static colliders of the map in registration order, with the colliders made for the
  // occasion (terrain, edge pieces) kept alive here.
  class MapCollidersInfo {
   public:
    MapCollidersInfo() { m_colliders.reserve(1024); }
    void AddCollider(const FPTransform& transform, const IMapStaticCollider& implementation);
    void AddCollider(const FPTransform& transform, std::unique_ptr<IMapStaticCollider> implementation);
    StaticColliderInfo& GetColliderInfo(int32_t index) { return m_colliders.at(static_cast<size_t>(index)); }
    int32_t ColliderCount() const { return m_colliderCount; }
    int32_t TriangleCount() const { return m_totalTriangleCount; }

   private:
    int32_t m_colliderCount = 0;
    int32_t m_totalTriangleCount = 0;
    std::vector<StaticColliderInfo> m_colliders;
    std::vector<std::unique_ptr<IMapStaticCollider>> m_owned;
  };

  template <class T>
  struct MapEntityAs {
    const T* Asset = nullptr;
    FPTransform Transform{};
  };

  // ---- grid and coordinates ----
  // Nearest grid point: round(x / 0.75), round(z / 0.75). Far-away positions saturate.
  static Int2 WorldPosToMapPos(FPVector3 position);
  static void WorldPosToMapPos(FPVector3 position, int32_t& x, int32_t& y);
  // The tile: floor(x / 0.75), floor(z / 0.75).
  static Int2 WorldPosToMapTilePos(FPVector3 position);
  // Centre of tile (x, y).
  static FPVector3 MapPosToWorldPos(int32_t x, int32_t y);

  bool IsValidCoord(int32_t x, int32_t y) const { return x >= 0 && x <= Width && y >= 0 && y <= Height; }
  bool IsValidCoord(Int2 p) const { return IsValidCoord(p.x, p.y); }
  // Clamped to the grid.
  int32_t GetIndex(int32_t x, int32_t y) const {
    const int32_t cx = x < 0 ? 0 : (x > Width ? Width : x);
    const int32_t cy = y < 0 ? 0 : (y > Height ? Height : y);
    return cy * (Width + 1) + cx;
  }
  int32_t GetIndex(Int2 p) const { return GetIndex(p.x, p.y); }
  int32_t GetIndexUnsafe(int32_t x, int32_t y) const { return y * (Width + 1) + x; }

  // Positions outside the map read the nearest border point.
  uint8_t GetGroundTypeIndex(FPVector3 position) const {
    return GetGroundTypeIndex(WorldPosToMapPos(position));
  }
  uint8_t GetGroundTypeIndex(Int2 p) const { return GetGroundTypeIndex(GetIndex(p.x, p.y)); }
  uint8_t GetGroundTypeIndex(int32_t x, int32_t y) const { return GetGroundTypeIndex(GetIndex(x, y)); }
  // Not clamped: an index outside the grid is an ArgumentOutOfRangeError.
  uint8_t GetGroundTypeIndex(int32_t index) const;
  // Does nothing outside the grid.
  void SetGroundType(int32_t x, int32_t y, uint8_t type);
  // A missing grid or one of the wrong length becomes a zero-filled grid of the right length.
  void InitData();

  // The nearest grid point around position whose ground type passes valid (a predicate over
  // const TerrainGroundType&), searched along a square spiral that stops at the first ring with
  // a hit; checkSize bounds the spiral (1 looks at nothing).
  template <class Predicate>
  static bool FindNearest(const ZRMap& map, const Simulation::TerrainPalette& palette, Int2 position,
                          Predicate&& valid, Int2& nearestPosition, int32_t checkSize);
  // The same spiral over any grid: the nearest point around position that passes valid (a
  // predicate over Int2).
  template <class Predicate>
  static bool SpiralSearch(Int2 position, Predicate&& valid, Int2& nearestPosition, int32_t checkSize);

  // The waypoint set of a move type (Infantry or Vehicle); ArgumentOutOfRangeError otherwise.
  const AIWaypointData& GetWaypointData(AIMoveType moveType) const;

  // The entries whose asset is a T, with their world transforms.
  template <class T>
  std::vector<MapEntityAs<T>> GetMapEntitiesOfType(const AssetDB& db) const;

  // ---- loading ----
  // Checks every authored value against the grid, the palette and the database: a FormatError
  // naming the map and the member, so that nothing authored can fail later inside a tick.
  void Validate(const AssetDB& db) const;
  // Validates, then (unless ShouldInitMap is false) builds the procedural data and the static
  // world. Runs when the asset is loaded.
  void Loaded(const AssetDB& db) override;
  // Empties the static world so that the map can be loaded again.
  void Disposed();
  MapCollidersInfo GetStaticColliders(const AssetDB& db) const;

  // The physics' static world of the map; shared, read-only, by every frame of its matches.
  const Simkit::Physics::StaticWorld3D& StaticWorld() const { return m_staticWorld; }
  bool IsBuilt() const { return m_staticWorld.IsBuilt(); }

 private:
  void NormalizeWaypointData();
  void BuildStaticWorld(const AssetDB& db);
  [[noreturn]] void Fail(const std::string& member, const std::string& message) const;

  Simkit::Physics::StaticWorld3D m_staticWorld;
};

template <class Predicate>
bool ZRMap::FindNearest(const ZRMap& map, const Simulation::TerrainPalette& palette, Int2 position,
                        Predicate&& valid, Int2& nearestPosition, int32_t checkSize) {
  return SpiralSearch(
      position, [&](Int2 p) { return valid(palette.GetGroundType(map.GetGroundTypeIndex(p.x, p.y))); },
      nearestPosition, checkSize);
}

template <class Predicate>
bool ZRMap::SpiralSearch(Int2 position, Predicate&& valid, Int2& nearestPosition, int32_t checkSize) {
  static constexpr Int2 kDirections[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  nearestPosition = position;
  bool found = false;
  int64_t best = 0;
  Int2 p = position;
  int32_t direction = 0;
  for (int32_t run = 1; run <= checkSize - 1; ++run) {
    const int32_t legs = run == checkSize - 1 ? 3 : 2;
    for (int32_t leg = 0; leg < legs; ++leg) {
      for (int32_t step = 0; step < run; ++step) {
        if (valid(p)) {
          const int64_t dx = static_cast<int64_t>(p.x) - position.x,
                        dy = static_cast<int64_t>(p.y) - position.y;
          const int64_t d = dx * dx + dy * dy;
          if (!found || d < best) {
            best = d;
            nearestPosition = p;
            found = true;
          }
        }
        p = p + kDirections[direction];
      }
      direction = (direction + 1) & 3;
    }
    if (found) break;
  }
  return found;
}

template <class T>
std::vector<ZRMap::MapEntityAs<T>> ZRMap::GetMapEntitiesOfType(const AssetDB& db) const {
  if (!Procedural) Simkit::ThrowInvalidOperation("Map \"" + Path + "\" has no terrain (it was not built)");
  std::vector<MapEntityAs<T>> out;
  for (const MapEntity& entry : Entities) {
    const T* asset = db.Find<T>(entry.Asset.Id);
    if (asset == nullptr) continue;
    out.push_back({asset, FPTransform{Procedural->TerrainMesh.FromRelativeHeight(entry.Position),
                                      FPQuaternion::FromYaw(entry.Rotation), entry.Scale}});
  }
  return out;
}

}  // namespace ZibbleRaiders::Simulation
