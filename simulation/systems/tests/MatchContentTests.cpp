// What the match reaches from its map is checked before it starts: references of the right kind
// and the components the mode, capture point and vehicle systems need.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

// Fills an asset database from content files and inline JSON, then calls ValidateMatchContent on
// it without building a frame or a schedule. Both tests start from LoadShipped, add the maps they
// need and pass a RuntimeConfig from MatchOn, which picks the map under check. Validation has two
// outcomes here: it returns quietly, or it throws Simkit::FormatError. The first test looks at the
// shipped maps and one wrong id, while the second compares the whole text of each error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  // A file that cannot be opened adds no characters, so the result is an empty string and a wrong
  // path is not reported here.
  text << in.rdbuf();
  return text.str();
}

// The maps folder is a sibling of the content folder: a content directory of "a/content" gives
// "a/content/../maps".
const std::filesystem::path kMaps = std::filesystem::path(ZR_SIM_CONTENT_DIR) / ".." / "maps";

// The order matters: types are registered before content that names them by "$type" is read, and
// the simulation content goes in before the map content that refers to it.
void LoadShipped(Simkit::AssetDB& db) {
  RegisterGameTypes();
  Testing::LoadContent(db);
  LoadMapContent(ReadFile(kMaps / "temperate.json"), db);
}

// Wraps the number without looking it up, so a test can pass an id that belongs to another kind of
// asset. Fields other than the map and the simulation config keep their defaults.
RuntimeConfig MatchOn(std::uint64_t map) {
  RuntimeConfig runtime;
  runtime.Map = AssetRef<ZRMap>{map};
  runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  return runtime;
}

TEST(GameMatchContent, TheShippedMapsAreReadyToPlay) {
  Simkit::AssetDB db;
  LoadShipped(db);
  LoadMapContent(ReadFile(kMaps / "practice-meadow.json"), db);
  LoadMapContent(ReadFile(kMaps / "quarry.json"), db);
  // A throw for one map is recorded with its id and the loop goes on, so one run reports every map
  // that fails.
  for (const std::uint64_t map : {2100u, 2200u, 2201u})
    EXPECT_NO_THROW(ValidateMatchContent(db, MatchOn(map))) << map;
  // 1400 exists in the content but is of another kind, so this covers the kind check rather than a
  // missing asset.
  EXPECT_THROW(ValidateMatchContent(db, MatchOn(1400)), Simkit::FormatError)
      << "a game mode config is no map";
}

