// Authored bot values a tick could not take are load errors naming the asset and the member:
// per file when the asset is read, across files before the match starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::ReadText;

// Read directly only by the three-team case at the end, which fills its database file by file; the
// other cases get their maps through LoadShipped.
const std::filesystem::path kMaps = std::filesystem::path(ZR_SIM_CONTENT_DIR) / ".." / "maps";

// The shipped content and the practice map.
void LoadShipped(Simkit::AssetDB& db) {
  // Types are registered before any content is read, since the JSON names them in its "$type"
  // members. This runs again for each database filled, so repeating it within one process has to
  // stay harmless.
  RegisterGameTypes();
  Testing::LoadContent(db);
  Testing::LoadMaps(db, false);
}

// `lineUp` is a bare asset id that is not checked here, so a test can also pass the id of an asset
// of another kind.
RuntimeConfig MatchWithBots(std::uint64_t lineUp) {
  RuntimeConfig runtime;
  runtime.Map = AssetRef<ZRMap>{2100};
  runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  runtime.BotMatchConfig = AssetRef<BotMatchConfig>{lineUp};
  return runtime;
}

// An empty result means that `f` accepted its input. Only FormatError is turned into text; any
// other exception passes through and fails the test instead of looking like a load error.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Simkit::FormatError& e) {
    return e.what();
  }
  return "";
}

TEST(GameBotContent, AValueABotCouldNotPlayIsRejectedAsTheAssetLoads) {
  // The base text of every case below. Class 1200 is in none of these databases and the text must
  // still load: whether a reference leads anywhere is not settled while a single file is read.
  const std::string good = R"({"$type": "BotPlayerConfig", "Path": "Test/Bot", "Id": 9901, "Class": 1200,
    "AIParameters": {"UpdateIntervalMin": 0.2, "UpdateIntervalMax": 0.4, "KickChance": 0.5}, "Hats": ["hat.cap"]})";
  // `from` must occur in the good text letter for letter. To test a member the good text does not
  // author, a case swaps out KickChance for it. The upside-down interval lowers only the maximum
  // to 0.1, below the 0.2 that stays as the minimum.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* member;
  } cases[] = {
      {"negative time", "\"UpdateIntervalMin\": 0.2", "\"UpdateIntervalMin\": -1",
       "AIParameters.UpdateIntervalMin"},
      {"interval upside down", "\"UpdateIntervalMax\": 0.4", "\"UpdateIntervalMax\": 0.1",
       "AIParameters.UpdateIntervalMax"},
      {"chance above one", "\"KickChance\": 0.5", "\"KickChance\": 1.5", "AIParameters.KickChance"},
      {"negative count", "\"KickChance\": 0.5", "\"ShootingPause\": -2", "AIParameters.ShootingPause"},
      {"negative speed", "\"KickChance\": 0.5", "\"RotationSpeedLinear\": -90",
       "AIParameters.RotationSpeedLinear"},
      {"hat id too long", "\"hat.cap\"", "\"hat.with-an-item-id-of-far-more-than-thirty-bytes\"", "Hats[0]"},
      {"class of the wrong kind", "\"Class\": 1200", "\"Class\": \"assault\"", "Class"},
  };
  {
    // The unchanged text has to load first, or a rejection below could come from something other
    // than the swapped value.
    Simkit::AssetDB db;
    RegisterGameTypes();
    EXPECT_EQ(Message([&] { LoadSimulationContent(good, db); }), "");
  }
  for (const Case& c : cases) {
    std::string text = good;
    // A `from` that is not found gives npos, and replace then throws std::out_of_range, so a
    // mistyped case cannot pass unnoticed.
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    // A fresh database per case, so nothing loaded earlier under id 9901 is present.
    Simkit::AssetDB db;
    const std::string message = Message([&] { LoadSimulationContent(text, db); });
    EXPECT_NE(message.find("Test/Bot"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.member), std::string::npos) << c.what << ": " << message;
  }
  // Waypoints authored on a prototype are checked as the map's are.
  Simkit::AssetDB db;
  // The only waypoint has index 0, so a link to index 4 leads nowhere.
  const std::string message = Message([&] {
    LoadSimulationContent(
        R"({"$type": "EntityPrototype", "Path": "Test/Waypoints", "Id": 9902, "Components": [
      {"$type": "AIWaypointsPrototype", "Data": {"MoveType": 0, "Waypoints": [
        {"position": {"X": 0, "Y": 0, "Z": 0}, "radius": 1, "links": [{"targetWpIndex": 4}]}]}}]})",
        db);
  });
  EXPECT_NE(message.find("Test/Waypoints"), std::string::npos) << message;
  EXPECT_NE(message.find("Data.Waypoints[0].links[0].targetWpIndex"), std::string::npos) << message;
}

