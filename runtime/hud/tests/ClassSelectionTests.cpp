/*
 * Checks which class id the picker ends up with, and that the localisation data of the match
 * screens is sound. The first test gives the validation a stored id and a callback that answers
 * ownership. The other two read JSON below ZR_CONTENT_DIR and need no world or HUD: one looks for
 * keys that come twice, the other walks the screens' object trees and looks up each label's key.
 * Both collect their findings in a list, so that one run names them together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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
  // A std::set sorts by name, so {engineer, scout} iterates engineer first; expecting scout shows
  // that the answer follows the class order and not the set's.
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
    // A stack with one key set for each object still open: the same key in two different objects
    // is no duplicate.
    std::vector<std::set<std::string>> objects;
    std::vector<std::string> twice;
    // The duplicates must be caught while parsing, because the finished value holds each key once.
    const nlohmann::json whole =
        nlohmann::json::parse(in, [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          if (event == nlohmann::json::parse_event_t::object_start) objects.emplace_back();
          if (event == nlohmann::json::parse_event_t::object_end) objects.pop_back();
          // A key event comes only inside an object, so back() has a set to insert into.
          if (event == nlohmann::json::parse_event_t::key &&
              !objects.back().insert(parsed.get<std::string>()).second)
            twice.push_back(parsed.get<std::string>());
          return true;
        });
    EXPECT_TRUE(whole.is_object());
    EXPECT_TRUE(twice.empty()) << ::testing::PrintToString(twice);
  }
}

// Every authored label of the match screens names an entry of its table: a missing one would show
// "No translation found" in the match.
TEST(HudTexts, EveryLabelOfTheMatchScreensHasItsEntry) {
  const std::string content = ZR_CONTENT_DIR;
  auto read = [](const std::string& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
  };
  std::map<std::string, nlohmann::json> tables;
  std::vector<std::string> missing;
  std::size_t labels = 0;
  // The lambda cannot name itself, so it receives itself as self; the recursion also needs the
  // written return type.
  auto walk = [&](auto& self, const nlohmann::json& node) -> void {
    for (const auto& component : node.value("components", nlohmann::json::array())) {
      if (component.value("type", "") != "ZibbleRaiders.UI.HUD.LocalizedText") continue;
      const nlohmann::json fields = component.value("fields", nlohmann::json::object());
      const std::string table = fields.value("m_table", "Gameplay"), key = fields.value("m_key", "");
      // Each table is read once, when the first label asks for it.
      if (!tables.count(table)) tables[table] = read(content + "/Localization/" + table + ".json");
      ++labels;
      if (!tables[table]["entries"].contains(key)) missing.push_back(table + " " + key);
    }
    for (const auto& child : node.value("children", nlohmann::json::array())) self(self, child);
  };
  for (const char* screen : {"Gameplay", "ClassSelection", "Scoreboard", "MatchResult"})
    walk(walk, read(content + "/screens/" + screen + ".json"));
  // Guards against an empty pass: with no labels found, nothing could be missing.
  EXPECT_GT(labels, 10u);
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
