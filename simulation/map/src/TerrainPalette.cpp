/*
 * Looks up ground types, computes their noisy heights and checks a whole palette against the asset
 * database. Validate covers the palette's own numbers and indices first, then ground types, edges
 * and entity palettes, reporting the member path of whatever is wrong. The lookups then rely on
 * indices that fit the palette, and GetGroundType still checks its own.
 */
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"

#include "MapErrors.h"

#include "ZibbleRaiders/Simulation/Map/Noise.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

// The sign is tested before the cast, since a negative index would turn into a huge unsigned
// number. The result refers into GroundTypes, so it must not be kept across changes to that list.
const TerrainGroundType& TerrainPalette::GetGroundType(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= GroundTypes.size())
    Simkit::ThrowArgumentOutOfRange("index", "Ground type index out of range of the terrain palette");
  return GroundTypes[static_cast<size_t>(index)];
}

// Noise is sampled at the grid point, not the exact position, so positions that map to the same
// point get the same height. With Height 2, NoiseHeight 0.5 and a noise value of 0.4 the result is
// 2.2.
FP TerrainPalette::GetHeightWithNoise(FPVector3 position, int32_t groundTypeIndex) const {
  const Int2 p = ZRMap::WorldPosToMapPos(position);
  const TerrainGroundType& g = GetGroundType(groundTypeIndex);
  return g.Height + FPPerlinNoise::Noise3D(g.NoiseScale * p.x, g.NoiseScale * p.y, FP::Zero) * g.NoiseHeight;
}

void TerrainPalette::Validate(const AssetDB& db) const {
  // Must not return: several checks below use the looked-up pointer right after a failed null
  // test.
  auto fail = [&](const std::string& member, const std::string& message) {
    Detail::FailMember("Terrain palette", Path, member, message);
  };
  auto id = [](uint64_t v) { return std::to_string(v); };
  // The terrain mesh multiplies its merge tolerance by this value. Zero still merges exactly flat
  // ground, while a negative tolerance would rule out every merge.
  if (TerrainMeshDetail < FP::Zero) fail("TerrainMeshDetail", "must not be negative");
  if (GroundTypes.empty()) fail("GroundTypes", "needs at least one ground type");
  // One byte holds the indices 0 to 255, so 256 types is the most a grid point can address.
  if (GroundTypes.size() > 256)
    fail("GroundTypes", "holds more than 256 ground types (a grid point is one byte)");
  // With three water types, a WaterType of 3 still passes and 4 fails, because the index is
  // shifted by one.
  for (size_t i = 0; i < GroundTypes.size(); ++i) {
    const TerrainGroundType& g = GroundTypes[i];
    const std::string at = "GroundTypes[" + std::to_string(i) + "]";
    // 0 is dry ground; water type k is WaterTypes[k - 1].
    if (g.WaterType > WaterTypes.size())
      fail(at + ".WaterType", "index " + std::to_string(g.WaterType) + " is outside WaterTypes");
    // Drag takes its share of the horizontal speed every frame: from 1 up nothing that walks in
    // ever moves again (a bot or a player stuck in acid is downed where it stands).
    if (!g.Impassable && g.Drag >= FP::One)
      fail(at + ".Drag", "ground type \"" + g.Name + "\" is passable, but a drag of " + g.Drag.ToString() +
                             " stops whatever walks on it (keep it below 1, or make the ground impassable)");
    for (size_t k = 0; k < g.Entities.size(); ++k) {
      const std::string entity = at + ".Entities[" + std::to_string(k) + "].EntityDef";
      // Two steps are checked: the reference must lead to a terrain entity definition, and that
      // definition must name an existing entity prototype.
      const MapTerrainEntityDef* def = db.Find<MapTerrainEntityDef>(g.Entities[k].EntityDef);
      if (def == nullptr)
        fail(entity, "asset " + id(g.Entities[k].EntityDef.Id) + " is not a terrain entity definition");
      if (db.Find<EntityPrototype>(def->Prototype) == nullptr)
        fail(entity, "definition \"" + def->Path + "\" names prototype " + id(def->Prototype.Id) +
                         ", which is not an entity prototype");
    }
  }
  // Kept signed so that the edge checks can reject negative indices as well as ones past the end.
  const int32_t groundTypeCount = static_cast<int32_t>(GroundTypes.size());
  for (size_t i = 0; i < Edges.size(); ++i) {
    const TerrainEdgeType& e = Edges[i];
    const std::string at = "Edges[" + std::to_string(i) + "]";
    if (e.TopHeightType < 0 || e.TopHeightType >= groundTypeCount)
      fail(at + ".TopHeightType", "is not a ground type index");
    if (e.BottomHeightType < 0 || e.BottomHeightType >= groundTypeCount)
      fail(at + ".BottomHeightType", "is not a ground type index");
    if (db.Find<SimTemplate>(e.Edge) == nullptr)
      fail(at + ".Edge", "asset " + id(e.Edge.Id) + " is not a static template");
    // End pieces are optional: an unset reference is accepted, but a set one has to resolve. The
    // Edge template above has no such exception.
    if (e.End1.IsValid() && db.Find<SimTemplate>(e.End1) == nullptr)
      fail(at + ".End1", "asset " + id(e.End1.Id) + " is not a static template");
    if (e.End2.IsValid() && db.Find<SimTemplate>(e.End2) == nullptr)
      fail(at + ".End2", "asset " + id(e.End2.Id) + " is not a static template");
    // Zero is accepted for the lengths and smoothing values; only negative numbers are refused.
    if (e.PieceLength < FP::Zero) fail(at + ".PieceLength", "must not be negative");
    if (e.EndPieceLength < FP::Zero) fail(at + ".EndPieceLength", "must not be negative");
    if (e.PositionSmoothing < 0) fail(at + ".PositionSmoothing", "must not be negative");
    if (e.NormalSmoothing < 0) fail(at + ".NormalSmoothing", "must not be negative");
  }
  for (size_t i = 0; i < EntityPalettes.size(); ++i) {
    const std::string at = "EntityPalettes[" + std::to_string(i) + "]";
    // The palette itself must resolve before its lists are read. Its prototypes and templates are
    // then checked one by one, and a bad entry is reported under this palette's index together
    // with the asset's path.
    const EntityPalette* p = db.Find<EntityPalette>(EntityPalettes[i]);
    if (p == nullptr) fail(at, "asset " + id(EntityPalettes[i].Id) + " is not an entity palette");
    for (size_t k = 0; k < p->EntityPrototypes.size(); ++k)
      if (db.Find<EntityPrototype>(p->EntityPrototypes[k]) == nullptr)
        fail(at, "palette \"" + p->Path + "\" names " + id(p->EntityPrototypes[k].Id) +
                     ", which is not an entity prototype");
    for (size_t k = 0; k < p->Templates.size(); ++k)
      if (db.Find<SimTemplate>(p->Templates[k]) == nullptr)
        fail(at, "palette \"" + p->Path + "\" names " + id(p->Templates[k].Id) +
                     ", which is not a static template");
  }
}

}  // namespace ZibbleRaiders::Simulation
