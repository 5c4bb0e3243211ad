// The id vocabulary, the class and category tables, the per-user road preferences, the drop
// timer text and the inventory readers.
#include <gtest/gtest.h>

#include "EconomyTestSupport.h"
#include "Zr/Exceptions.h"

using namespace EconomyTest;
using ZibbleRaiders::Simulation::Class;

TEST(ItemIds, PrefixesClassIndexesAndHiddenItems) {
  struct Case {
    std::string id, prefix, with, without;
  };
  // Adding a prefix that is already there changes nothing, and removing an absent one changes
  // nothing either. A different prefix is not replaced: the turret id gets the weapon prefix put
  // in front of the whole id. An empty id becomes the bare prefix, which turns back into an empty
  // id.
  const Case cases[] = {
      {"smg", "item.weapon.", "item.weapon.smg", "smg"},
      {"item.weapon.smg", "item.weapon.", "item.weapon.smg", "smg"},
      {"item.utility.turret", "item.weapon.", "item.weapon.item.utility.turret", "item.utility.turret"},
      {"", "item.weapon.", "item.weapon.", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemIdUtility::ItemIdWithPrefix(c.id, c.prefix), c.with) << c.id;
    EXPECT_EQ(ItemIdUtility::ItemIdWithoutPrefix(c.id, c.prefix), c.without) << c.id;
  }
  // The index order is medic, assault, scout, engineer. An unknown class gives -1, and so does
  // "Scout" with a capital letter, because the comparison is case-sensitive. An id counts as a
  // class id exactly when its index is not negative.
  const std::pair<std::string, int> indexes[] = {
      {"item.characterclass.medic", 0},  {"item.characterclass.assault", 1},
      {"item.characterclass.scout", 2},  {"item.characterclass.engineer", 3},
      {"item.characterclass.pilot", -1}, {"item.characterclass.Scout", -1}};
  for (const auto& [id, index] : indexes) {
    EXPECT_EQ(ItemIdUtility::GetCharacterClassItemIndex(id), index) << id;
    EXPECT_EQ(ItemIdUtility::IsCharacterClassItemId(id), index >= 0) << id;
  }
  EXPECT_TRUE(ItemIdUtility::IsHidden("item.headwear.scoutdefaulthat"));
  EXPECT_FALSE(ItemIdUtility::IsHidden("item.headwear.cap"));
}

TEST(ItemIds, ClassesAndCategoryNames) {
  const std::pair<Class, std::string> classes[] = {{Class::Assault, "item.characterclass.assault"},
                                                   {Class::Medic, "item.characterclass.medic"},
                                                   {Class::Engineer, "item.characterclass.engineer"},
                                                   {Class::Scout, "item.characterclass.scout"}};
  // Both directions are checked on each pair, so the two tables cannot drift apart for these four
  // classes.
  for (const auto& [value, id] : classes) {
    EXPECT_EQ(ZrUtility::ClassToItemId(value), id);
    EXPECT_EQ(ZrUtility::ClassItemIdToClass(id), value);
  }
  // The value 3 equals none of the four single classes, so it reaches the default branch just as
  // None does. A combination of flags has no item id of its own.
  for (Class bad : {Class::None, static_cast<Class>(3)}) {
    try {
      ZrUtility::ClassToItemId(bad);
      ADD_FAILURE() << "no error for " << static_cast<int>(bad);
    } catch (const Zr::ArgumentException& e) {
      EXPECT_EQ(e.Message(), "No item id for class type");
    }
  }
  EXPECT_THROW(ZrUtility::ClassItemIdToClass("item.weapon.smg"), Zr::ArgumentException);

  // The ticket has a category that the table does not list and gets an empty name rather than an
  // error. "item.weapon" has no second dot, so everything after the first one is its category.
  const std::pair<std::string, std::string> names[] = {
      {"item.shoulderpads.leather", "Shoulders Pads"},
      {"item.weapon.smg", "Weapon"},
      {"item.outfit.camo", "Outfit"},
      {"item.headwear.cap", "Hat"},
      {"item.utility.turret", "Utility"},
      {"item.currency.battlebond", "Money"},
      {"item.characterclass.medic", "Class"},
      {"item.ticket.noads", ""},
      {"item.weapon", "Weapon"},
  };
  for (const auto& [id, name] : names) EXPECT_EQ(ZrUtility::GetItemCategoryName(id), name) << id;
  // An id without a category is malformed: refused with the id named, never guessed at.
  for (const char* bad : {"weapon", "item.", "item..smg", ""}) {
    // These cover the ways to end up with an empty category: no dot at all in "weapon" and in the
    // empty id, nothing after the dot in "item.", and two dots side by side in "item..smg".
    try {
      ZrUtility::GetItemCategoryName(bad);
      ADD_FAILURE() << "no error for '" << bad << "'";
    } catch (const Zr::FormatException& e) {
      EXPECT_EQ(e.Message(), std::string("Malformed item id '") + bad + "': it names no category");
    }
  }
}

