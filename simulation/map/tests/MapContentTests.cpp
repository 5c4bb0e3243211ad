// The authored maps under content/maps, and what a malformed map file gets when it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "MapTestUtil.h"
#include "ZibbleRaiders/Simulation/Map/MapContent.h"

using namespace MapTest;
using nlohmann::json;

namespace {

// Entities are counted by these numbers, so they have to agree with the ids in the content files;
// an id changed there makes its count read 0.
constexpr uint64_t kSpawnpoint = 1430, kCapturePoint = 1420, kCapturePointB = 1421, kHoverTankSpawn = 1520,
                   kTurretSpawn = 1521, kJumpPad = 1620, kCrate = 1800;
constexpr uint64_t kTeamDeathmatch = 1410, kAttackAndDefend = 1411;

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string and no error here; the failure shows up
  // when the text is parsed.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The simulation's entity prototypes as empty stand-ins (their components belong to the match
// model), so that the maps' references are checked against the real ids.
void AddSimulationPrototypes(AssetDB& db) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZR_CONTENT_DIR) / "simulation")) {
    if (entry.path().extension() != ".json") continue;
    const json doc = json::parse(ReadFile(entry.path()));
    for (const json& asset : doc["Assets"]) {
      // Only the id and path are taken over, which is all a reference check needs. Other asset
      // types are skipped.
      if (asset["$type"] != "EntityPrototype") continue;
      auto p = std::make_unique<EntityPrototype>();
      p->Id = asset["Id"].get<uint64_t>();
      p->Path = asset["Path"].get<std::string>();
      db.Add(std::move(p));
    }
  }
}

void LoadMaps(AssetDB& db) {
  // The order matters: a map resolves its ids against the database while it loads, so the
  // prototypes, and anything a map refers to in another file, have to be there already.
  AddSimulationPrototypes(db);
  const std::filesystem::path dir = std::filesystem::path(ZR_CONTENT_DIR) / "maps";
  LoadMapContent(ReadFile(dir / "temperate.json"), db);
  LoadMapContent(ReadFile(dir / "practice-meadow.json"), db);
  LoadMapContent(ReadFile(dir / "quarry.json"), db);
}

const ZRMap& MapAt(const AssetDB& db, const char* path) {
  // The cast gives null both for a missing path and for an asset of another kind. It throws
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  const auto* map = dynamic_cast<const ZRMap*>(db.FindByPath(path));
  if (map == nullptr) throw std::runtime_error(std::string("missing map ") + path);
  return *map;
}

int Count(const ZRMap& map, uint64_t asset, int team) {
  int n = 0;
  // The whole && test is the condition of the ?: operator. The team must match exactly, so
  // entities of team 0 are not included when counting for team 1 or 2.
  for (const MapEntity& e : map.Entities) n += e.Asset.Id == asset && e.Team == team ? 1 : 0;
  return n;
}

// The maps are loaded and built once for the whole suite, since building terrain is repeated work.
// The tests share this database, so they must only read from it.
class ContentMaps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new AssetDB();
    LoadMaps(*db);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static AssetDB* db;
};
AssetDB* ContentMaps::db = nullptr;

TEST_F(ContentMaps, PracticeMapForTwoToSixPlayers) {
  const ZRMap& map = MapAt(*db, "Maps/Practice/Meadow");
  ASSERT_TRUE(map.IsBuilt());
  EXPECT_EQ(map.GameModePrototype.Id, kTeamDeathmatch);
  // Three spawn points for each of the two teams make room for the six players.
  EXPECT_EQ(Count(map, kSpawnpoint, 1), 3);
  EXPECT_EQ(Count(map, kSpawnpoint, 2), 3);
  EXPECT_GE(Count(map, kJumpPad, 0), 1);
  EXPECT_GE(Count(map, kCrate, 0), 1);
}

