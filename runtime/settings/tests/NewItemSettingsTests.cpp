/*
 * Checks the life of the new-item marks against a fake card source and an in-memory store: what
 * counts as known, when an item becomes new, how marks are written and read back, and which store
 * they come from. Cards added before InitItems are known, and cards added after it can become new,
 * so the place of each Own call decides what a test shows.
 */
#include <gtest/gtest.h>

#include <Zr/Exceptions.h>
#include <Zr/Preferences.h>

#include "ZibbleRaiders/Settings/NewItemSettings.h"

using namespace ZibbleRaiders::Settings;
using ZibbleRaiders::Simulation::Class;

namespace {

// Filters by item prefix and ignores the deal prefix, so a card's id alone decides its group. Ids
// other than the first three classes count as Engineer.
class FakeSource : public INewItemSource {
 public:
  std::vector<Card> Cards;
  int32_t Medals = 0;
  std::vector<Card> GetLoadoutCards(const std::string&, const std::string& itemTypePrefix) override {
    std::vector<Card> out;
    for (const Card& c : Cards)
      if (c.ItemId.rfind(itemTypePrefix, 0) == 0) out.push_back(c);
    return out;
  }
  int32_t GetMayhemMedals() override { return Medals; }
  std::vector<std::string> CharacterClassItemIds() override {
    return {"item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout",
            "item.characterclass.engineer"};
  }
  Class ClassOfClassItem(const std::string& id) override {
    if (id == "item.characterclass.medic") return Class::Medic;
    if (id == "item.characterclass.assault") return Class::Assault;
    if (id == "item.characterclass.scout") return Class::Scout;
    return Class::Engineer;
  }
};

// Source is declared before Settings because members are built in that order and Settings takes
// the source.
struct Fixture {
  std::shared_ptr<Zr::InMemoryPreferences> Prefs = std::make_shared<Zr::InMemoryPreferences>();
  std::shared_ptr<FakeSource> Source = std::make_shared<FakeSource>();
  NewItemSettings Settings{Source};
  int Updates = 0;
  Fixture() {
    // The reflected types must be registered before marks can be written or read as JSON.
    Module();
    Zr::SetPreferences(Prefs);
    // The setting is a static shared by all tests, so it is reloaded from the new empty store to
    // drop the value of an earlier test.
    NewItemSettings::NewItems().Load();
    // Counts saves, as the event is raised by Save.
    Settings.NewItemsUpdated() += [this] { ++Updates; };
  }
  void Own(const std::string& id, Class classes, ItemCardState state = ItemCardState::Owned,
           int32_t price = 0) {
    Source->Cards.push_back({id, state, classes, price});
  }
};

}  // namespace

TEST(NewItems, OwnedAtTheFirstMenuLoadIsKnownNotNew) {
  Fixture f;
  f.Own("item.weapon.rifle", Class::Assault);
  f.Own("item.headwear.cap", Class::Assault | Class::Medic);
  f.Settings.Init();
  f.Settings.InitItems();
  f.Settings.UpdateItems();
  EXPECT_TRUE(f.Settings.GetNewItems().empty());
  EXPECT_FALSE(f.Settings.HasNewItem());
  // Nothing was marked or dropped, so nothing was saved either.
  EXPECT_EQ(f.Updates, 0);
}

TEST(NewItems, OneGroupPerUpdateAndTheMarksAreStored) {
  Fixture f;
  f.Settings.Init();
  f.Settings.InitItems();
  // The cap is added first, yet the rifle group's turn comes first: the fixed group order decides,
  // not the order of the cards.
  f.Own("item.headwear.cap", Class::Medic);
  f.Own("item.weapon.smg", Class::Assault | Class::Scout);
  f.Settings.UpdateItems();
  EXPECT_EQ(f.Settings.GetNewItems(), std::set<std::string>{"item.weapon.smg"});
  f.Settings.UpdateItems();
  EXPECT_EQ(f.Settings.GetNewItems(), (std::set<std::string>{"item.headwear.cap", "item.weapon.smg"}));
  // One save for each of the two groups.
  EXPECT_EQ(f.Updates, 2);
  EXPECT_TRUE(f.Settings.HasNewItem("item.characterclass.scout", LoadoutType::Weapon));
  EXPECT_FALSE(f.Settings.HasNewItem("item.characterclass.scout", LoadoutType::Hat));
  EXPECT_TRUE(f.Settings.HasNewItem("item.characterclass.medic"));
  EXPECT_FALSE(f.Settings.HasNewItem("item.characterclass.engineer"));
  // The masks show the class bits: 2 is Medic, and 9 is Assault and Scout together. Loadout type 2
  // is Hat and 0 is Weapon.
  EXPECT_EQ(f.Prefs->GetString("Loadout.NewItems", ""),
            R"({"NewItems":[{"ItemId":"item.headwear.cap","ClassTypes":2,"LoadoutType":2},)"
            R"({"ItemId":"item.weapon.smg","ClassTypes":9,"LoadoutType":0}]})");

  // The next run reads them back; one that is no longer owned goes.
  NewItemSettings next(f.Source);
  // Takes away the smg, the card added last. Init still reads two marks, because ownership is
  // checked in InitItems.
  f.Source->Cards.pop_back();
  next.Init();
  EXPECT_EQ(next.GetNewItems().size(), 2u);
  next.InitItems();
  EXPECT_EQ(next.GetNewItems(), std::set<std::string>{"item.headwear.cap"});

  EXPECT_FALSE(next.RemoveNewItem("item.weapon.none"));
  EXPECT_TRUE(next.RemoveNewItem("item.headwear.cap"));
  // Removing the last mark stores an empty list, so the item does not come back on the next run.
  EXPECT_EQ(f.Prefs->GetString("Loadout.NewItems", ""), R"({"NewItems":[]})");
}

