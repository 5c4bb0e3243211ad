/*
 * Feeds deliberately bad JSON to the content loader and checks that the error points at the cause.
 * The first test loads the normal content, adds one bad asset and then validates the whole
 * database, which also covers references between assets. The second uses an empty database and a
 * single component, so what it finds must be caught by the load alone. It ends with a valid asset,
 * to show that the checks do not refuse correct names.
 */
#include <gtest/gtest.h>

#include <string>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

// Authored values a tick could not take are rejected when the content loads (or once every file
// is in), naming the asset and the member.
TEST(GameContentChecks, BadAuthoredValuesAreRejectedNamingAssetAndMember) {
  // Left without its braces so that a case can append members and close the object. Some cases
  // repeat a member and rely on the later one counting: DownedInertiaScale is 1 here and 0 in the
  // case that must fail.
  const std::string configWithoutGrab =
      R"("$type": "CharacterConfig", "Path": "Bad/Config", "Id": 995001, "DownedInertiaScale": 1,
    "NormalCollisionShape": {"Type": 1, "Radius": 0.4}, "DiveCollisionShape": {"Type": 1, "Radius": 0.4}, "RagdollCollisionShape": {"Type": 1, "Radius": 0.4})";
  // 1102 is a grab target config in the normal content, so this character config is complete and a
  // case built on it has just the fault it adds.
  const std::string soldierConfig = configWithoutGrab + R"(, "DownedGrabConfig": 1102)";
  struct Case {
    const char* What;
    // References can be wrong in two ways. 424242 names no asset at all, while 1200 as a grab
    // config and 1100 as a weapon name assets that exist but are of another kind. Both ways need a
    // case, since finding the asset is not enough.
    std::string Asset;
    // A fragment of the message, usually the quoted member name, so the rest of the wording may
    // change without breaking the test.
    const char* Expected;
  } cases[] = {
      {"negative kick time", "{" + soldierConfig + R"(, "KickTime": -1})", "\"KickTime\""},
      {"no downed grab config", "{" + configWithoutGrab + "}", "\"DownedGrabConfig\""},
      {"grab config of another kind", "{" + soldierConfig + R"(, "DownedGrabConfig": 1200})",
       "is no GrabTargetConfig"},
      {"zero downed inertia", "{" + soldierConfig + R"(, "DownedInertiaScale": 0})",
       "\"DownedInertiaScale\""},
      {"a state without its shape", "{" + soldierConfig + R"(, "DiveCollisionShape": {"Type": 0}})",
       "\"DiveCollisionShape\""},
      {"a character without a body",
       R"({"$type": "EntityPrototype", "Path": "Bad/Soldier", "Id": 995002, "Components": [{"$type": "CharacterPrototype", "CharacterConfig": 1100, "State": 1}]})",
       "needs a transform"},
      {"a character in no state",
       R"({"$type": "EntityPrototype", "Path": "Bad/Soldier", "Id": 995002, "Components": [{"$type": "Transform3DPrototype"}, {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 1}}, {"$type": "PhysicsBody3DPrototype"}, {"$type": "CharacterPrototype", "CharacterConfig": 1100, "State": 3}]})",
       "is no character state"},
      {"a spawn point of nothing",
       R"({"$type": "EntityPrototype", "Path": "Bad/Point", "Id": 995003, "Components": [{"$type": "SpawnpointPrototype", "SpawnDelay": 1}]})",
       "\"Prototype\""},
      {"a negative spawn delay",
       R"({"$type": "EntityPrototype", "Path": "Bad/Point", "Id": 995003, "Components": [{"$type": "SpawnpointPrototype", "Prototype": 1800, "SpawnDelay": -1}]})",
       "\"SpawnDelay\""},
      {"a death that spawns nothing known",
       R"({"$type": "EntityPrototype", "Path": "Bad/Barrel", "Id": 995004, "Components": [{"$type": "OnDeathPrototype", "Actions": {"Spawn": [{"EntityPrototype": 424242}]}}]})",
       "names no asset 424242"},
      {"an unknown revitalize type",
       R"({"$type": "EntityPrototype", "Path": "Bad/Heal", "Id": 995005, "Components": [{"$type": "RevitalizeTargetPrototype", "RevitalizeType": 5}]})",
       "\"RevitalizeType\""},
      {"an unknown map event trigger",
       R"({"$type": "EntityPrototype", "Path": "Bad/Event", "Id": 995006, "Components": [{"$type": "MapEventPrototype", "Triggers": [{"Type": 7}]}]})",
       "\"Triggers.Type\""},
      {"an unknown team assignment",
       R"({"$type": "TeamDeathmatchConfig", "Path": "Bad/Mode", "Id": 995007, "TeamAssignment": 3})",
       "\"TeamAssignment\""},
      {"no teams", R"({"$type": "TeamDeathmatchConfig", "Path": "Bad/Mode", "Id": 995007, "TeamCount": 0})",
       "\"TeamCount\""},
      {"a missing class weapon",
       R"({"$type": "ClassConfig", "Path": "Bad/Class", "Id": 995008, "DefaultWeapon": 1100})",
       "is no entity prototype"},
  };
  for (const Case& c : cases) {
    // Built anew for each case because several share an id, such as 995002 or 995007, and must not
    // meet one another's assets.
    Simkit::AssetDB db;
    RegisterGameTypes();
    // The normal content goes in first so that ids such as 1100 and 1800 resolve. Otherwise a case
    // could fail for a missing reference instead of for the fault it is about.
    Testing::LoadContent(db);
    try {
      LoadSimulationContent(c.Asset, db);
      // Checks that need the other assets can run only when all content is in, so either this call
      // or the load before it may throw. The case counts as accepted only if both return.
      ValidateMatchContent(db, Testing::FixtureRuntime());
      ADD_FAILURE() << c.What << ": accepted";
    } catch (const Simkit::FormatError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.Expected), std::string::npos) << c.What << ": " << message;
      // The paths of the bad assets begin with "Bad/". Searching for the opening quote as well
      // makes sure the message quotes the path of the faulty asset and not one from the normal
      // content.
      EXPECT_NE(message.find("\"Bad/"), std::string::npos) << c.What << ": " << message;
    }
  }
}

