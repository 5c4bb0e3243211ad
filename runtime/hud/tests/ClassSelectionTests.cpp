#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZibbleRaiders/UI/HUD/ClassSelection.h"

namespace {

using ZibbleRaiders::UI::ClassSelection::ClassSelection;

TEST(ClassSelection, TheStoredClassFallsBackToTheFirstOwnedClassInTheClassesOrder) {
  const std::string medic = "item.characterclass.medic", assault = "item.characterclass.assault",
                    scout = "item.characterclass.scout", engineer = "item.characterclass.engineer";
  struct Case {
    std::string Stored;
    std::set<std::string> Owned;
    std::string Expected;
  };
  const std::vector<Case> cases{
      {scout, {medic, assault, scout, engineer}, scout},  // owned: kept
      {scout, {engineer, assault}, assault},              // assault comes before engineer
      {assault, {engineer, scout}, scout},
      {engineer, {medic}, medic},
      {"item.characterclass.gone", {engineer}, engineer},
      {scout, {}, scout},  // nothing owned: the stored id stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(ClassSelection::ValidateSelectedClassId(
                  c.Stored, [&](const std::string& id) { return c.Owned.count(id) > 0; }),
              c.Expected);
  }
}

}  // namespace

namespace {

// A table whose key comes twice reads only its last entry: a merge that appended generated names
// once hid the authored ones ("Bigsyringe" on the class cards).
TEST(HudTexts, EveryKeyOfTheMatchScreensTablesComesOnce) {
  for (const char* table : {"General", "Gameplay", "ScoreType"}) {
    SCOPED_TRACE(table);
    std::ifstream in(std::string(ZR_CONTENT_DIR) + "/Localization/" + table + ".json");
    ASSERT_TRUE(in) << table;
    std::vector<std::set<std::string>> objects;
    std::vector<std::string> twice;
    const nlohmann::json whole =
        nlohmann::json::parse(in, [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (event == nlohmann::json::parse_event_t::object_start) objects.emplace_back();
          if (event == nlohmann::json::parse_event_t::object_end) objects.pop_back();
          if (event == nlohmann::json::parse_event_t::key &&
              !objects.back().insert(parsed.get<std::string>()).second)
            twice.push_back(parsed.get<std::string>());
          return true;
        });
    EXPECT_TRUE(whole.is_object());
    EXPECT_TRUE(twice.empty()) << ::testing::PrintToString(twice);
  }
}

}  // namespace
