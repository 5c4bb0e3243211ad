#pragma once
// What a map generates from its grid when it loads, identically on every peer: the smoothed
// fields, the terrain edges and the terrain mesh.
#include "ZibbleRaiders/Simulation/Map/MapCore.h"
#include "ZibbleRaiders/Simulation/Map/ScalarFields.h"
#include "ZibbleRaiders/Simulation/Map/TerrainEdges.h"
#include "ZibbleRaiders/Simulation/Map/TerrainMesh.h"
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"

namespace ZibbleRaiders::Simulation {

class ZRMap;

class MapProceduralData {
 public:
  // The palette is the map's palette reference resolved in db, or null when it is not one.
  MapProceduralData(const ZRMap& map, const AssetDB& db);
  MapProceduralData(const MapProceduralData&) = delete;
  MapProceduralData& operator=(const MapProceduralData&) = delete;

  const ZRMap* Map;
  const TerrainPalette* Palette;
  TerrainScalarFields ScalarFields;
  Simulation::TerrainMesh TerrainMesh;
  TerrainEdgeContainer TerrainEdges;

  // Fields, then edges, then the mesh, over the map positions min..max (inclusive). A missing
  // palette is an InvalidOperationError.
  void Update(Int2 min, Int2 max);
};

}  // namespace ZibbleRaiders::Simulation