TEST(GameBotContent, TheLineUpAndWhatItsBotsHoldAreCheckedBeforeTheMatch) {
  // CLASS and WEAPON are placeholders filled per case; a weapon of 0 names no override.
  const std::string bot =
      R"({"$type": "BotPlayerConfig", "Path": "Test/Bot", "Id": 9911, "Class": CLASS, "WeaponConfigOverride": WEAPON})";
  const std::string lineUp =
      R"({"$type": "BotMatchConfig", "Path": "Test/LineUp", "Id": 9910, "Team1Bots": [TEAM1], "Team2Bots": [1911]})";
  // A class whose utility no bot can aim.
  const std::string blindClass = R"({"Assets": [
    {"$type": "ClassConfig", "Path": "Test/Class", "Id": 9912, "DefaultWeapon": 1310, "DefaultUtility": 9913},
    {"$type": "EntityPrototype", "Path": "Test/Gadget", "Id": 9913, "Components": [{"$type": "WeaponPrototype"}]}]})";
  // `message` is compared whole, unlike the substrings of the test above, and an empty one means
  // the match may start.
  struct Case {
    const char* what;
    std::string team1, botClass, weapon;
    std::string message;
  } cases[] = {
      {"a fine line-up", "9911", "1200", "1300", ""},
      {"an empty team", "", "1200", "0",
       R"(Asset "Test/LineUp": Member "Team1Bots": is empty; either team may receive bots)"},
      {"an entry that is no bot", "1200", "1200", "0",
       R"(Asset "Test/LineUp": Member "Team1Bots[0]": 1200 is no BotPlayerConfig)"},
      {"a bot without a class", "9911", "0", "0",
       R"(Asset "Test/Bot": Member "Class": no ClassConfig is named)"},
      {"an item no human of the class may take", "9911", "1200", "1304",
       R"(Asset "Test/Bot": Member "WeaponConfigOverride": "Simulation/Weapons/TurretGunConfig" is neither the class's item nor a mapped one, so the spawn request would be refused)"},
      {"a utility no bot can aim", "9911", "9912", "0",
       R"(Asset "Test/Gadget": Member "Components": a bot cannot aim it: it needs an AimingPrototype or an AIAimingPrototype)"},
  };
  for (const Case& c : cases) {
    std::string b = bot, l = lineUp;
    // The search is case-sensitive, so it skips the member name "Class" and hits the placeholder;
    // 5 and 6 are the placeholders' lengths. An empty `team1` leaves the list as [].
    b.replace(b.find("CLASS"), 5, c.botClass);
    b.replace(b.find("WEAPON"), 6, c.weapon);
    l.replace(l.find("TEAM1"), 5, c.team1);
    Simkit::AssetDB db;
    LoadShipped(db);
    // Loaded in every case, yet only the bot of class 9912 may trip over it: the fine line-up must
    // pass with the gadget present, so the check follows what the line-up's bots hold.
    LoadSimulationContent(blindClass, db);
    LoadSimulationContent(b, db);
    LoadSimulationContent(l, db);
    // The loads above stand outside Message, so an error while reading fails the test and is not
    // taken for the validation's answer.
    EXPECT_EQ(Message([&] { ValidateMatchContent(db, MatchWithBots(9910)); }), c.message) << c.what;
  }
  Simkit::AssetDB db;
  LoadShipped(db);
  EXPECT_EQ(Message([&] { ValidateMatchContent(db, MatchWithBots(1900)); }), "") << "the shipped line-up";
  // A mode of three teams would put a bot where the line-up has none.
  Simkit::AssetDB three;
  // LoadShipped cannot be used here, because the game modes must be altered as text before they
  // are loaded.
  RegisterGameTypes();
  std::string modes = ReadText(std::filesystem::path(ZR_SIM_CONTENT_DIR) / "gamemodes.json");
  const std::string deathmatch = "\"TeamAssignment\": 0,";
  // Only the first match is changed; the message expected below shows which mode that has to be.
  modes.replace(modes.find(deathmatch), deathmatch.size(), deathmatch + " \"TeamCount\": 3,");
  // The game modes are left out of this list, as their altered text is loaded after it.
  for (const auto& name : {"bots", "characters", "classes", "simulation", "vehicles", "weapons", "zones"})
    LoadSimulationContent(ReadText(std::filesystem::path(ZR_SIM_CONTENT_DIR) / (std::string(name) + ".json")),
                          three);
  LoadSimulationContent(modes, three);
  LoadMapContent(ReadText(kMaps / "temperate.json"), three);
  LoadMapContent(ReadText(kMaps / "practice-meadow.json"), three);
  // The same line-up passed with two teams just above, so the team count alone causes the refusal.
  EXPECT_EQ(
      Message([&] { ValidateMatchContent(three, MatchWithBots(1900)); }),
      R"(Asset "Simulation/GameModes/TeamDeathmatch": Member "TeamCount": 3 teams, but bots play in teams 1 and 2 only)");
  // 1000 does exist in `db`, as the match's SimulationConfig, so this covers an id of the wrong
  // kind, not an absent one.
  EXPECT_EQ(Message([&] { ValidateMatchContent(db, MatchWithBots(1000)); }),
            "The match's bot line-up 1000 is no BotMatchConfig");
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