TEST_F(ContentMaps, FullMapForTwentyPlayersInBothModes) {
  const ZRMap& aad = MapAt(*db, "Maps/Quarry/AttackAndDefend");
  const ZRMap& tdm = MapAt(*db, "Maps/Quarry/TeamDeathmatch");
  for (const ZRMap* map : {&aad, &tdm}) {
    // An assertion, not an expectation, because the checks further down dereference Procedural,
    // which exists only on a built map.
    ASSERT_TRUE(map->IsBuilt()) << map->Path;
    EXPECT_EQ(Count(*map, kSpawnpoint, 1), 10) << map->Path;
    EXPECT_EQ(Count(*map, kSpawnpoint, 2), 10) << map->Path;
    EXPECT_EQ(Count(*map, kHoverTankSpawn, 1), Count(*map, kHoverTankSpawn, 2));
    // Keeps the equality above from passing with no hover tanks on either side.
    EXPECT_GT(Count(*map, kHoverTankSpawn, 1), 0);
  }
  EXPECT_EQ(aad.GameModePrototype.Id, kAttackAndDefend);
  EXPECT_EQ(tdm.GameModePrototype.Id, kTeamDeathmatch);
  // The attack-and-defend mode lists its capture points as map entries 0 and 1.
  EXPECT_EQ(aad.Entities[0].Asset.Id, kCapturePoint);
  EXPECT_EQ(aad.Entities[1].Asset.Id, kCapturePointB);
  EXPECT_EQ(Count(tdm, kCapturePoint, 2), 0);
  EXPECT_GT(Count(aad, kTurretSpawn, 2), 0);
  // One terrain for both modes.
  EXPECT_EQ(aad.GroundTypeMap, tdm.GroundTypeMap);
  // Equal ground types alone do not prove equal terrain, so the generated vertices are compared as
  // well.
  EXPECT_EQ(HashVertices(aad.Procedural->TerrainMesh.vertices),
            HashVertices(tdm.Procedural->TerrainMesh.vertices));
  // Cliffs around the plateaus become edge pieces in the static world.
  EXPECT_FALSE(aad.Procedural->TerrainEdges.EdgeTypes()[0].Segments().empty());
}

TEST_F(ContentMaps, EntitiesStandOnPlayableGround) {
  for (const char* path :
       {"Maps/Practice/Meadow", "Maps/Quarry/AttackAndDefend", "Maps/Quarry/TeamDeathmatch"}) {
    const ZRMap& map = MapAt(*db, path);
    const TerrainPalette& palette = *map.Procedural->Palette;
    for (size_t i = 0; i < map.Entities.size(); ++i) {
      const MapEntity& e = map.Entities[i];
      // Rounds to the nearest grid point, so an entity is judged by the ground type of the closest
      // tile corner and not by the whole area it covers.
      const Int2 p = ZRMap::WorldPosToMapPos(e.Position);
      EXPECT_TRUE(map.IsValidCoord(p)) << path << " entity " << i;
      const TerrainGroundType& g = palette.GetGroundType(map.GetGroundTypeIndex(p));
      EXPECT_FALSE(g.Impassable) << path << " entity " << i << " on " << g.Name;
      // Only hazards stand in harmful ground.
      if (e.Asset.Id != 1610) {
        EXPECT_EQ(g.DamagePerSecond, FP::Zero) << path << " entity " << i << " on " << g.Name;
      }
      // A spawn point needs more than passable ground: the type under it must be the one named
      // SpawnPad.
      if (e.Asset.Id == kSpawnpoint) {
        EXPECT_EQ(g.Name, "SpawnPad") << path << " entity " << i;
      }
    }
  }
}

TEST_F(ContentMaps, TheTerrainHasNoHoles) {
  for (const char* path : {"Maps/Practice/Meadow", "Maps/Quarry/AttackAndDefend"}) {
    const ZRMap& map = MapAt(*db, path);
    std::vector<Simkit::Physics::StaticHit3D> hits;
    // Width serves for both axes, so the sampled area is a square that starts at the origin.
    const FP size = ZRMap::HorizontalScale * map.Width;
    for (int i = 0; i < 60; ++i)
      for (int k = 0; k < 60; ++k) {
        // Casts 60 x 60 = 3600 rays straight down from y = 40 to y = -40. The uneven offsets 0.13
        // and 0.29 shift the samples away from regular grid lines. For a size of 60 the step is 1
        // and the last X is 59.13, still inside.
        const FPVector3 top{size * i / 60 + F("0.13"), I(40), size * k / 60 + F("0.29")};
        hits.clear();
        EXPECT_TRUE(map.StaticWorld().Segment(
            top, {FP::Zero, I(-80), FP::Zero}, Simkit::Physics::LayerBit(8), [](int32_t) { return true; },
            true, hits))
            << path << " " << i << " " << k;
      }
  }
}