// Each case places one mode (9960) and one entity (9961) on the same small map (9950). A case
// about the mode uses a plain tag entity, and a case about the entity uses a plain team deathmatch
// mode, so the expected message can come from one place only.
TEST(GameMatchContent, WrongReferencesAndMissingComponentsAreNamed) {
  // A 16 x 16 map: entry 0 a capture point, entry 1 a character spawn point, entry 2 the case's own.
  auto map = [](std::uint64_t mode, std::uint64_t third) {
    // CapturePointEntities holds positions in this Entities array: [0, 1] reaches the spawn point
    // 1430, and [0, 3] is one past the last of three entries. Adding or reordering entries changes
    // what the cases test, and the expected messages quote the count of 3.
    return std::string(R"({"$type": "ZRMap", "Path": "Test/Map", "Id": 9950, "Width": 16, "Height": 16,
      "TerrainPalette": 2000, "GroundTypeMap": {"Fill": 0}, "GameModePrototype": )") +
           std::to_string(mode) + R"(, "Entities": [
        {"Position": {"X": 3, "Y": 0, "Z": 3}, "Asset": 1420, "Team": 2},
        {"Position": {"X": 6, "Y": 0, "Z": 3}, "Asset": 1430, "Team": 1},
        {"Position": {"X": 9, "Y": 0, "Z": 3}, "Asset": )" +
           std::to_string(third) + "}]}";
  };
  // The components are pasted into the array as they are, so they must be comma-separated objects
  // with no trailing comma. The path "Test/Mode" appears in the expected messages, and the Id must
  // match the 9960 given to the map.
  auto mode = [](const std::string& components) {
    return R"({"$type": "EntityPrototype", "Path": "Test/Mode", "Id": 9960, "Components": [)" + components +
           "]}";
  };
  // Has its own path, "Test/Thing", so that a message shows whether the mode or the placed entity
  // was refused.
  auto entity = [](const std::string& components) {
    return R"({"$type": "EntityPrototype", "Path": "Test/Thing", "Id": 9961, "Components": [)" + components +
           "]}";
  };
  // The pose, collider, body and team that a vehicle needs. Cases append ", {VehiclePrototype
  // ...}" to it, so that only the config or the state can be wrong; the case without a body writes
  // its own shorter list.
  const std::string vehicleParts = R"({"$type": "Transform3DPrototype"},
    {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 1}}, {"$type": "PhysicsBody3DPrototype"},
    {"$type": "TeamPrototype"})";
  struct Case {
    const char* what;
    std::string modeText, entityText;
    // The exact error text, or empty when the content must pass. Rewording a validation message
    // means changing it here too.
    std::string message;
  } cases[] = {
      {"a fine mode and turret", mode(R"({"$type": "GameModeComponentPrototype", "GameModeConfig": 1400})"),
       entity(vehicleParts + R"(, {"$type": "VehiclePrototype", "VehicleConfig": 1501, "State": 2})"), ""},
      {"a mode config of the wrong kind",
       mode(R"({"$type": "GameModeComponentPrototype", "GameModeConfig": 1401})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "GameModeConfig": 1401 is no GameModeConfig)"},
      {"a missing score table",
       mode(
           R"({"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1401, "TeamScoreConfig": 424242})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "TeamScoreConfig": 424242 is no asset)"},
      {"attack and defend on a spawn point",
       mode(R"({"$type": "GameModeComponentPrototype", "GameModeConfig": 1402},
               {"$type": "AttackAndDefendPrototype", "CapturePointEntities": [0, 1]})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "CapturePointEntities": 1 is no capture point of the map "Test/Map" (3 entities))"},
      {"attack and defend past the entities",
       mode(R"({"$type": "GameModeComponentPrototype", "GameModeConfig": 1402},
               {"$type": "AttackAndDefendPrototype", "CapturePointEntities": [0, 3]})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "CapturePointEntities": 3 is no capture point of the map "Test/Map" (3 entities))"},
      {"attack and defend without its points",
       mode(R"({"$type": "GameModeComponentPrototype", "GameModeConfig": 1402})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "Components": attack and defend needs its capture points (AttackAndDefendPrototype))"},
      {"a vehicle config of the wrong kind", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(vehicleParts + R"(, {"$type": "VehiclePrototype", "VehicleConfig": 1400, "State": 1})"),
       R"(Asset "Test/Thing": Member "VehicleConfig": 1400 is no VehicleConfig)"},
      {"a moving turret", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(vehicleParts + R"(, {"$type": "VehiclePrototype", "VehicleConfig": 1501, "State": 3})"),
       R"(Asset "Test/Thing": Member "State": a turret has no Move state)"},
      {"a vehicle without a body", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(R"({"$type": "Transform3DPrototype"}, {"$type": "TeamPrototype"},
                 {"$type": "VehiclePrototype", "VehicleConfig": 1500, "State": 1})"),
       R"(Asset "Test/Thing": Member "Components": a vehicle needs a pose, a collider, a body and a team)"},
      {"a tutorial that opens no point", mode(R"({"$type": "TutorialPrototype"})"),
       entity(R"({"$type": "TagPrototype"})"),
       R"(Asset "Test/Mode": Member "CapturePoint": -1 is no capture point of the map "Test/Map" (3 entities))"},
      {"a site that builds a crate, which has no team to take",
       mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(R"({"$type": "TeamPrototype"}, {"$type": "BuildablePrototype", "Prototype": 1800})"),
       R"(Asset "Test/Thing": BuildablePrototype member "Prototype": entity prototype 1800 builds a structure without a team)"},
      {"an interval spawner without a team", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(
           R"({"$type": "Transform3DPrototype"}, {"$type": "SpawnIntervalPrototype", "SpawnPrototype": 1800})"),
       R"(Asset "Test/Thing": Member "Components": a spawner needs a team for what it spawns (TeamPrototype))"},
      {"a conditional spawner without a team", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(R"({"$type": "TargetReferencePrototype"},
                 {"$type": "SpawnWithConditionPrototype", "SpawnPrototype": 1800})"),
       R"(Asset "Test/Thing": Member "Components": a spawner needs a team for what it spawns (TeamPrototype))"},
      {"an interval spawner with its team", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(R"({"$type": "TeamPrototype"}, {"$type": "SpawnIntervalPrototype", "SpawnPrototype": 1800})"),
       ""},
      {"a capture point without a pose", mode(R"({"$type": "TeamDeathmatchPrototype"})"),
       entity(R"({"$type": "CapturePointPrototype"}, {"$type": "TeamPrototype"})"),
       R"(Asset "Test/Thing": Member "Components": a capture point needs a pose and a team)"},
  };
  for (const Case& c : cases) {
    // A new database for each case, because all cases reuse the ids 9950, 9960 and 9961.
    Simkit::AssetDB db;
    LoadShipped(db);
    LoadSimulationContent(c.modeText, db);
    LoadSimulationContent(c.entityText, db);
    // Loaded last, as the map refers to the two prototypes above. The loads stay outside the try,
    // so a case's content must load without error; a FormatError thrown while loading would end
    // the test instead of being compared with the message.
    LoadMapContent(map(9960, 9961), db);
    try {
      ValidateMatchContent(db, MatchOn(9950));
      // Reached only when nothing was thrown, so a case that expects an error fails here and
      // prints the message that never came.
      EXPECT_EQ(c.message, "") << c.what;
    } catch (const Simkit::FormatError& e) {
      // For a case that should pass, the expected text is empty, so this comparison fails and
      // shows the unexpected error.
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
