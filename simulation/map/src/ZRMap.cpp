/*
 * Turns a map's stored grid, entities and asset references into data the simulation can query:
 * ground types by position and a static collision world. Loaded sets the order: Validate refuses
 * bad fields, the waypoint sets are brought to their fixed shape, and then, if the map is to be
 * initialised, paths, terrain and colliders are built. GetStaticColliders gathers the terrain, the
 * placed templates and the edge pieces, and BuildStaticWorld writes that list into m_staticWorld.
 * The later steps index by ground type and size, so they depend on Validate having run first.
 */
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

#include <climits>

#include "MapErrors.h"

namespace ZibbleRaiders::Simulation {

namespace {

// Positions beyond this many units from the origin are treated as lying there, so that the
// integer grid coordinates cannot wrap.
constexpr FP kFarAway = FP::FromInt(int64_t{1} << 30);

// Clamps instead of rejecting, so a far position still yields a coordinate; callers have to test
// it against the map's bounds.
FP Saturate(FP v) { return FPMath::Clamp(v, -kFarAway, kFarAway); }

// Not an identity: the quaternion is all zeros too. It goes with the terrain and edge colliders,
// which get their geometry through their constructors instead of a placement.
const FPTransform kZeroTransform{FPVector3{}, FPQuaternion{FP::Zero, FP::Zero, FP::Zero, FP::Zero},
                                 FPVector3{}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grid and coordinates

Int2 ZRMap::WorldPosToMapPos(FPVector3 position) {
  // Rounds to the nearest grid point, with world Z becoming grid y. At a scale of 2, X = 5.2 gives
  // 2.6 and so point 3, while the tile lookup below gives 2.
  return {FPMath::RoundToInt(Saturate(position.X) / HorizontalScale),
          FPMath::RoundToInt(Saturate(position.Z) / HorizontalScale)};
}

void ZRMap::WorldPosToMapPos(FPVector3 position, int32_t& x, int32_t& y) {
  const Int2 p = WorldPosToMapPos(position);
  x = p.x;
  y = p.y;
}

Int2 ZRMap::WorldPosToMapTilePos(FPVector3 position) {
  // Floors, so that a position just below zero falls in tile -1 and not in tile 0.
  return {FPMath::FloorToInt(Saturate(position.X) / HorizontalScale),
          FPMath::FloorToInt(Saturate(position.Z) / HorizontalScale)};
}

FPVector3 ZRMap::MapPosToWorldPos(int32_t x, int32_t y) {
  // The added half gives the tile's centre: tile 3 lies at 3.5 scales, which WorldPosToMapTilePos
  // floors back to 3. WorldPosToMapPos would have to round a tie there.
  return {(FP::FromInt(x) + FP::Half) * HorizontalScale, FP::Zero,
          (FP::FromInt(y) + FP::Half) * HorizontalScale};
}

uint8_t ZRMap::GetGroundTypeIndex(int32_t index) const {
  // Reading outside the grid throws, whereas SetGroundType ignores such a write.
  if (index < 0 || static_cast<size_t>(index) >= GroundTypeMap.size())
    Simkit::ThrowArgumentOutOfRange("index", "Grid index outside the map's ground-type grid");
  return GroundTypeMap[static_cast<size_t>(index)];
}

void ZRMap::SetGroundType(int32_t x, int32_t y, uint8_t type) {
  if (!IsValidCoord(x, y)) return;
  const size_t i = static_cast<size_t>(GetIndexUnsafe(x, y));
  // The size test covers a grid that has not been sized yet. Only the stored byte changes here;
  // the terrain mesh and static world keep their state, and the type is not checked against the
  // palette.
  if (i < GroundTypeMap.size()) GroundTypeMap[i] = type;
}

void ZRMap::InitData() {
  // Ground types belong to tile corners, hence the extra row and column: a 16 x 16 map has 17 x 17
  // = 289 points. A grid of any other size is wiped to type 0, not resized.
  const size_t count = static_cast<size_t>(Width + 1) * static_cast<size_t>(Height + 1);
  if (GroundTypeMap.size() != count) GroundTypeMap.assign(count, 0);
}

const AIWaypointData& ZRMap::GetWaypointData(AIMoveType moveType) const {
  const int32_t i = static_cast<int32_t>(moveType);
  if (i < 0 || i >= static_cast<int32_t>(AIMoveType::Count))
    Simkit::ThrowArgumentOutOfRange("moveType", "No waypoint set for this move type");
  // A map that was not loaded may hold a malformed list; it reads as empty sets.
  static const AIWaypointData kEmpty[2] = {{AIMoveType::Infantry, {}, {}}, {AIMoveType::Vehicle, {}, {}}};
  // The literal 2 is tied to AIMoveType::Count: a further move type would pass the range check
  // above and index past kEmpty.
  if (WaypointData.size() != 2) return kEmpty[i];
  return WaypointData[static_cast<size_t>(i)];
}

void ZRMap::NormalizeWaypointData() {
  if (WaypointData.size() == 2) return;
  // Discards whatever a list of the wrong length held. Validate checks the sets just when there
  // are two, so such a list is replaced here without an error.
  WaypointData.assign(2, AIWaypointData{});
  WaypointData[1].MoveType = AIMoveType::Vehicle;
}

// ---------------------------------------------------------------------------------------------
// Static colliders

void ZRMap::MapCollidersInfo::AddCollider(const FPTransform& transform,
                                          const IMapStaticCollider& implementation) {
  const int32_t count = implementation.TriangleCount();
  // Subtracting from INT32_MAX keeps the test itself from overflowing. It precedes the changes
  // below, so a refused collider leaves the totals untouched.
  if (count < 0 || count > INT32_MAX - m_totalTriangleCount)
    Simkit::ThrowInvalidOperation("The map has too many collider triangles");
  // Stores a bare pointer, so the implementation must outlive this list.
  m_colliders.push_back({count, transform, &implementation});
  ++m_colliderCount;
  m_totalTriangleCount += count;
}

void ZRMap::MapCollidersInfo::AddCollider(const FPTransform& transform,
                                          std::unique_ptr<IMapStaticCollider> implementation) {
  // Ownership is taken before the address is used. The object stays where it is when the
  // unique_ptr moves, so the stored pointer remains good. The argument must not be null.
  m_owned.push_back(std::move(implementation));
  AddCollider(transform, *m_owned.back());
}

ZRMap::MapCollidersInfo ZRMap::GetStaticColliders(const AssetDB& db) const {
  if (!Procedural || Procedural->Palette == nullptr)
    Simkit::ThrowInvalidOperation("Map \"" + Path + "\" has no terrain (it was not built)");
  MapCollidersInfo info;
  // A collider's place in this list becomes its index in the static world, so the order of the
  // three groups matters: terrain at 0, then placed templates, then edges.
  info.AddCollider(kZeroTransform, std::make_unique<MapTerrainCollider>(Procedural->TerrainMesh));
  for (const MapEntityAs<SimTemplate>& piece : GetMapEntitiesOfType<SimTemplate>(db))
    for (const auto& component : piece.Asset->Components)
      if (const auto* collider = dynamic_cast<const IMapStaticCollider*>(component.get()))
        info.AddCollider(piece.Transform, *collider);
  const Simulation::TerrainPalette& palette = *Procedural->Palette;
  const std::vector<TerrainEdges>& edgeTypes = Procedural->TerrainEdges.EdgeTypes();
  // The index i selects both the edge type and its palette entry, so the two lists must run in
  // parallel.
  for (size_t i = 0; i < edgeTypes.size(); ++i) {
    const std::vector<TerrainEdgeSegment>& segments = edgeTypes[i].Segments();
    for (size_t j = 0; j < segments.size(); ++j) {
      const SimTemplate* piece =
          db.Find<SimTemplate>(TerrainEdgeContainer::ChoosePrototype(segments[j], palette.Edges[i]));
      // A segment whose chosen id is no static template adds no collider.
      if (piece == nullptr) continue;
      for (const StaticMeshCollider3D* mesh : piece->GetComponentsOfType<StaticMeshCollider3D>())
        info.AddCollider(kZeroTransform, std::make_unique<MapTerrainEdgeMeshCollider>(
                                             static_cast<int32_t>(i), static_cast<int32_t>(j), *mesh,
                                             Procedural->TerrainEdges));
    }
  }
  return info;
}

void ZRMap::BuildStaticWorld(const AssetDB& db) {
  MapCollidersInfo info = GetStaticColliders(db);
  m_staticWorld.Reset(info.ColliderCount(), info.TriangleCount());
  // Each collider writes its triangles into its own slice. With counts 500, 0 and 12, the first
  // takes 0 to 499, the second gets no range, and the third takes 500 to 511.
  int32_t offset = 0;
  for (int32_t i = 0; i < info.ColliderCount(); ++i) {
    StaticColliderInfo& entry = info.GetColliderInfo(i);
    entry.Implementation->AddToMap(entry.Transform, i, m_staticWorld.Collider(i),
                                   m_staticWorld.Triangles() + offset);
    if (entry.TriangleCount > 0) {
      m_staticWorld.SetTriangleRange(i, offset, entry.TriangleCount);
      offset += entry.TriangleCount;
    }
  }
  m_staticWorld.Build();
}

// ---------------------------------------------------------------------------------------------
// Loading

void ZRMap::Fail(const std::string& member, const std::string& message) const {
  // Validate relies on this not returning: it dereferences the palette right after its null test.
  Detail::FailMember("Map", Path, member, message);
}

void ZRMap::Validate(const AssetDB& db) const {
  // Sizes are checked first because the products below cast them: a Width of -4 would become a
  // huge count.
  if (Width < 1 || Width > MaxSize) Fail("Width", "must be 1 to " + std::to_string(MaxSize));
  if (Height < 1 || Height > MaxSize) Fail("Height", "must be 1 to " + std::to_string(MaxSize));
  const size_t count = static_cast<size_t>(Width + 1) * static_cast<size_t>(Height + 1);
  if (GroundTypeMap.size() != count)
    Fail("GroundTypeMap", "holds " + std::to_string(GroundTypeMap.size()) +
                              " grid points, not (Width + 1) x (Height + 1) = " + std::to_string(count));
  const auto* palette = db.Find<Simulation::TerrainPalette>(TerrainPalette);
  if (palette == nullptr)
    Fail("TerrainPalette", "asset " + std::to_string(TerrainPalette.Id) + " is not a terrain palette");
  palette->Validate(db);
  const size_t groundTypes = palette->GroundTypes.size();
  // The message turns the index back into a grid point: with Width 16, index 20 is (20 % 17, 20 /
  // 17) = (3, 1).
  for (size_t i = 0; i < count; ++i)
    if (GroundTypeMap[i] >= groundTypes)
      Fail("GroundTypeMap", "grid point (" + std::to_string(i % static_cast<size_t>(Width + 1)) + ", " +
                                std::to_string(i / static_cast<size_t>(Width + 1)) + ") has ground type " +
                                std::to_string(GroundTypeMap[i]) + ", but palette \"" + palette->Path +
                                "\" has " + std::to_string(groundTypes));
  for (size_t i = 0; i < Entities.size(); ++i) {
    const MapEntity& e = Entities[i];
    const std::string at = "Entities[" + std::to_string(i) + "]";
    if (db.Find<EntityPrototype>(e.Asset.Id) == nullptr && db.Find<SimTemplate>(e.Asset.Id) == nullptr)
      Fail(at + ".Asset",
           "asset " + std::to_string(e.Asset.Id) + " is neither an entity prototype nor a static template");
    if (e.Scale.X < FP::Zero || e.Scale.Y < FP::Zero || e.Scale.Z < FP::Zero)
      Fail(at + ".Scale", "must not be negative");
    if (e.Team < 0) Fail(at + ".Team", "must not be negative");
  }
  if (GameModePrototype.IsValid() && db.Find<EntityPrototype>(GameModePrototype) == nullptr)
    Fail("GameModePrototype",
         "asset " + std::to_string(GameModePrototype.Id) + " is not an entity prototype");
  // An id that is set but does not resolve to map data leaves data null and falls to the else
  // branch, while an unset id passes both.
  if (const auto* data = MapData.IsValid() ? db.Find<ZibbleRaidersMapData>(MapData.Id) : nullptr) {
    if (data->AssetRefEntityPrototypes.size() != data->OriginalMapItemTransformDataArray.size())
      Fail("MapData", "map data \"" + data->Path + "\" has " +
                          std::to_string(data->AssetRefEntityPrototypes.size()) + " prototypes but " +
                          std::to_string(data->OriginalMapItemTransformDataArray.size()) + " transforms");
    for (size_t i = 0; i < data->AssetRefEntityPrototypes.size(); ++i)
      if (db.Find<EntityPrototype>(data->AssetRefEntityPrototypes[i]) == nullptr)
        Fail("MapData",
             "map data \"" + data->Path + "\" entry " + std::to_string(i) + " is not an entity prototype");
  } else if (MapData.IsValid()) {
    Fail("MapData", "asset " + std::to_string(MapData.Id) + " is not map data");
  }
  if (WaypointData.size() == 2) {
    for (size_t s = 0; s < 2; ++s) {
      const AIWaypointData& set = WaypointData[s];
      const std::string at = "WaypointData[" + std::to_string(s) + "]";
      if (static_cast<size_t>(set.MoveType) != s)
        Fail(at + ".MoveType", "must be " + std::to_string(s) + " (sets are indexed by move type)");
      set.Validate(at, [&](const std::string& member, const std::string& message) { Fail(member, message); });
    }
  }
}

void ZRMap::Loaded(const AssetDB& db) {
  Validate(db);
  NormalizeWaypointData();
  // A map read only for its settings (the scene to load, the menu's configurations) plays no
  // bot: the path tables are built with the rest of the map.
  if (!ShouldInitMap) return;
  for (AIWaypointData& set : WaypointData) set.InitPaths();
  // The static world is built from Procedural, so the terrain must be complete first. On failure
  // both are emptied, so no half-built map remains, and the error is rethrown with the map's path.
  try {
    Procedural = std::make_unique<MapProceduralData>(*this, db);
    Procedural->Update({0, 0}, {Width, Height});
    BuildStaticWorld(db);
  } catch (const Simkit::SimulationError& e) {
    Procedural.reset();
    m_staticWorld.Clear();
    throw Simkit::FormatError("Map \"" + Path + "\": building its terrain failed: " + e.what());
  }
}

void ZRMap::Disposed() { m_staticWorld.Clear(); }

}  // namespace ZibbleRaiders::Simulation
