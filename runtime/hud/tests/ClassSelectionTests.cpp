#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