TEST(ContentMapsBuild, AgainGivesTheSameStatics) {
  // Both databases are alive at once, so their assets lie at different addresses. A build whose
  // result depended on pointer values, or on anything left over from an earlier load, could give
  // different hashes.
  AssetDB a, b;
  LoadMaps(a);
  LoadMaps(b);
  for (const char* path : {"Maps/Practice/Meadow", "Maps/Quarry/AttackAndDefend"})
    EXPECT_EQ(HashStatics(MapAt(a, path).StaticWorld()), HashStatics(MapAt(b, path).StaticWorld())) << path;
}

// ---------------------------------------------------------------------------------------------
// Malformed map files

json BaseContent() {
  // The cases below address these assets by position: 0 is the palette, 1 the template and 2 the
  // map. Template 901 serves both as the cliff's edge piece and as the map's second entity.
  // Prototype 903 is not defined here; LoadInto supplies it.
  json doc = json::parse(R"({"Assets": [
    {"$type": "TerrainPalette", "Path": "Test/Palette", "Id": 900, "TerrainMeshDetail": 0.05,
     "GroundTypes": [{"Name": "Low"}, {"Name": "High", "Height": 2}],
     "Edges": [{"Name": "Cliff", "TopMask": 2, "BottomMask": 1, "TopHeightType": 1, "Edge": 901, "PieceLength": 2,
                "TopWidth": 0.5, "BottomWidth": 0.5}]},
    {"$type": "SimTemplate", "Path": "Test/Piece", "Id": 901,
     "Components": [{"$type": "StaticMeshCollider3D", "Layer": 8,
                     "Vertices": [{"X": 0, "Y": 0, "Z": 0}, {"X": 1, "Y": 0, "Z": 0}, {"X": 0, "Y": 1, "Z": 1}],
                     "Triangles": [0, 2, 1]},
                    {"$type": "StaticSphereCollider3D", "Layer": 0, "Radius": 1}]},
    {"$type": "ZRMap", "Path": "Test/Bad", "Id": 902, "Width": 16, "Height": 16, "TerrainPalette": 900,
     "GameModePrototype": 903,
     "WaypointData": [{"MoveType": 0, "Waypoints": [{"position": {"X": 1, "Y": 0, "Z": 1}, "radius": 1,
                                                       "links": [{"targetWpIndex": 0}]}]},
                      {"MoveType": 1, "Waypoints": []}],
     "GroundTypeMap": {"Legend": {".": 0, "h": 1}},
     "Entities": [{"Position": {"X": 3, "Y": 0, "Z": 3}, "Asset": 903, "Team": 1},
                  {"Position": {"X": 6, "Y": 0, "Z": 3}, "Asset": 901}]}
  ]})");
  json rows = json::array();
  // A 16 x 16 map needs 17 rows of 17 characters. The loop runs from y = 16 down, so the first 8
  // rows (y 16 to 9) are high ground and the other 9 (y 8 to 0) low. The step between them is
  // where the cliff type applies.
  for (int y = 16; y >= 0; --y) rows.push_back(std::string(17, y > 8 ? 'h' : '.'));
  doc["Assets"][2]["GroundTypeMap"]["Rows"] = rows;
  return doc;
}

// Loads the content into a database that holds the one entity prototype it names.
void LoadInto(AssetDB& db, const std::string& text) {
  // Added before the content, because the map names 903 as its game mode and first entity and is
  // checked against the database as it loads.
  auto p = std::make_unique<EntityPrototype>();
  p->Id = 903;
  p->Path = "Test/Prototype";
  db.Add(std::move(p));
  LoadMapContent(text, db);
}

