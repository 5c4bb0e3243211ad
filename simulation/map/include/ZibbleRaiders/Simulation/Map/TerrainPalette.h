#pragma once
// The ground types of a map and what hangs off them: water, terrain edges and decorations.
#include <cstdint>
#include <string>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/MapEnums.h"
#include "ZibbleRaiders/Simulation/Map/SimTemplate.h"

namespace ZibbleRaiders::Simulation {

// Whether the mask holds ground type index (taken modulo 32).
constexpr bool MaskHas(TerrainTypeMask mask, int32_t index) {
  return ((static_cast<uint32_t>(mask) >> (static_cast<uint32_t>(index) & 31u)) & 1u) != 0;
}

class MapTerrainEntityDef : public AssetObject {
 public:
  AssetRef<EntityPrototype> Prototype{};
  FP RandomSlant{};
  FP RotateToNormal{};
  FP Radius{};
};

struct TerrainEntity {
  uint8_t Chance = 0;
  AssetRef<MapTerrainEntityDef> EntityDef{};
};

struct TerrainGroundType {
  std::string Name;
  bool Impassable = false;
  bool LowDetail = false;
  FP FogHeight{};
  FP DamagePerSecond{};
  FP Drag{};
  uint8_t WaterType = 0;  // 0: none; k: WaterTypes[k - 1] (presentation)
  FP WaterHeight{};
  uint8_t Smoothness = 0;
  FP Height{};
  FP NoiseScale{};
  FP NoiseHeight{};
  uint8_t Texture1 = 0, Texture2 = 0, Texture3 = 0, Texture4 = 0;
  std::vector<TerrainEntity> Entities;
};

struct TerrainWaterType {
  std::string Name;
  std::string Material;  // presentation
};

struct TerrainEdgeType {
  std::string Name;
  TerrainTypeMask TopMask = TerrainTypeMask::None;
  TerrainTypeMask BottomMask = TerrainTypeMask::None;
  int32_t TopHeightType = 0;
  int32_t BottomHeightType = 0;
  AssetRef<SimTemplate> Edge{};
  AssetRef<SimTemplate> End1{};
  AssetRef<SimTemplate> End2{};
  FP TopWidth{}, TopOffset{}, TopVerticalOffset{};
  FP BottomWidth{}, BottomOffset{}, BottomVerticalOffset{};
  FP PieceLength{};
  FP EndPieceLength{};
  int32_t PositionSmoothing = 0;
  int32_t NormalSmoothing = 0;
  bool Straight = false;
  FP Rotation{};
  FP ColliderRotation{};
  bool RemoveTerrainMesh = false;
};

class EntityPalette : public AssetObject {
 public:
  std::vector<AssetRef<EntityPrototype>> EntityPrototypes;
  std::vector<AssetRef<SimTemplate>> Templates;
};

class TerrainPalette : public AssetObject {
 public:
  FP TerrainMeshDetail{};
  std::vector<TerrainGroundType> GroundTypes;
  std::vector<TerrainWaterType> WaterTypes;
  std::vector<TerrainEdgeType> Edges;
  std::vector<AssetRef<EntityPalette>> EntityPalettes;
  std::string Material;             // presentation
  std::string EnvironmentTemplate;  // presentation

  // A ground type by index; an index outside GroundTypes is an ArgumentOutOfRangeError.
  const TerrainGroundType& GetGroundType(int32_t index) const;
  // Height plus noise of the grid point nearest to position, as if its ground type were the
  // given one: the level-0 height and noise fields at a grid point agree with it.
  FP GetHeightWithNoise(FPVector3 position, int32_t groundTypeIndex) const;

  // Checks the references of the palette against the database (FormatError naming the asset
  // and member); runs when the palette loads and before any map is built with it.
  void Validate(const AssetDB& db) const;
  void Loaded(const AssetDB& db) override { Validate(db); }
};

// Authoring records carried with the maps; the simulation reads neither.
struct MapItemTransformData {
  FPVector3 Position{};
  FPQuaternion Rotation = FPQuaternion::Identity;
  FPVector3 Scale = FPVector3::One;
};
class ZibbleRaidersMapData : public AssetObject {
 public:
  std::vector<AssetRef<EntityPrototype>> AssetRefEntityPrototypes;
  std::vector<MapItemTransformData> OriginalMapItemTransformDataArray;
};

}  // namespace ZibbleRaiders::Simulation
