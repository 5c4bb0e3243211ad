/*
 * Derives terrain data from one map: an update needs a palette, then refreshes scalar fields, edge
 * lines and mesh in that order.
 */
#include "ZibbleRaiders/Simulation/Map/MapProceduralData.h"

#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

// The fields get one more sample than cells per axis, for the far corners.
MapProceduralData::MapProceduralData(const ZRMap& map, const AssetDB& db)
    : Map(&map),
      Palette(db.Find<Simulation::TerrainPalette>(map.TerrainPalette)),
      ScalarFields(map.Width + 1, map.Height + 1),
      TerrainMesh(*this),
      TerrainEdges(*this) {}

void MapProceduralData::Update(Int2 min, Int2 max) {
  if (Palette == nullptr) Simkit::ThrowInvalidOperation("Map \"" + Map->Path + "\" has no terrain palette");
  ScalarFields.UpdateValues(min, max, *Map, *Palette);
  TerrainEdges.UpdateEdges();
  TerrainMesh.Update(min, max);
}

}  // namespace ZibbleRaiders::Simulation