TEST(MalformedMaps, AreRejectedNamingTheAssetAndTheMember) {
  {
    // The unchanged content must load and build first. Otherwise a case below could fail because
    // of the base content and not because of its own change.
    AssetDB db;
    LoadInto(db, BaseContent().dump());
    const auto* map = dynamic_cast<const ZRMap*>(db.FindByPath("Test/Bad"));
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsBuilt());
    // The terrain accounts for one collider, so more than 2 shows that the placed piece or the
    // cliff edges contributed as well.
    EXPECT_GT(map->StaticWorld().ColliderCount(), 2);
  }
  // The asset and member are texts that the error message must contain; name serves to tell the
  // cases apart in the test output.
  struct Case {
    const char* name;
    std::function<void(json&)> mutate;
    const char* asset;
    const char* member;
  };
  // The explicit json& return type matters: without it each helper would return a copy, and the
  // change would never reach the document.
  const auto p = [](json& d) -> json& { return d["Assets"][0]; };
  const auto t = [](json& d) -> json& { return d["Assets"][1]; };
  const auto m = [](json& d) -> json& { return d["Assets"][2]; };
  const Case cases[] = {
      {"negative width", [&](json& d) { m(d)["Width"] = -4; }, "Test/Bad", "Width"},
      {"huge height", [&](json& d) { m(d)["Height"] = 100000; }, "Test/Bad", "Height"},
      {"missing grid", [&](json& d) { m(d).erase("GroundTypeMap"); }, "Test/Bad", "GroundTypeMap"},
      {"too few rows", [&](json& d) { m(d)["GroundTypeMap"]["Rows"].erase(3); }, "Test/Bad", "Rows"},
      {"short row", [&](json& d) { m(d)["GroundTypeMap"]["Rows"][2] = "...."; }, "Test/Bad", "Rows"},
      {"unknown character", [&](json& d) { m(d)["GroundTypeMap"]["Rows"][4] = std::string(16, '.') + "x"; },
       "Test/Bad", "Legend"},
      {"ground type outside the palette", [&](json& d) { m(d)["GroundTypeMap"]["Legend"]["h"] = 7; },
       "Test/Bad", "GroundTypeMap"},
      {"legend value not a byte", [&](json& d) { m(d)["GroundTypeMap"]["Legend"]["h"] = 300; }, "Test/Bad",
       "Legend.h"},
      {"unknown paint shape",
       [&](json& d) { m(d)["GroundTypeMap"]["Paint"] = json::parse(R"([{"Shape": "Star", "Type": 1}])"); },
       "Test/Bad", "Shape"},
      {"negative paint radius",
       [&](json& d) {
         // The center and shape are filled in like those of a proper circle, leaving the radius as
         // the odd value.
         m(d)["GroundTypeMap"]["Paint"] =
             json::parse(R"([{"Shape": "Circle", "Type": 1, "Center": {"X": 1, "Y": 1}, "Radius": -2}])");
       },
       "Test/Bad", "Radius"},
      {"missing palette", [&](json& d) { m(d)["TerrainPalette"] = 4444; }, "Test/Bad", "TerrainPalette"},
      {"palette of the wrong kind", [&](json& d) { m(d)["TerrainPalette"] = 901; }, "Test/Bad",
       "TerrainPalette"},
      {"entity asset missing", [&](json& d) { m(d)["Entities"][0]["Asset"] = 5555; }, "Test/Bad",
       "Entities[0].Asset"},
      {"entity without asset", [&](json& d) { m(d)["Entities"][1].erase("Asset"); }, "Test/Bad", "Asset"},
      {"negative scale",
       [&](json& d) { m(d)["Entities"][1]["Scale"] = json::parse(R"({"X": 1, "Y": -1, "Z": 1})"); },
       "Test/Bad", "Entities[1].Scale"},
      {"negative team", [&](json& d) { m(d)["Entities"][0]["Team"] = -1; }, "Test/Bad", "Entities[0].Team"},
      {"game mode of the wrong kind", [&](json& d) { m(d)["GameModePrototype"] = 900; }, "Test/Bad",
       "GameModePrototype"},
      {"waypoint link outside its set",
       [&](json& d) { m(d)["WaypointData"][0]["Waypoints"][0]["links"][0]["targetWpIndex"] = 3; }, "Test/Bad",
       "targetWpIndex"},
      {"negative waypoint radius", [&](json& d) { m(d)["WaypointData"][0]["Waypoints"][0]["radius"] = -1; },
       "Test/Bad", "radius"},
      {"more waypoints than a bot can number",
       [&](json& d) {
         json& wps = m(d)["WaypointData"][1]["Waypoints"];
         // Set 1 starts out empty, so this gives it exactly 256 waypoints. Each resembles the one
         // in set 0 without its links, so that the number of them is what gets refused.
         for (int i = 0; i < 256; ++i)
           wps.push_back(json::parse(R"({"position": {"X": 1, "Y": 0, "Z": 1}, "radius": 1})"));
       },
       "Test/Bad", "WaypointData[1].Waypoints"},
      {"sets out of move-type order", [&](json& d) { m(d)["WaypointData"][0]["MoveType"] = 1; }, "Test/Bad",
       "MoveType"},
      {"wrong-kind member", [&](json& d) { m(d)["Entities"][0]["Position"] = 3; }, "Test/Bad", "Position"},
      {"negative mesh detail", [&](json& d) { p(d)["TerrainMeshDetail"] = -1; }, "Test/Palette",
       "TerrainMeshDetail"},
      {"no ground types", [&](json& d) { p(d)["GroundTypes"] = json::array(); }, "Test/Palette",
       "GroundTypes"},
      {"edge height type outside", [&](json& d) { p(d)["Edges"][0]["TopHeightType"] = 2; }, "Test/Palette",
       "Edges[0].TopHeightType"},
      {"edge piece missing", [&](json& d) { p(d)["Edges"][0]["Edge"] = 777; }, "Test/Palette",
       "Edges[0].Edge"},
      {"negative piece length", [&](json& d) { p(d)["Edges"][0]["PieceLength"] = -2; }, "Test/Palette",
       "Edges[0].PieceLength"},
      {"water type outside", [&](json& d) { p(d)["GroundTypes"][1]["WaterType"] = 1; }, "Test/Palette",
       "GroundTypes[1].WaterType"},
      {"decoration missing",
       [&](json& d) {
         // No asset in this database has the id 31. The expected text spells out the full nested
         // path, so the message has to point at the entry and not just at the palette.
         p(d)["GroundTypes"][0]["Entities"] = json::parse(R"([{"Chance": 9, "EntityDef": 31}])");
       },
       "Test/Palette", "GroundTypes[0].Entities[0].EntityDef"},
      {"triangle index outside", [&](json& d) { t(d)["Components"][0]["Triangles"][1] = 3; }, "Test/Piece",
       "Triangles"},
      {"triangles not in threes", [&](json& d) { t(d)["Components"][0]["Triangles"].erase(2); }, "Test/Piece",
       "Triangles"},
      {"layer outside", [&](json& d) { t(d)["Components"][1]["Layer"] = 40; }, "Test/Piece", "Layer"},
      {"negative sphere radius", [&](json& d) { t(d)["Components"][1]["Radius"] = -1; }, "Test/Piece",
       "Radius"},
      {"unknown component", [&](json& d) { t(d)["Components"][1]["$type"] = "StaticCylinderCollider3D"; },
       "Test/Piece", "StaticCylinderCollider3D"},
  };
  for (const Case& c : cases) {
    // Document and database are made anew for each case, so one change cannot leak into the next.
    json doc = BaseContent();
    c.mutate(doc);
    AssetDB db;
    try {
      LoadInto(db, doc.dump());
      // Reached only when loading returns normally. The failure is recorded and the loop goes on,
      // so one run reports all such cases. An exception of another type is not caught here and
      // fails the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Simkit::FormatError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.asset), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find(c.member), std::string::npos) << c.name << ": " << what;
    }
    // A map that failed is never left usable.
    if (const auto* map = dynamic_cast<const ZRMap*>(db.FindByPath("Test/Bad"))) {
      // The map may be absent from the database after a failed load, which is accepted; if it is
      // present, it must not count as built.
      EXPECT_FALSE(map->IsBuilt()) << c.name;
    }
  }
}