TEST(GameContentChecks, PhysicsPrototypesAndNamesAreCheckedAsTheyLoad) {
  struct Case {
    const char* What;
    // A single component object, which the loop wraps in an entity prototype. Layer 32 is the
    // first value past the highest layer, 31.
    const char* Component;
    const char* Expected;
  } cases[] = {
      {"a layer past 31",
       R"({"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 1}, "Layer": 32})",
       "\"Layer\""},
      {"a collider without a shape", R"({"$type": "PhysicsCollider3DPrototype"})", "\"Shape\""},
      {"a negative radius", R"({"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": -1}})",
       "negative shape size"},
      {"a massless body", R"({"$type": "PhysicsBody3DPrototype", "Mass": 0})", "\"Mass\""},
      {"an unknown component type",
       R"({"$type": "MapEventPrototype", "Actions": [{"Type": 1, "RemoveComponents": ["Nothing"]}]})",
       "unknown component type \"Nothing\""},
      {"a negative zone-map grid", R"({"$type": "ZoneMapPrototype", "GridSize": -1})", "\"GridSize\""},
  };
  for (const Case& c : cases) {
    // No other content is loaded and no match validation follows, so these errors must not depend
    // on other assets.
    Simkit::AssetDB db;
    const std::string text =
        std::string(R"({"$type": "EntityPrototype", "Path": "Bad/Thing", "Id": 995100, "Components": [)") +
        c.Component + "]}";
    try {
      LoadSimulationContent(text, db);
      ADD_FAILURE() << c.What << ": accepted";
    } catch (const Simkit::SimulationError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.Expected), std::string::npos) << c.What << ": " << message;
    }
  }
  // Component types are named as registered.
  Simkit::AssetDB db;
  // The counterpart to the "Nothing" case: registered names pass. The reference to map entity 2
  // loads as well although no map is present, so it is not resolved at this stage.
  EXPECT_NO_THROW(LoadSimulationContent(
      R"({"$type": "EntityPrototype", "Path": "Good/Event", "Id": 995101, "Components": [{"$type": "MapEventPrototype", "Triggers": [{"Type": 1, "ComponentFilter": ["Character", "Vehicle"], "TargetEntity": {"MapEntity": 2}}]}]})",
      db));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
