#include <gtest/gtest.h>

#include <map>

#include "MapTestUtil.h"

using namespace MapTest;

namespace {

// Every chunk's triangles cover it exactly once, with no cracks: an edge is shared by two
// triangles unless it lies on the border of the triangulated area; every triangle faces up.
void ExpectWatertight(const ZRMap& map) {
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  const int32_t w1 = map.Width + 1;
  const int32_t maxX = mesh.ChunkCountX() * 16, maxY = mesh.ChunkCountY() * 16;
  std::map<std::pair<int32_t, int32_t>, int> edges;
  for (int32_t c = 0; c < mesh.ChunkCount(); ++c) {
    const std::vector<int32_t>& list = mesh.chunks[static_cast<size_t>(c)].indices;
    ASSERT_EQ(list.size() % 3, 0u);
    int64_t area2 = 0;
    for (size_t k = 0; k < list.size(); k += 3) {
      const int32_t a = list[k], b = list[k + 1], cc = list[k + 2];
      const int64_t ax = a % w1, ay = a / w1, bx = b % w1, by = b / w1, cx = cc % w1, cy = cc / w1;
      // Left, apex, right turn clockwise seen from above (x right, y up): negative signed area.
      const int64_t cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
      EXPECT_LT(cross, 0);
      area2 -= cross;
      for (auto [p, q] : {std::pair{a, b}, std::pair{b, cc}, std::pair{cc, a}})
        ++edges[{std::min(p, q), std::max(p, q)}];
    }
    EXPECT_EQ(area2, 2 * 16 * 16) << "chunk " << c;
  }
  for (const auto& [e, n] : edges) {
    ASSERT_LE(n, 2);
    if (n == 2) continue;
    const int32_t px = e.first % w1, py = e.first / w1, qx = e.second % w1, qy = e.second / w1;
    const bool onBorder = (px == qx && (px == 0 || px == maxX)) || (py == qy && (py == 0 || py == maxY));
    EXPECT_TRUE(onBorder) << "open edge (" << px << ", " << py << ") - (" << qx << ", " << qy << ")";
  }
  // The collider faces up everywhere.
  const auto& world = map.StaticWorld();
  int32_t offset = 0, count = 0;
  world.GetTriangleRange(0, offset, count);
  for (int32_t t = offset; t < offset + count; ++t) EXPECT_GT(world.Triangles()[t].Normal.Y, FP::Zero);
}

TEST(TerrainMesh, AFlatMapCollapsesEveryChunkToItsTwoRoots) {
  MapBuilder b(32, 48, {Ground("flat", F("1.5"))});
  const ZRMap& map = b.Build();
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  ASSERT_EQ(mesh.ChunkCount(), 6);
  for (const TerrainMesh::Chunk& c : mesh.chunks) EXPECT_EQ(c.indices.size(), 6u);
  // Chunk (1, 2): root 0 is left (32, 32), apex (16, 32), right (16, 48); root 1 the other half.
  const auto idx = [&](int32_t x, int32_t y) { return y * 33 + x; };
  EXPECT_EQ(mesh.chunks[5].indices, (std::vector<int32_t>{idx(32, 32), idx(16, 32), idx(16, 48), idx(16, 48),
                                                          idx(32, 48), idx(32, 32)}));
  EXPECT_EQ(map.StaticWorld().TriangleCount(), 12);
  EXPECT_EQ(mesh.vertices[static_cast<size_t>(idx(5, 7))], (FPVector3{F("3.75"), F("1.5"), F("5.25")}));
  EXPECT_EQ(mesh.uvs[static_cast<size_t>(idx(5, 7))], (FPVector2{I(5), I(7)}));
  for (const FPVector3& n : mesh.normals) EXPECT_EQ(n, FPVector3::Up);
  ExpectWatertight(map);
}

TEST(TerrainMesh, ARaisedPointKeepsFineTrianglesAroundItOnly) {
  MapBuilder b(48, 48, {Ground("flat"), Ground("peak", I(1))});
  b.Paint([](int32_t x, int32_t y) { return x == 8 && y == 8 ? 1 : 0; });
  const ZRMap& map = b.Build();
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  EXPECT_GT(mesh.chunks[0].indices.size(), 6u);
  // The chunks beside it refine along the shared border, so that no crack opens; the others
  // stay at two triangles.
  for (int32_t cy = 0; cy < 3; ++cy)
    for (int32_t cx = 0; cx < 3; ++cx)
      if (cx + cy >= 2) {
        EXPECT_EQ(mesh.chunks[static_cast<size_t>(mesh.GetChunkIndex({cx, cy}))].indices.size(), 6u)
            << cx << " " << cy;
      }
  EXPECT_EQ(mesh.GetHeight(8, 8), I(1));
  ExpectWatertight(map);
}

TEST(TerrainMesh, LowDetailGroundIsFlattenedHarder) {
  // The same bump: on ordinary ground the smallest triangles around it stay; on low-detail
  // ground the allowed error is 4 x max(2, len) x detail and the chunk merges to its roots.
  auto build = [](bool lowDetail) {
    auto b = std::make_unique<MapBuilder>(
        16, 16, std::vector<TerrainGroundType>{Ground("flat"), Ground("bump", I(1))}, F("0.1"));
    b->Palette->GroundTypes[0].LowDetail = lowDetail;
    b->Palette->GroundTypes[1].LowDetail = lowDetail;
    b->Paint([](int32_t x, int32_t y) { return x == 8 && y == 8 ? 1 : 0; });
    b->Build();
    return b;
  };
  EXPECT_GT(build(false)->Map->Procedural->TerrainMesh.chunks[0].indices.size(), 6u);
  EXPECT_EQ(build(true)->Map->Procedural->TerrainMesh.chunks[0].indices.size(), 6u);
}

TEST(TerrainMesh, GridStepsBeyondTheLastWholeChunkGetNoTriangles) {
  MapBuilder b(20, 16, {Ground("a", FP::Zero, 0, F("0.3"), I(2))});
  const ZRMap& map = b.Build();
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  EXPECT_EQ(mesh.ChunkCountX(), 1);
  for (int32_t i : mesh.chunks[0].indices) EXPECT_LE(i % 21, 16);
  EXPECT_EQ(mesh.vertices.size(), 21u * 17u);
  ExpectWatertight(map);
}

TEST(TerrainMesh, CountsAndChecksumOfANoisyMap) {
  // Pinned: any change to the fields, the noise or the triangulation shows here.
  MapBuilder b(
      64, 48,
      {Ground("hills", F("0.5"), 2, F("0.17"), F("1.5")), Ground("plateau", I(3), 4, F("0.09"), F("0.75")),
       Ground("basin", I(-1), 0, F("0.3"), F("0.2"))},
      F("0.04"));
  b.Paint([](int32_t x, int32_t y) {
    return (x - 40) * (x - 40) + (y - 20) * (y - 20) < 120 ? 1 : (x < 12 && y > 30 ? 2 : 0);
  });
  b.Palette->GroundTypes[2].LowDetail = true;
  const ZRMap& map = b.Build();
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  size_t indices = 0;
  for (const TerrainMesh::Chunk& c : mesh.chunks) indices += c.indices.size();
  EXPECT_EQ(mesh.vertices.size(), 65u * 49u);
  EXPECT_EQ(indices / 3, 3022u);
  EXPECT_EQ(HashVertices(mesh.vertices), 8427658736436446550u);
  EXPECT_EQ(HashVertices(mesh.normals), 2312358708621802609u);
  ExpectWatertight(map);
  // Dropped onto the surface, a point lands where the terrain collider (the same triangles) is.
  std::vector<Simkit::Physics::StaticHit3D> hits;
  for (int i = 0; i < 40; ++i) {
    const int32_t x = (i * 7) % 63, y = (i * 11) % 47;
    const FPVector3 p{ZRMap::HorizontalScale * x + F("0.3"), I(3), ZRMap::HorizontalScale * y + F("0.2")};
    const FPVector3 onSurface = mesh.RaycastHeight(p);
    hits.clear();
    ASSERT_TRUE(map.StaticWorld().Segment(
        p + FPVector3{FP::Zero, I(10), FP::Zero}, {FP::Zero, I(-20), FP::Zero}, Simkit::Physics::AllLayers,
        [](int32_t) { return true; }, true, hits));
    EXPECT_LE(FPMath::Abs(onSurface.Y - hits[0].Point.Y), FP::FromRaw(64))
        << i;  // two roundings of the same plane
    EXPECT_NE(onSurface, p);
  }
}

TEST(TerrainMesh, HeightAndRayQueries) {
  MapBuilder b(32, 32, {Ground("flat")});
  const ZRMap& map = b.Build();
  TerrainMesh& mesh = map.Procedural->TerrainMesh;
  EXPECT_EQ(mesh.GetHeight({F("3.8"), I(50), F("4.1")}), FP::Zero);
  // Off the grid the nearest border vertex answers.
  EXPECT_EQ(mesh.GetHeight(-3, 99), mesh.vertices[32u * 33u].Y);
  EXPECT_EQ(mesh.FromRelativeHeight({I(3), I(2), I(4)}), (FPVector3{I(3), I(2), I(4)}));
  // The ray runs from 10 above to 10 below the position (its hit point rounds by a few raw units).
  const FPVector3 down = mesh.RaycastHeight({F("7.3"), I(4), F("9.1")});
  EXPECT_EQ(down.X, F("7.3"));
  EXPECT_EQ(down.Z, F("9.1"));
  EXPECT_LE(FPMath::Abs(down.Y), FP::FromRaw(16));
  EXPECT_LE(FPMath::Abs(mesh.RaycastHeight({F("7.3"), F("-9.5"), F("9.1")}).Y), FP::FromRaw(16));
  const FPVector3 high{F("7.3"), F("10.5"), F("9.1")};
  EXPECT_EQ(mesh.RaycastHeight(high), high);
  const FPVector3 outside{I(-2), I(1), I(5)};
  EXPECT_EQ(mesh.RaycastHeight(outside), outside);
  EXPECT_EQ(mesh.GetNormal({I(5), FP::Zero, I(5)}), FP::One);
}

}  // namespace