// Drag is applied every frame, so from 1 up a character on that ground never moves again; only
// ground nobody may stand on may have it.
TEST(MalformedMaps, APassableGroundTypeWhoseDragStopsAWalkerIsRefused) {
  // The rows probe the limit from both sides: passable ground is refused at 1 and 2 but loads at
  // 0.99, and a drag of 2 loads once the ground is impassable. Drag is kept as text so that it is
  // parsed like a number in a map file.
  struct Case {
    const char* drag;
    bool impassable;
    bool loads;
  } cases[] = {{"1", false, false}, {"2", false, false}, {"0.99", false, true}, {"2", true, true}};
  for (const Case& c : cases) {
    json doc = BaseContent();
    // Ground type 1 is "High", which is why the message is expected to name GroundTypes[1] and
    // that quoted name.
    json& high = doc["Assets"][0]["GroundTypes"][1];
    high["Drag"] = json::parse(c.drag);
    high["Impassable"] = c.impassable;
    AssetDB db;
    if (c.loads) {
      EXPECT_NO_THROW(LoadInto(db, doc.dump())) << c.drag;
      continue;
    }
    try {
      LoadInto(db, doc.dump());
      ADD_FAILURE() << c.drag << ": no error";
    } catch (const Simkit::FormatError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("Test/Palette"), std::string::npos) << what;
      EXPECT_NE(what.find("GroundTypes[1].Drag"), std::string::npos) << what;
      EXPECT_NE(what.find("\"High\""), std::string::npos) << what;
    }
  }
}