TEST(ZrUtilityPreferences, RoadStateIsPerUserAndFollowsSignIns) {
  ItemsFixture f;
  // The status must be set before UseUtility, because the constructor reads it once and takes over
  // the user id only when signed in.
  f.identity->CurrentStatus = FakeIdentity::Status::SignedOut;
  f.UseUtility(0);
  EXPECT_EQ(f.Utility().UserId(), 0u);
  // Before any sign-in the keys begin with user 0.
  f.Utility().SetSelectedZibbleRoadChoice(std::string("deal.zibbleroad.weapon.rifle"), 2);
  f.Utility().SetHasSeenZibbleRoadTutorial(true);
  // The raw keys are read past the utility to pin the stored format, which is the user id, a colon
  // and the name. Changing it would lose the choices that players have already saved. The flag is
  // stored as the integer 1.
  EXPECT_EQ(f.preferences->GetString("0:ZibbleRoad_SelectedChoice", ""), "deal.zibbleroad.weapon.rifle");
  EXPECT_EQ(f.preferences->GetInt("0:ZibbleRoad_SelectedChoiceIndex", 0), 2);
  EXPECT_EQ(f.preferences->GetInt("0:ZibbleRoad_TutorialSeen", 0), 1);

  // The fake calls its subscribed handlers, and OnSignedIn fetches the new id. From here on the
  // road keys begin with 77, so the values stored under 0 still exist but are not found.
  f.identity->SignIn(77);
  EXPECT_EQ(f.Utility().UserId(), 77u);
  EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), std::nullopt)
      << "another account's choice is not this one's";
  EXPECT_EQ(f.Utility().GetZibbleRoadIndexWhereChoiceWasMade(), -1);
  EXPECT_FALSE(f.Utility().GetHasSeenZibbleRoadTutorial());
  f.Utility().SetSelectedZibbleRoadChoice(std::string("deal.zibbleroad.utility.grenade"), 1);
  EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), "deal.zibbleroad.utility.grenade");
  // Passing no choice deletes the key, while the index is written as -1, the same value that an
  // absent index reads as.
  f.Utility().SetSelectedZibbleRoadChoice(std::nullopt, -1);
  EXPECT_EQ(f.Utility().GetSelectedZibbleRoadChoice(), std::nullopt);
  EXPECT_EQ(f.Utility().GetZibbleRoadIndexWhereChoiceWasMade(), -1);

  // Device-wide values.
  EXPECT_EQ(f.Utility().GetLoadoutTeamIndex(), 1);
  f.Utility().SetLoadoutTeamIndex(2);
  // The key has no user id in front, so the team index is shared by the accounts on the device.
  EXPECT_EQ(f.preferences->GetInt("Loadout_TeamIndex", 0), 2);
  EXPECT_FALSE(f.Utility().GetHasDeclinedIapOffer());
  f.Utility().SetHasDeclinedIapOffer(true);
  EXPECT_TRUE(f.Utility().GetHasDeclinedIapOffer());

  // Offer dates: stored as text, absent or unreadable text is the zero date.
  EXPECT_EQ(f.Utility().GetLastShownTimeForDeal("deal.iap.starterdeal"), DateTimeSerialization::ZeroDate());
  // The clock stands at noon exactly, so cutting to whole seconds loses nothing and the date read
  // back can be compared for equality.
  const auto shown = std::chrono::floor<std::chrono::seconds>(f.now);
  f.Utility().SetLastShownTimeForDeal("deal.iap.starterdeal", shown);
  EXPECT_EQ(f.Utility().GetLastShownTimeForDeal("deal.iap.starterdeal"), shown);
  // Writing straight to the preferences gets past the setter. The key exists, so the text reaches
  // the date parser, which has to answer with the zero date instead of throwing.
  f.preferences->SetString("LastShown:deal.iap.noads", "yesterday");
  EXPECT_EQ(f.Utility().GetLastShownTimeForDeal("deal.iap.noads"), DateTimeSerialization::ZeroDate());

  // A utility that is gone hears no later sign-in.
  f.utility.reset();
  // Utility() must not be called after the reset, as it would build a new utility and subscribe
  // again.
  EXPECT_TRUE(f.identity->signedIn.empty());
}