#include "ZibbleRaiders/Simulation/Map/TerrainEntityDistribution.h"

namespace {

TEST(TerrainEntityDistribution, PlacesByChanceOnGentleGround) {
  // Ground 0: one decoration with chance 100 (points whose blue-noise draw is 100 or more stay
  // empty); ground 1: none; ground 2: a steep hill.
  MapBuilder b(32, 32, {Ground("meadow"), Ground("bare"), Ground("hill", I(8))});
  auto def = std::make_unique<MapTerrainEntityDef>();
  def->Id = 300;
  def->Prototype = {301};
  def->RandomSlant = I(10);
  MapTerrainEntityDef* d = b.Add(std::move(def));
  auto proto = std::make_unique<EntityPrototype>();
  proto->Id = 301;
  b.Add(std::move(proto));
  b.Palette->GroundTypes[0].Entities = {{100, {300}}};
  b.Palette->GroundTypes[2].Entities = {{255, {300}}};
  b.Paint([](int32_t x, int32_t y) { return x > 24 ? 2 : (y > 20 ? 1 : 0); });
  const ZRMap& map = b.Build();
  const TerrainMesh& mesh = map.Procedural->TerrainMesh;
  int spawns = 0, destroys = 0;
  TerrainEntityDistribution<int> decor(
      mesh,
      [&](int& slot, AssetRef<EntityPrototype> prototype, FPVector3 position, FPQuaternion) {
        EXPECT_EQ(prototype.Id, 301u);
        ++slot;
        ++spawns;
        EXPECT_EQ(position,
                  mesh.vertices[static_cast<size_t>(map.GetIndex(ZRMap::WorldPosToMapPos(position)))]);
      },
      [&](int& slot) {
        destroys += slot != 0 ? 1 : 0;
        slot = 0;
      },
      [&](AssetRef<MapTerrainEntityDef>) -> const MapTerrainEntityDef& { return *d; });
  decor.Update();
  int expected = 0;
  for (int32_t y = 0; y <= 32; ++y)
    for (int32_t x = 0; x <= 32; ++x) {
      const uint8_t g = map.GetGroundTypeIndex(x, y);
      const bool gentle = mesh.normals[static_cast<size_t>(map.GetIndex(x, y))].Y >= FP::FromRaw(45879);
      const bool placed =
          gentle && (g == 0 ? BlueNoise::GetR(x, y) < 100 : g == 2 && BlueNoise::GetR(x, y) < 255);
      expected += placed ? 1 : 0;
      EXPECT_EQ(decor.GetObject(x, y), placed ? 1 : 0) << x << " " << y;
      EXPECT_EQ(decor.GetCachedGroundType(x, y), placed ? g : 255) << x << " " << y;
    }
  EXPECT_EQ(spawns, expected);
  EXPECT_GT(spawns, 100);
  // Again over the same ground: nothing is destroyed, the spawn callback sees its slot taken.
  decor.Update();
  EXPECT_EQ(destroys, 0);
  EXPECT_EQ(decor.GetObject(3, 3), BlueNoise::GetR(3, 3) < 100 ? 2 : 0);
  EXPECT_THROW(decor.GetObject(40, 40), Simkit::ArgumentOutOfRangeError);
}

}  // namespace
