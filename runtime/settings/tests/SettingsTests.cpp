/*
 * Checks the match setup helpers, the AppConfig record and the loading of the simulation assets.
 * The helper tests work on values built in place. AppConfig and SimulationAssets keep process-wide
 * state, so the tests that load through them clear it before the first check and again at the end.
 * Both take a replaceable callback, through which the tests supply content, count loads and cause
 * failures.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <Zr/Exceptions.h>
#include <Zr/Log.h>

#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <simkit/Assets.h>

#include "ZibbleRaiders/Settings/AppConfig.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"

using namespace ZibbleRaiders;
using ZibbleRaiders::Settings::AppConfig;

namespace {
// A file that can't be opened gives an empty string, not an error, so a wrong ZR_CONTENT_DIR shows
// up later, in whatever parses the text.
std::string ReadContent(const std::string& path) {
  std::ifstream in(std::string(ZR_CONTENT_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(MatchSetup, BotNamesAreTheSameOnEveryClientOfAMatch) {
  BotNames a, b;
  // Twenty different names, so that slots 0 to 19 can each receive their own.
  for (int i = 0; i < 20; ++i) a.Names.push_back("Bot" + std::to_string(i));
  b.Names = a.Names;
  std::vector<std::string> first;
  for (uint8_t slot = 0; slot < 20; ++slot) {
    first.push_back(*a.GetName(77, slot));
    // b is a separate object with the same list, so equal names mean the result comes from the
    // arguments and the list, not from state inside one instance.
    EXPECT_EQ(*b.GetName(77, slot), first.back());
  }
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 20u);  // a shuffle, not a pick
  // Slots past the end wrap round: with 20 names, slot 23 gets the name of slot 3.
  EXPECT_EQ(*a.GetName(77, 3), *a.GetName(77, 23));
  std::vector<std::string> other;
  for (uint8_t slot = 0; slot < 20; ++slot) other.push_back(*a.GetName(78, slot));
  // Whole orders are compared, because single slots may well agree between 77 and 78.
  EXPECT_NE(other, first);
  BotNames none;
  EXPECT_FALSE(none.GetName(77, 0).has_value());
}

TEST(MatchSetup, RoomCodesAndPlayerNames) {
  // Letters are upper-cased; the digit, the hyphen and the space are dropped.
  EXPECT_EQ(RoomCodeHelper::ValidateRoomCode("a1b-c "), "ABC");
  // The check of a single character doesn't fold case, so 'a' fails here although the string
  // version above turned it into 'A'.
  EXPECT_FALSE(RoomCodeHelper::ValidateRoomCodeChar('a'));
  EXPECT_TRUE(RoomCodeHelper::ValidateRoomCodeChar('Z'));
  const std::string code = RoomCodeHelper::CreateRoomCode(2);
  ASSERT_EQ(code.size(), 2u);
  // A generated code must pass through validation unchanged, so it may contain nothing that
  // validation drops or rewrites.
  EXPECT_EQ(RoomCodeHelper::ValidateRoomCode(code), code);

  // One word in each list leaves one possible result, which makes a random choice checkable.
  PlayerNames names{{"brave"}, {"otter"}};
  EXPECT_EQ(names.GetRandomName(), std::optional<std::string>("BRAVEOTTER"));
  const PlayerNames noNouns{{"brave"}, {}};
  EXPECT_FALSE(noNouns.GetRandomName().has_value());
}

TEST(MatchSetup, MapRosterLookups) {
  MapRoster r;
  // Two entries share MapRef 2, so the lookup below shows that the first match wins: "B", not
  // "B2".
  r.Maps = {{"A", "", "", MapRef{1}, {}}, {"B", "", "", MapRef{2}, {}}, {"B2", "", "", MapRef{2}, {}}};
  EXPECT_EQ(r.GetMapDef(MapRef{2}).DisplayName, "B");
  EXPECT_EQ(r.TryGetMapDef(MapRef{9}), nullptr);
  try {
    r.GetMapDef(MapRef{99});
    FAIL();
  } catch (const Zr::KeyNotFoundException& e) {
    EXPECT_EQ(e.Message(), "Map not found: 99");
  }
  EXPECT_NE(r.TryGetMapDef(r.GetRandomMap()), nullptr);
  EXPECT_THROW(MapRoster{}.GetRandomDef(), Zr::InvalidOperationException);
}

TEST(AppConfigRecord, LoadsFromTheResourcesAndReportsWhenMissing) {
  // An instance cached by earlier code would hide the missing resource.
  AppConfig::Reset();
  AppConfig::SetResourceSource(nullptr);
  std::vector<std::string> errors;
  Zr::SetLogHandler([&](Zr::LogLevel level, std::string_view text) {
    if (level == Zr::LogLevel::Error) errors.emplace_back(text);
  });
  EXPECT_EQ(AppConfig::Instance(), nullptr);
  // The handler captures the local errors vector by reference, so it has to go before the test
  // ends.
  Zr::SetLogHandler({});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "You need to create AppConfig from context menu \"Assets/ZibbleRaiders/AppConfig\"");

  // There is no Reset after the failed lookup, so a miss must not stop the next Instance() from
  // loading.
  AppConfig::SetResourceSource([](std::string_view name) -> std::optional<std::string> {
    if (name != "AppConfig") return std::nullopt;
    return ReadContent("settings/AppConfig.json");
  });
  auto config = AppConfig::Instance();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->GetFullVersion(), "0.1.0.1");
  EXPECT_EQ(config->DeterministicConfig.RollbackWindow, 8);
  EXPECT_EQ(config->PracticeMatchConfig.PlayerDamageTakenMultiplier.RawValue, 32768);
  EXPECT_EQ(config->NewbieGameMode.RuntimeConfig.ForcedPlayerTeam, -1);
  EXPECT_EQ(config->NewbieGameMode.Maps.Maps.size(), 2u);
  EXPECT_EQ(config->AllMaps.GetMapDef(MapRef{2200}).GameMode.Id, 1402u);
  EXPECT_EQ(AppConfig::Instance(), config);  // loaded once
  AppConfig::Reset();
  AppConfig::SetResourceSource(nullptr);
}

TEST(AppConfigRecord, MalformedRecordsAreFormatErrors) {
  EXPECT_THROW(AppConfig::FromJson("{"), Zr::FormatException);
  EXPECT_THROW(AppConfig::FromJson(R"({"PracticeMatchConfig": {"MaxPlayerCount": "ten"}})"),
               Zr::FormatException);
  // The JSON and the type are both valid here; the value itself is refused, since a window of 0 is
  // out of range.
  EXPECT_THROW(AppConfig::FromJson(R"({"DeterministicConfig": {"RollbackWindow": 0}})"), Zr::FormatException);
  EXPECT_THROW(AppConfig::FromJson(R"({"AllMaps": {"Maps": 3}})"), Zr::FormatException);
}

// The menu reads configurations without building the maps; a match's read builds them.
TEST(SimulationAssets, ConfigReadsLoadWithoutBuildingTheMaps) {
  using Settings::SimulationAssets;
  std::vector<bool> loads;  // ShouldInitMap at each load
  bool fail = false;
  SimulationAssets::UnloadGlobalAssets();
  // The loader captures locals by reference, which is why an empty one replaces it at the end.
  SimulationAssets::SetContentLoader([&](Simkit::AssetDB&) {
    loads.push_back(Simulation::ZRMap::ShouldInitMap);
    if (fail) throw Zr::FormatException("bad content");
  });
  const Simkit::AssetDB* configs = &SimulationAssets::Configs();
  EXPECT_EQ(&SimulationAssets::Configs(), configs);
  EXPECT_EQ(loads, (std::vector<bool>{false}));
  // The flag is down just while the configuration load runs, and must be up again for a match's
  // load.
  EXPECT_TRUE(Simulation::ZRMap::ShouldInitMap);
  // A database loaded without maps can't serve a match, so this causes a second load, with the
  // flag up.
  const Simkit::AssetDB* built = &SimulationAssets::Database();
  EXPECT_EQ(loads, (std::vector<bool>{false, true}));
  // Once built, configuration reads take the built one.
  EXPECT_EQ(&SimulationAssets::Configs(), built);
  EXPECT_EQ(loads.size(), 2u);

  // Without the unload, Configs() would return the built database and the failing loader would not
  // run.
  SimulationAssets::UnloadGlobalAssets();
  fail = true;
  EXPECT_THROW(SimulationAssets::Configs(), Zr::FormatException);
  // The flag must come back up even when the loader throws, or the next match would load without
  // its maps.
  EXPECT_TRUE(Simulation::ZRMap::ShouldInitMap);
  SimulationAssets::SetContentLoader({});
  SimulationAssets::UnloadGlobalAssets();
}