TEST(ZrUtilityPreferences, ASignedInPlayerIsKnownAtSetUp) {
  ItemsFixture f;
  f.UseUtility(9);
  EXPECT_EQ(f.Utility().UserId(), 9u);
  // No sign-in event was raised in this test, so the 9 in the key can only come from the
  // constructor.
  EXPECT_EQ(f.Utility().PerUserKey("ZibbleRoad_TutorialSeen"), "9:ZibbleRoad_TutorialSeen");
  // Every service is required when the container builds it.
  EXPECT_EQ(ErrorOf([&] { ZrUtility(nullptr, f.identity, f.service); }),
            "Value cannot be null. (Parameter 'time')");
  // Only one argument is null in each call, so the message has to name that one.
  EXPECT_EQ(ErrorOf([&] { ZrUtility(f.time, nullptr, f.service); }),
            "Value cannot be null. (Parameter 'identityService')");
  EXPECT_EQ(ErrorOf([&] { ZrUtility(f.time, f.identity, nullptr); }),
            "Value cannot be null. (Parameter 'itemService')");
}

TEST(NextDropTime, ReadsTheServerClockRoundsUpAndDropsDays) {
  using namespace std::chrono;
  // The last case rounds 23:59:59 up to 1440 minutes, a full day, whose hours wrap to 0. The
  // single microsecond shows that any remainder counts as a minute, and 59 minutes and 1 second
  // shows the carry into the hour.
  const std::pair<microseconds, std::string> cases[] = {
      {hours(1) + minutes(5), "01H 05M"},
      {hours(25) + seconds(30), "01H 01M"},
      {minutes(59) + seconds(1), "01H 00M"},
      {seconds(0), "00H 00M"},
      {microseconds(1), "00H 01M"},
      {-(minutes(3) + seconds(10)), "00H 04M"},  // passed: the distance, no sign
      {hours(23) + minutes(59) + seconds(59), "00H 00M"},
  };
  for (const auto& [remaining, text] : cases)
    EXPECT_EQ(ZrUtility::FormatRemainingTime(remaining), text) << remaining.count();

  ItemsFixture f;
  // The fixture's clock stands at 12:00 on the same day, so this drop is 65 minutes away. The name
  // "weekly" has no entry and gives an empty text, not a zero time.
  f.nextDropTimes = {{"zibbledrop", "2026-03-01T13:05:00Z"}};
  f.Start();
  f.UseUtility();
  EXPECT_EQ(f.Utility().GetNextDropTimeText("zibbledrop"), "01H 05M");
  EXPECT_EQ(f.Utility().GetNextDropTimeText("weekly"), "");
}

