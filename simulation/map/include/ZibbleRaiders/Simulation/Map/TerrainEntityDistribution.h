#pragma once
// Decorations over the terrain: per grid point, a ground type's decoration is chosen by a blue-
// noise draw against its chances and placed on the surface, tilted by more blue noise. The
// callbacks decide what a slot holds (the match view places its own objects); the walk is the
// same on every peer.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapProceduralData.h"
#include "ZibbleRaiders/Simulation/Map/Noise.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

template <class T>
class TerrainEntityDistribution {
 public:
  using SpawnDelegate = std::function<void(T& slot, AssetRef<EntityPrototype> prototype, FPVector3 position,
                                           FPQuaternion rotation)>;
  using DestroyDelegate = std::function<void(T& slot)>;
  using LoadMapEntityDefDelegate =
      std::function<const MapTerrainEntityDef&(AssetRef<MapTerrainEntityDef> reference)>;

  static constexpr uint8_t Nothing = 255;
  // Steeper ground than this (vertical part of the normal, about 0.7) holds no decoration.
  static constexpr FP MinNormalY = FP::FromRaw(45879);

  TerrainEntityDistribution(const TerrainMesh& terrain, SpawnDelegate spawn, DestroyDelegate destroy,
                            LoadMapEntityDefDelegate load)
      : m_terrain(&terrain),
        m_spawnObject(std::move(spawn)),
        m_destroyObject(std::move(destroy)),
        m_loadMapEntity(std::move(load)) {
    const size_t count = terrain.Map().GroundTypeMap.size();
    m_objectMap.resize(count);
    m_cachedGroundType.assign(count, Nothing);
  }

  // Index out of the map: ArgumentOutOfRangeError.
  T& GetObject(int32_t x, int32_t y) { return m_objectMap[Slot(x, y)]; }
  uint8_t& GetCachedGroundType(int32_t x, int32_t y) { return m_cachedGroundType[Slot(x, y)]; }

  void Update() {
    const ZRMap& map = m_terrain->Map();
    const TerrainPalette& palette = m_terrain->Palette();
    for (int32_t y = 0; y <= map.Height; ++y) {
      for (int32_t x = 0; x <= map.Width; ++x) {
        const uint8_t g = map.GetGroundTypeIndex(map.GetIndex(x, y));
        const size_t slot = Slot(x, y);
        const TerrainEntity* chosen = Choose(palette.GetGroundType(g), x, y);
        if (chosen == nullptr || m_terrain->normals[slot].Y < MinNormalY) {
          Clear(slot);
          continue;
        }
        // The same ground type keeps its object; the spawn callback sees the occupied slot.
        if (m_cachedGroundType[slot] != g && m_destroyObject) {
          m_destroyObject(m_objectMap[slot]);
          m_cachedGroundType[slot] = Nothing;
        }
        m_cachedGroundType[slot] = g;
        const MapTerrainEntityDef& def = m_loadMapEntity(chosen->EntityDef);
        const FPVector3 v = m_terrain->vertices[slot];
        FPVector3 position = v, up{}, forward{};
        if (def.Radius <= FP::Zero) {
          up = m_terrain->normals[slot];
          forward = FPVector3::Cross(FPVector3::Right, up);
        } else {
          const FP r = def.Radius;
          const FPVector3 mx = m_terrain->RaycastHeight(v - FPVector3{r, FP::Zero, FP::Zero});
          const FPVector3 px = m_terrain->RaycastHeight(v + FPVector3{r, FP::Zero, FP::Zero});
          const FPVector3 mz = m_terrain->RaycastHeight(v - FPVector3{FP::Zero, FP::Zero, r});
          const FPVector3 pz = m_terrain->RaycastHeight(v + FPVector3{FP::Zero, FP::Zero, r});
          position.Y = FPMath::Min(v.Y, (mx.Y + px.Y + mz.Y + pz.Y) / 4);
          const FPVector3 dx = px - mx, dz = pz - mz;
          up = FPVector3::Cross(dz, dx);
          forward = dz;
        }
        const FPQuaternion base =
            FPQuaternion::SlerpUnclamped(FPQuaternion::Identity, FPQuaternion::LookRotation(forward, up),
                                         FPMath::Clamp01(def.RotateToNormal));
        const FPQuaternion tilt =
            FPQuaternion::Euler(BlueNoise::GetRange(BlueNoise::G, x, y, FP::Zero, def.RandomSlant),
                                BlueNoise::GetRange(BlueNoise::B, x, y, FP::Zero, FP::FromInt(360)),
                                BlueNoise::GetRange(BlueNoise::A, x, y, FP::Zero, def.RandomSlant));
        m_spawnObject(m_objectMap[slot], def.Prototype, position, base * tilt);
      }
    }
  }

 private:
  size_t Slot(int32_t x, int32_t y) const {
    const ZRMap& map = m_terrain->Map();
    const int64_t i = static_cast<int64_t>(y) * (map.Width + 1) + x;
    if (i < 0 || static_cast<size_t>(i) >= m_objectMap.size())
      Simkit::ThrowArgumentOutOfRange("x", "Grid point outside the map");
    return static_cast<size_t>(i);
  }
  // The first entry whose running total of chances exceeds the point's blue-noise draw.
  static const TerrainEntity* Choose(const TerrainGroundType& g, int32_t x, int32_t y) {
    if (g.Entities.empty()) return nullptr;
    const int32_t r = BlueNoise::GetR(x, y);
    int32_t total = 0;
    for (const TerrainEntity& e : g.Entities) {
      total += e.Chance;
      if (total > r) return &e;
    }
    return nullptr;
  }
  void Clear(size_t slot) {
    if (!m_destroyObject) return;
    m_destroyObject(m_objectMap[slot]);
    m_cachedGroundType[slot] = Nothing;
  }

  const TerrainMesh* m_terrain;
  std::vector<T> m_objectMap;
  std::vector<uint8_t> m_cachedGroundType;
  SpawnDelegate m_spawnObject;
  DestroyDelegate m_destroyObject;
  LoadMapEntityDefDelegate m_loadMapEntity;
};

}  // namespace ZibbleRaiders::Simulation