TEST(NewItems, AClaimableItemIsNewOnceItIsAffordable) {
  Fixture f;
  f.Settings.Init();
  f.Settings.InitItems();
  f.Own("item.utility.mine", Class::Engineer, ItemCardState::Claimable, 120);
  // A locked card must stay out however many medals there are.
  f.Own("item.utility.drone", Class::Engineer, ItemCardState::LoadoutLocked);
  // One medal short of the price, then exactly the price, to pin down the inclusive comparison.
  f.Source->Medals = 119;
  f.Settings.UpdateItems();
  EXPECT_TRUE(f.Settings.GetNewItems().empty());
  f.Source->Medals = 120;
  f.Settings.UpdateItems();
  EXPECT_EQ(f.Settings.GetNewItems(), std::set<std::string>{"item.utility.mine"});
}

TEST(NewItems, LoadoutTypesByIdAndRunOnce) {
  EXPECT_EQ(NewItemSettings::GetLoadoutType("item.outfit.red"), LoadoutType::Outfit);
  EXPECT_EQ(NewItemSettings::GetLoadoutType("item.shoulderpads.iron"), LoadoutType::ShoulderPads);
  // An id outside the five loadout kinds throws instead of getting a default type.
  EXPECT_THROW(NewItemSettings::GetLoadoutType("item.currency.gold"), Zr::InvalidOperationException);
  Fixture f;
  f.Settings.Init();
  f.Settings.UpdateItems();  // before InitItems: nothing
  f.Settings.InitItems();
  f.Own("item.weapon.rifle", Class::Assault);
  // If this call scanned again, the rifle would be taken as known and the last check would fail.
  f.Settings.InitItems();  // a second call does nothing
  f.Settings.UpdateItems();
  EXPECT_EQ(f.Settings.GetNewItems(), std::set<std::string>{"item.weapon.rifle"});
}

// The marks come from the store the run opens, not from what an earlier run in the same process
// left in memory (a cap won on one device must not show up as "not owned" on the next).
TEST(NewItems, TheMarksAreReadFromTheStoreOfThisRun) {
  Fixture f;
  f.Settings.Init();
  f.Settings.InitItems();
  f.Own("item.headwear.cap", Class::Medic);
  f.Settings.UpdateItems();
  ASSERT_EQ(f.Settings.GetNewItems(), std::set<std::string>{"item.headwear.cap"});

  auto other = std::make_shared<Zr::InMemoryPreferences>();
  other->SetString("Loadout.NewItems",
                   R"({"NewItems":[{"ItemId":"item.weapon.smg","ClassTypes":9,"LoadoutType":0}]})");
  // Swaps the store without reloading the setting, whose cached text still holds the cap. Init has
  // to do the reload itself.
  Zr::SetPreferences(other);
  auto source = std::make_shared<FakeSource>();
  // This source has no cap, so a mark left over from the first run would be dropped as not owned.
  source->Cards.push_back({"item.weapon.smg", ItemCardState::Owned, Class::Assault | Class::Scout, 0});
  NewItemSettings next(source);
  next.Init();
  EXPECT_EQ(next.GetNewItems(), std::set<std::string>{"item.weapon.smg"});
  next.InitItems();
  EXPECT_EQ(next.GetNewItems(), std::set<std::string>{"item.weapon.smg"});
  // The smg is owned in this run, so InitItems drops nothing and the stored text stays the same.
  EXPECT_EQ(other->GetString("Loadout.NewItems", ""),
            R"({"NewItems":[{"ItemId":"item.weapon.smg","ClassTypes":9,"LoadoutType":0}]})");
}
