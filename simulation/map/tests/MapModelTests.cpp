/*
 * Checks the map model from the bare ground grid up to the loaded static collision world. The
 * first tests set up a ZRMap or a collider piece by hand and call its lookups directly. The later
 * ones go through MapBuilder: the map, palette and templates are filled in first, Build() loads
 * them, and the resulting StaticWorld is read by index, by cast or by hash. Collider order is part
 * of what is pinned down: terrain at index 0, then placed pieces in entity order, then edge
 * pieces.
 */
#include <gtest/gtest.h>

#include <physics/Physics3D.h>

#include "MapTestUtil.h"

using namespace MapTest;

namespace {

// Ground types sit on grid points, not on tiles, so a 10 x 6 map stores 11 x 7 = 77 values, row by
// row: index = y * 11 + x. GetIndex clamps first, so (-3, 99) becomes (0, 6) and gives 66.
TEST(ZRMapGrid, CoordinatesAndIndices) {
  ZRMap map;
  map.Width = 10;
  map.Height = 6;
  map.InitData();
  EXPECT_EQ(map.GroundTypeMap.size(), 77u);
  EXPECT_EQ(map.GetIndex(10, 6), 76);
  EXPECT_EQ(map.GetIndex(-3, 99), 66);
  EXPECT_EQ(map.GetIndexUnsafe(2, 1), 13);
  const FPVector3 p{F("7.6"), FP::Zero, F("4.4")};
  // One tile is 0.75 world units wide. WorldPosToMapPos rounds to the nearest point: 7.6 / 0.75 =
  // 10.13 gives 10 and 4.4 / 0.75 = 5.87 gives 6. WorldPosToMapTilePos rounds down to the tile
  // holding the position, hence 5.
  EXPECT_EQ(ZRMap::WorldPosToMapPos(p), (Int2{10, 6}));
  EXPECT_EQ(ZRMap::WorldPosToMapTilePos(p), (Int2{10, 5}));
  int32_t x = 0, y = 0;
  ZRMap::WorldPosToMapPos({F("-0.4"), I(3), F("0.37")}, x, y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 0);
  // The way back yields the middle of the tile, not its corner point: 2.5 * 0.75 = 1.875 and 3.5 *
  // 0.75 = 2.625.
  EXPECT_EQ(ZRMap::MapPosToWorldPos(2, 3), (FPVector3{F("1.875"), FP::Zero, F("2.625")}));
  EXPECT_TRUE(map.IsValidCoord(10, 6));
  EXPECT_FALSE(map.IsValidCoord(11, 0));
  EXPECT_FALSE(map.IsValidCoord(Int2{0, -1}));

  // Positions outside the map read the nearest border point, however far away.
  map.SetGroundType(10, 6, 3);
  map.SetGroundType(0, 0, 2);
  map.SetGroundType(40, 2, 9);  // outside: ignored
  EXPECT_EQ(map.GetGroundTypeIndex(FPVector3{I(1000), FP::Zero, I(1000)}), 3);
  EXPECT_EQ(map.GetGroundTypeIndex(FPVector3{FP::MinValue, FP::Zero, FP::MinValue}), 2);
  EXPECT_EQ(map.GetGroundTypeIndex(FPVector3{FP::MaxValue, FP::Zero, FP::MaxValue}), 3);
  EXPECT_EQ(map.GetGroundTypeIndex(Int2{-5, -5}), 2);
  EXPECT_EQ(map.GetGroundTypeIndex(76), 3);
  EXPECT_THROW(map.GetGroundTypeIndex(77), Simkit::ArgumentOutOfRangeError);

  // A grid of the wrong length becomes zeros of the right one.
  map.GroundTypeMap.resize(5);
  map.InitData();
  EXPECT_EQ(map.GroundTypeMap, std::vector<uint8_t>(77, 0));
}

TEST(ZRMapGrid, FindNearestWalksASpiral) {
  ZRMap map;
  map.Width = map.Height = 20;
  map.InitData();
  TerrainPalette palette;
  palette.GroundTypes = {Ground("open"), Ground("wall")};
  palette.GroundTypes[1].Impassable = true;
  // The wall is the square of points 5 to 15 in both directions, centred on (10, 10), so from the
  // centre the nearest open point is 6 steps away.
  for (int32_t y = 0; y <= 20; ++y)
    for (int32_t x = 0; x <= 20; ++x)
      if (x >= 5 && x <= 15 && y >= 5 && y <= 15) map.SetGroundType(x, y, 1);
  const auto passable = [](const TerrainGroundType& g) { return !g.Impassable; };
  Int2 found{};
  // A passing start is its own answer.
  EXPECT_TRUE(ZRMap::FindNearest(map, palette, {2, 3}, passable, found, 10));
  EXPECT_EQ(found, (Int2{2, 3}));
  // A check size of 1 looks at nothing.
  EXPECT_FALSE(ZRMap::FindNearest(map, palette, {2, 3}, passable, found, 1));
  EXPECT_EQ(found, (Int2{2, 3}));
  // From inside the wall, the nearest open point; among equals the first the spiral visits.
  EXPECT_TRUE(ZRMap::FindNearest(map, palette, {7, 10}, passable, found, 10));
  EXPECT_EQ(found, (Int2{4, 10}));
  EXPECT_TRUE(ZRMap::FindNearest(map, palette, {10, 10}, passable, found, 14));
  EXPECT_EQ((found.x - 10) * (found.x - 10) + (found.y - 10) * (found.y - 10), 36);
  // Too small a spiral finds nothing and leaves the start.
  EXPECT_FALSE(ZRMap::FindNearest(map, palette, {10, 10}, passable, found, 6));
  EXPECT_EQ(found, (Int2{10, 10}));
  // The test reads clamped points, so an answer may lie off the grid.
  EXPECT_TRUE(ZRMap::FindNearest(
      map, palette, {0, 0}, [](const TerrainGroundType& g) { return g.Impassable; }, found, 12));
  EXPECT_EQ(found, (Int2{5, 5}));
}

TEST(ZRMapGrid, WaypointSetsByMoveType) {
  ZRMap map;
  map.WaypointData.resize(1);
  map.WaypointData[0].Waypoints.resize(3);
  // With one stored set, the lookup for Infantry gives an empty set although set 0 holds three
  // waypoints. Once a second set exists, Infantry reads set 0.
  EXPECT_TRUE(map.GetWaypointData(AIMoveType::Infantry).Waypoints.empty());
  EXPECT_EQ(map.GetWaypointData(AIMoveType::Vehicle).MoveType, AIMoveType::Vehicle);
  EXPECT_THROW(map.GetWaypointData(AIMoveType::Count), Simkit::ArgumentOutOfRangeError);
  map.WaypointData.resize(2);
  EXPECT_EQ(map.GetWaypointData(AIMoveType::Infantry).Waypoints.size(), 3u);
}

TEST(StaticPieces, CollidersFollowTheEntityTransform) {
  const FPTransform t{{I(10), I(1), I(4)}, FPQuaternion::FromYaw(I(90)), {I(1), I(3), I(2)}};
  Simkit::Physics::StaticCollider3D record;
  StaticSphereCollider3D sphere;
  sphere.Radius = FP::One;
  sphere.Layer = 3;
  sphere.AddToMap(t, 7, record, nullptr);
  EXPECT_EQ(record.ShapeType, Simkit::Physics::Shape3DType::Sphere);
  // A sphere cannot be stretched, so it takes the largest scale factor: 1 * max(1, 3, 2) = 3.
  EXPECT_EQ(record.Radius, I(3));
  EXPECT_EQ(record.Position, t.Position);
  EXPECT_EQ(record.Layer, 3);
  EXPECT_EQ(record.ColliderIndex, 7);

  StaticBoxCollider3D box;
  box.Position = {FP::Zero, FP::One, FP::Zero};
  box.Size = {FP::FromRaw(3), I(2), I(4)};
  box.AddToMap(t, 2, record, nullptr);
  EXPECT_EQ(record.ShapeType, Simkit::Physics::Shape3DType::Box);
  // The offset is scaled, turned and then moved: y = 1 * 3 + 1 = 4. Lying on the yaw axis, it is
  // not changed by the 90 degree turn.
  EXPECT_EQ(record.Position, (FPVector3{I(10), I(4), I(4)}));
  // Halves truncate toward zero before the scale: raw 3 halves to raw 1.
  EXPECT_EQ(record.Extents, (FPVector3{FP::FromRaw(1), I(3), I(4)}));
  EXPECT_EQ(record.Rotation, t.Rotation);

  StaticMeshCollider3D mesh;
  mesh.Vertices = {
      {FP::Zero, FP::Zero, FP::Zero}, {FP::One, FP::Zero, FP::Zero}, {FP::Zero, FP::Zero, FP::One}};
  mesh.Triangles = {0, 2, 1};
  // The mesh writes its triangles into an array of the caller, which needs one slot per three
  // indices. The sphere and the box have none to write and get a null pointer.
  Simkit::Physics::StaticTriangle3D tri[1];
  mesh.AddToMap(FPTransform{{I(1), FP::Zero, FP::Zero}}, 4, record, tri);
  EXPECT_EQ(record.ShapeType, Simkit::Physics::Shape3DType::Mesh);
  EXPECT_EQ(tri[0].V1, (FPVector3{I(1), FP::Zero, I(1)}));
  EXPECT_EQ(tri[0].ColliderIndex, 4);
  EXPECT_EQ(tri[0].Normal, FPVector3::Up);
}

// A map with terrain, a placed rock and an entity prototype.
struct PlacedMap {
  std::unique_ptr<MapBuilder> b;
  static constexpr uint64_t RockId = 200, CrateId = 201;
  explicit PlacedMap(bool withEdges = true) {
    b = std::make_unique<MapBuilder>(
        32, 32,
        std::vector<TerrainGroundType>{Ground("grass", FP::Zero, 2, F("0.2"), I(1)),
                                       Ground("hill", I(3), 3)});
    b->Paint([](int32_t x, int32_t y) { return x > 18 && y > 10 ? 1 : 0; });
    auto rock = std::make_unique<SimTemplate>();
    rock->Id = RockId;
    rock->Path = "Test/Rock";
    auto box = std::make_unique<StaticBoxCollider3D>();
    // Each rock yields two colliders, box first, because the components are added in this order.
    // The collider indices in the tests count on it.
    box->Size = {I(2), I(2), I(2)};
    rock->Components.push_back(std::move(box));
    auto sphere = std::make_unique<StaticSphereCollider3D>();
    sphere->Radius = FP::One;
    rock->Components.push_back(std::move(sphere));
    b->Add(std::move(rock));
    auto crate = std::make_unique<EntityPrototype>();
    crate->Id = CrateId;
    crate->Path = "Test/Crate";
    b->Add(std::move(crate));
    // Positions are relative to the terrain: the y of 1 ends up one unit above the surface. The
    // two rocks come before and after the crate, which adds no static collider.
    b->Map->Entities.push_back({{I(5), FP::One, I(6)}, I(45), FPVector3::One, {RockId}, 0, 1});
    b->Map->Entities.push_back({{I(9), FP::Zero, I(9)}, I(0), FPVector3::One, {CrateId}, 2, 2});
    b->Map->Entities.push_back({{I(15), FP::Zero, I(6)}, I(0), {I(2), I(2), I(2)}, {RockId}, 0, 3});
    if (withEdges) {
      TerrainEdgeType cliff;
      cliff.Name = "Cliff";
      cliff.TopMask = TerrainTypeMask::Type1;
      cliff.BottomMask = TerrainTypeMask::Type0;
      cliff.TopHeightType = 1;
      cliff.Edge = {RockId + 50};
      cliff.PieceLength = I(3);
      cliff.TopWidth = cliff.BottomWidth = F("0.5");
      b->Palette->Edges.push_back(cliff);
      std::vector<FPVector3> v;
      std::vector<int32_t> t;
      UnitBox(v, t);
      b->AddMeshTemplate(RockId + 50, v, t);
    }
  }
};

TEST(ZRMapLoad, StaticCollidersInOrderTerrainPiecesEdges) {
  PlacedMap m;
  const ZRMap& map = m.b->Build();
  ASSERT_TRUE(map.IsBuilt());
  const auto& world = map.StaticWorld();
  const ZRMap::MapCollidersInfo info = map.GetStaticColliders(m.b->Db);
  ASSERT_EQ(world.ColliderCount(), info.ColliderCount());
  ASSERT_EQ(world.TriangleCount(), info.TriangleCount());
  EXPECT_EQ(world.Collider(0).Layer, 8);
  EXPECT_EQ(world.Collider(0).ShapeType, Simkit::Physics::Shape3DType::Mesh);
  // Two rocks of a box and a sphere each, on the terrain at their places.
  EXPECT_EQ(world.Collider(1).ShapeType, Simkit::Physics::Shape3DType::Box);
  EXPECT_EQ(world.Collider(2).ShapeType, Simkit::Physics::Shape3DType::Sphere);
  EXPECT_EQ(world.Collider(4).Radius, I(2));
  const FP ground = map.Procedural->TerrainMesh.GetHeight({I(5), FP::Zero, I(6)});
  EXPECT_EQ(world.Collider(1).Position, (FPVector3{I(5), ground + FP::One, I(6)}));
  EXPECT_EQ(world.Collider(1).Rotation, FPQuaternion::FromYaw(I(45)));
  // Then one mesh per edge segment, and the triangle ranges follow one another.
  ASSERT_GT(world.ColliderCount(), 5);
  int32_t expectedOffset = 0;
  for (int32_t i = 0; i < world.ColliderCount(); ++i) {
    int32_t offset = 0, count = 0;
    world.GetTriangleRange(i, offset, count);
    if (i >= 5) {
      EXPECT_EQ(world.Collider(i).ShapeType, Simkit::Physics::Shape3DType::Mesh);
    }
    // Boxes and spheres have no triangles, so their ranges are skipped. The offsets of the rest
    // must join without a gap or overlap, and the sum reaching TriangleCount() shows that nothing
    // is left over.
    if (count == 0) continue;
    EXPECT_EQ(offset, expectedOffset);
    expectedOffset += count;
  }
  EXPECT_EQ(expectedOffset, world.TriangleCount());

  // Entities of one kind, with their transforms on the surface.
  const auto crates = map.GetMapEntitiesOfType<EntityPrototype>(m.b->Db);
  ASSERT_EQ(crates.size(), 1u);
  EXPECT_EQ(crates[0].Asset->Id, PlacedMap::CrateId);
  EXPECT_EQ(crates[0].Transform.Position.Y, map.Procedural->TerrainMesh.GetHeight(12, 12));
  EXPECT_EQ(map.GetMapEntitiesOfType<SimTemplate>(m.b->Db).size(), 2u);
}

TEST(ZRMapLoad, AMapSmallerThanAChunkHasNoTerrainTriangles) {
  // 10 x 6 tiles do not fill a chunk, which leaves the terrain mesh without triangles. The map
  // still counts as built, RaycastHeight hands its input back unchanged, and the downward segment
  // finds nothing.
  MapBuilder b(10, 6, {Ground("flat")});
  const ZRMap& map = b.Build();
  EXPECT_TRUE(map.IsBuilt());
  EXPECT_EQ(map.StaticWorld().TriangleCount(), 0);
  EXPECT_EQ(map.Procedural->TerrainMesh.RaycastHeight({I(1), I(1), I(1)}), (FPVector3{I(1), I(1), I(1)}));
  std::vector<Simkit::Physics::StaticHit3D> hits;
  EXPECT_FALSE(map.StaticWorld().Segment(
      {I(1), I(5), I(1)}, {FP::Zero, I(-10), FP::Zero}, Simkit::Physics::AllLayers,
      [](int32_t) { return true; }, true, hits));
}

TEST(ZRMapLoad, TheSameMapBuildsToTheSameStaticsEveryTime) {
  PlacedMap first, second;
  const ZRMap& a = first.b->Build();
  const uint64_t hash = HashStatics(a.StaticWorld());
  EXPECT_EQ(HashStatics(second.b->Build().StaticWorld()), hash);
  // Released and loaded again.
  first.b->Map->Disposed();
  EXPECT_FALSE(a.IsBuilt());
  EXPECT_EQ(a.StaticWorld().ColliderCount(), 0);
  first.b->Map->Loaded(first.b->Db);
  EXPECT_EQ(HashStatics(a.StaticWorld()), hash);
  // Tools may load a map without building it, path tables included.
  auto withWaypoints = [](PlacedMap& m) {
    m.b->Map->WaypointData.resize(2);
    for (size_t s = 0; s < 2; ++s) {
      m.b->Map->WaypointData[s].MoveType = static_cast<AIMoveType>(s);
      m.b->Map->WaypointData[s].Waypoints.push_back({FPVector3{I(4), FP::Zero, I(4)}, FP::One, {}});
    }
  };
  PlacedMap third, fourth;
  withWaypoints(third);
  withWaypoints(fourth);
  // The flag is static and so not tied to one map, which is why it is set back right after this
  // Build(). Otherwise the fourth map would stay unbuilt too, as would those of later tests.
  ZRMap::ShouldInitMap = false;
  third.b->Build();
  ZRMap::ShouldInitMap = true;
  EXPECT_FALSE(third.b->Map->IsBuilt());
  EXPECT_EQ(third.b->Map->Procedural, nullptr);
  EXPECT_FALSE(third.b->Map->WaypointData[0].HasPaths());
  fourth.b->Build();
  EXPECT_TRUE(fourth.b->Map->WaypointData[0].HasPaths());
}

TEST(ZRMapLoad, ARestoredFrameSeesTheSameStatics) {
  Simkit::Physics::RegisterComponents();
  PlacedMap m;
  const ZRMap& map = m.b->Build();
  Simkit::SystemSchedule schedule;
  schedule.Add<Simkit::Physics::PhysicsSystem3D>(&map.StaticWorld());
  Simkit::Frame frame(Simkit::FrameConfig{}, Simkit::FrameContext{&schedule, &m.b->Db, nullptr});
  frame.SetDeltaTime(FP::FromRaw(1092));
  schedule.Init(frame);
  // Sends 64 slanted lines down from height 8 in an 8 by 8 pattern, about 3 units apart, and folds
  // each result into one number: the collider index times 1000003 plus the raw hit height, or -1
  // for a miss. Comparing two lists thus compares what was hit and where, not just the number of
  // hits.
  const auto casts = [&](Simkit::Frame& f) {
    std::vector<int64_t> out;
    Simkit::Physics::Hit3D hit;
    for (int i = 0; i < 64; ++i) {
      const FPVector3 from{F("0.37") * (i % 8) * 8 + I(1), I(8), F("0.41") * (i / 8) * 8 + I(1)};
      const bool any = Simkit::Physics::Linecast(f, from, from + FPVector3{F("1.5"), I(-12), F("0.75")},
                                                 Simkit::Physics::AllLayers,
                                                 Simkit::Physics::QueryOptions::HitStatics, hit);
      out.push_back(any ? hit.StaticColliderIndex * 1000003 + hit.Point.Y.RawValue : -1);
    }
    return out;
  };
  // A rock switched off in the frame stays off in its copy and is back on after a rollback.
  Simkit::Frame saved(Simkit::FrameConfig{}, Simkit::FrameContext{&schedule, &m.b->Db, nullptr});
  saved.CopyFrom(frame);
  const std::vector<int64_t> before = casts(frame);
  // Indices 1 and 2 are the box and the sphere of the first rock. Both go off, since either one
  // could still stop lines on its own.
  Simkit::Physics::SetStaticColliderEnabled(frame, 1, false);
  Simkit::Physics::SetStaticColliderEnabled(frame, 2, false);
  const std::vector<int64_t> off = casts(frame);
  // Guards the checks below: if no line touched the rock, they would pass without showing
  // anything.
  EXPECT_NE(off, before);
  // The on and off state belongs to the frame and not to the shared static world, so copying the
  // earlier frame back is enough to restore the rock.
  frame.CopyFrom(saved);
  EXPECT_EQ(casts(frame), before);
  const std::vector<std::byte> bytes = saved.Serialize();
  Simkit::Frame late(Simkit::FrameConfig{}, Simkit::FrameContext{&schedule, &m.b->Db, nullptr});
  late.Deserialize(bytes.data(), bytes.size());
  EXPECT_EQ(casts(late), before);
}

}  // namespace