TEST(MalformedMaps, TextThatIsNotJson) {
  AssetDB db;
  // The first text breaks off in the middle; the second is valid JSON but an array where an object
  // with Assets is expected. Both must give the same error type and leave the database empty.
  EXPECT_THROW(LoadMapContent("{\"Assets\": [ {\"$type\": \"ZRMap\", ", db), Simkit::FormatError);
  EXPECT_THROW(LoadMapContent("[]", db), Simkit::FormatError);
  EXPECT_EQ(db.Count(), 0u);
}

}  // namespace

// The tutorial's course: the ledge stands across the running line at knee height, so that the
// jump step cannot be walked through, and the trench lies lower than the meadow around it.
TEST(TutorialMap, TheLedgeBlocksTheRunningLineAndTheTrenchIsSunken) {
  // Builds its own database, since LoadMaps does not include the tutorial map.
  AssetDB db;
  AddSimulationPrototypes(db);
  const std::filesystem::path dir = std::filesystem::path(ZR_CONTENT_DIR) / "maps";
  LoadMapContent(ReadFile(dir / "temperate.json"), db);
  LoadMapContent(ReadFile(dir / "tutorial.json"), db);
  const ZRMap& map = MapAt(db, "Maps/Tutorial/Training");
  // Both rays run from x = 22 to 22 + 13 = 35 at z = 24 and test layer 0, so height is the one
  // difference. A hit at 0.5 and none at 1.2 puts the top of the ledge between those heights.
  std::vector<Simkit::Physics::StaticHit3D> hits;
  // From the move step's target to the jump step's, half a unit above the ground.
  EXPECT_TRUE(map.StaticWorld().Segment(
      {I(22), F("0.5"), I(24)}, {I(13), FP::Zero, FP::Zero}, Simkit::Physics::LayerBit(0),
      [](int32_t) { return true; }, true, hits));
  hits.clear();
  // Above it the way is free.
  EXPECT_FALSE(map.StaticWorld().Segment(
      {I(22), F("1.2"), I(24)}, {I(13), FP::Zero, FP::Zero}, Simkit::Physics::LayerBit(0),
      [](int32_t) { return true; }, true, hits));
  const auto& terrain = map.Procedural->TerrainMesh;
  // Compares the trench at x = 41 with the meadow at x = 35, on the same line z = 24. The
  // difference must exceed one unit: with the meadow at 0, the trench has to lie below -1.
  EXPECT_LT(terrain.GetHeight(FPVector3{I(41), FP::Zero, I(24)}),
            terrain.GetHeight(FPVector3{I(35), FP::Zero, I(24)}) - FP::One);
}