TEST(InventoryReaders, QuantitiesFlagsAndCounters) {
  ItemsFixture f;
  // Each reader depends on one item id or property, so distinct numbers show up a reader that
  // looks at the wrong entry. Items left out of the list, such as the ad wheel spins, must read 0.
  f.inventory = {Owned("item.currency.battlebond", {{"quantity", 340}}),
                 Owned("item.currency.zibbletoken", {{"quantity", 12}}),
                 Owned("item.ticket.zibbledrop", {{"quantity", 2}}),
                 Owned("item.ticket.freewheelspin"),
                 Owned("item.account.stats", {{"completed_matches", 14}}),
                 Owned("item.key.daily.login.welcome", {{"quantity", 6}})};
  f.Start();
  auto& items = f.Items();
  EXPECT_EQ(Extensions::GetMayhemMedals(items), 340);
  EXPECT_EQ(Extensions::GetZibbleTokens(items), 12);
  EXPECT_EQ(Extensions::GetZibbleDropKeys(items), 2);
  EXPECT_EQ(Extensions::GetFreeWheelSpins(items), 1) << "an entry without a quantity holds one";
  EXPECT_EQ(Extensions::GetAdWheelSpins(items), 0);
  EXPECT_EQ(Extensions::GetMatchBonusTickets(items), 0);
  EXPECT_EQ(Extensions::GetCompletedMatchCount(items), 14);
  EXPECT_EQ(Extensions::GetWinsCount(items), 0) << "a missing property reads 0";
  EXPECT_FALSE(Extensions::GetIsPayingUser(items));
  EXPECT_EQ(Extensions::GetCollectedDailyRewardCount(items), 6);

  // Only a count of exactly 7 means that all rewards are collected; 6 and 8 both answer false. The
  // added ticket is what turns the paying-user flag on, which was false with the first inventory.
  for (const auto& [keys, all] : std::vector<std::pair<int, bool>>{{6, false}, {7, true}, {8, false}}) {
    f.inventory = {Owned("item.key.daily.login.welcome", {{"quantity", keys}}), Owned("item.ticket.noads")};
    // Assigning f.inventory only changes what the fake server will answer, so the service has to
    // download it again before the readers see it.
    f.Refresh();
    EXPECT_EQ(Extensions::HasCollectedAllDailyRewards(items), all) << keys;
    EXPECT_TRUE(Extensions::GetIsPayingUser(items));
  }
}

TEST(InventoryReaders, OwnedClassWeaponsNeedEveryFlagOfTheClass) {
  ItemsFixture f;
  // scattergun: medic and scout (10); sniper: scout only; smg: medic; grenade: every class.
  f.inventory = {Owned("item.weapon.scattergun"), Owned("item.weapon.boltactionsniper"),
                 Owned("item.weapon.smg"), Owned("item.utility.grenade"), Owned("item.utility.mortarstrike")};
  f.Start();
  f.UseUtility();
  auto ids = [](const std::vector<ClientEngine::IItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->ItemId());
    return out;
  };
  // The scattergun supports both classes and appears in both lists, while the smg and the sniper
  // appear in one each. The comparison also fixes the order, which follows the inventory.
  EXPECT_EQ(ids(f.Utility().GetOwnedClassWeapons(Class::Medic)),
            (std::vector<std::string>{"item.weapon.scattergun", "item.weapon.smg"}));
  EXPECT_EQ(ids(f.Utility().GetOwnedClassWeapons(Class::Scout)),
            (std::vector<std::string>{"item.weapon.scattergun", "item.weapon.boltactionsniper"}));
  EXPECT_EQ(ids(f.Utility().GetOwnedClassUtilities(Class::Medic)),
            (std::vector<std::string>{"item.utility.grenade"}));
  // Counts weapons without a class filter, so both utilities are left out and three of the five
  // items remain.
  EXPECT_EQ(Extensions::GetOwnedWeapons<ZibbleRaiders::Items::ItemImplementers::ItemImplementer>(f.Items())
                .ToVector()
                .size(),
            3u);
}
