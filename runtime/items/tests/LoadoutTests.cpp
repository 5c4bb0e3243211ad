// The class loadout in stored preferences, its validation against the inventory, and the state
// that routes by the selected tab.
#include <gtest/gtest.h>

#include <filesystem>

// The state-machine headers first (see LoadoutContext.h).
#include "Kelvora/HSM/Testing/HSMHarness.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/CheckLoadoutSelectedProperty.h"

#include "Engine/Preferences.h"
#include "ItemsTestSupport.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "Zr/Preferences.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace ItemsTest;
using ZibbleRaiders::Items::ClassLoadout;
using ZibbleRaiders::Items::LoadoutItem;
using ZibbleRaiders::UI::Loadout::LoadoutContext;
using ZibbleRaiders::UI::Loadout::LoadoutType;
namespace ECS = Kelvora::Engine::ECS;

namespace {

// Slots are looked up by class id alone and read whatever preferences are installed globally, so
// each test starts with an empty in-memory store and removes it at the end. Otherwise a slot
// written by one test would change the defaults seen by the next.
class Loadout : public ::testing::Test {
 protected:
  void SetUp() override {
    Modules();
    Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  }
  void TearDown() override { Zr::SetPreferences(nullptr); }
};

// An item service whose caches hold `inventory` (locked, no requests).
struct OfflineItems {
  // Builds the whole service over a fake transport and puts the inventory straight into the
  // database, so reads are answered from the cache.
  explicit OfflineItems(std::vector<ClientItem> inventory) {
    auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
    auto http = std::make_shared<Zr::Services::HttpClient>(
        std::make_shared<Zr::Services::FakeHttpTransport>(), Zr::Services::PostThrough(dispatcher));
    http->SetBaseAddress("http://items.test/");
    auto store = std::make_shared<ECS::EntityDB>();
    // The loader stays empty because the definitions below have no components that would ask for
    // an asset.
    auto db = std::make_shared<ClientEngine::ItemEntityDb>(store, std::make_shared<MapAssetLoader>());
    // The catalogue goes in before the inventory whose entries name its definitions.
    db->Initialize(R"({"1": [{"ItemType": "item.weapon", "Name": "smg", "EntityId": 0, "Components": []},
                                 {"ItemType": "item.weapon", "Name": "rifle", "EntityId": 1, "Components": []},
                                 {"ItemType": "item.headwear", "Name": "cap", "EntityId": 2, "Components": []}]})");
    db->UpdateInventoryCache(&inventory);
    // One database object fills four of the service's parameters, and the service gets the same
    // entity store that the database was built on.
    Service = std::make_shared<ClientEngine::EngineItemService>(
        std::make_shared<ZibbleRaiders::Items::Client::ItemsServiceClient>(http), dispatcher, db, db, db, db,
        store);
  }
  std::shared_ptr<ClientEngine::EngineItemService> Service;
};

}  // namespace

// Separates three readings of a slot: nullopt when nothing is stored and there is no default, the
// default when nothing is stored, and the stored text otherwise, even if it is empty.
TEST_F(Loadout, SlotsReadTheirDefaultsUntilWritten) {
  const ClassLoadout scout = ClassLoadout::Get("item.characterclass.scout");
  // The preference key is the class id, a dot and the slot name, so changing either part would
  // orphan stored values.
  EXPECT_EQ(scout.Weapon.PrefName, "item.characterclass.scout.Weapon");
  EXPECT_EQ(scout.Weapon.Value(), "item.weapon.boltactionsniper");
  EXPECT_EQ(scout.Utility.Value(), "item.utility.mortarstrike");
  EXPECT_EQ(scout.Hat.Value(), std::nullopt);
  EXPECT_EQ(LoadoutItem::DefaultValues().size(), 8u);

  scout.Weapon.SetValue(std::string());
  EXPECT_EQ(scout.Weapon.Value(), "") << "the stored string wins over the default";
  scout.Weapon.Reset();
  EXPECT_EQ(scout.Weapon.Value(), "item.weapon.boltactionsniper");
  scout.Hat.SetValue(std::nullopt);
  EXPECT_EQ(scout.Hat.Value(), "") << "none is stored as nothing equipped";
  // A slot without a default does not go back to nullopt on reset; it holds the empty string from
  // then on.
  scout.Hat.Reset();
  EXPECT_EQ(scout.Hat.Value(), "");

  // The static IsEquipped looks across classes, so the engineer's outfit is found without naming
  // the engineer, while the same question put to the medic alone is answered with no.
  ClassLoadout::Get("item.characterclass.engineer").Outfit.SetValue(std::string("item.outfit.camo"));
  EXPECT_TRUE(ClassLoadout::IsEquipped("item.outfit.camo"));
  EXPECT_TRUE(ClassLoadout::Get("item.characterclass.engineer").IsItemEquipped("item.outfit.camo"));
  EXPECT_FALSE(ClassLoadout::Get("item.characterclass.medic").IsCosmeticItemEquipped("item.outfit.camo"));
  EXPECT_TRUE(ClassLoadout::IsEquipped("item.weapon.smg")) << "a default counts as equipped";
  EXPECT_FALSE(ClassLoadout::IsEquipped("item.outfit.arctic"));
}

// The inventory holds only the smg and the cap. Slots naming anything else fall back to their
// default, or to empty text where there is none, and the utility is passed over.
TEST_F(Loadout, ValidationResetsWhatIsNotOwnedAndLeavesTheUtility) {
  const ClassLoadout medic = ClassLoadout::Get("item.characterclass.medic");
  const ClassLoadout assault = ClassLoadout::Get("item.characterclass.assault");
  // The rifle is in the catalogue but not in the inventory, which shows that ownership decides and
  // not whether the item exists.
  assault.Weapon.SetValue(std::string("item.weapon.rifle"));
  medic.Utility.SetValue(std::string("item.utility.unowned"));
  medic.Hat.SetValue(std::string("item.headwear.cap"));
  assault.Hat.SetValue(std::string("item.headwear.crown"));

  OfflineItems items({Owned("item.weapon.smg", kGuidA), Owned("item.headwear.cap", kGuidB)});
  ClassLoadout::ValidateLoadout(*items.Service);
  EXPECT_EQ(assault.Weapon.Value(), "item.weapon.pumpshotgun") << "reset to the default, owned or not";
  EXPECT_EQ(medic.Utility.Value(), "item.utility.unowned") << "the utility slot is not validated";
  EXPECT_EQ(medic.Hat.Value(), "item.headwear.cap");
  // The crown is not owned and a hat has no default, so the reset leaves empty text.
  EXPECT_EQ(assault.Hat.Value(), "");
  EXPECT_EQ(medic.ShoulderPads.Value(), "") << "never written: stored empty now";
  // Validation writes to a slot that has neither a value nor a default, so its key exists
  // afterwards and the slot no longer reads as nullopt.
  EXPECT_TRUE(Zr::GetPreferences().HasKey("item.characterclass.medic.ShoulderPads"));
  // An owned default stays unwritten and keeps reading the default.
  EXPECT_FALSE(Zr::GetPreferences().HasKey("item.characterclass.medic.Weapon"));
  EXPECT_EQ(medic.Weapon.Value(), "item.weapon.smg");

  // Two instances of the smg match the medic's default weapon. Validation expects at most one
  // inventory entry per definition id and throws on the second instead of picking one.
  OfflineItems twice({Owned("item.weapon.smg", kGuidA), Owned("item.weapon.smg", kGuidB)});
  EXPECT_THROW(ClassLoadout::ValidateLoadout(*twice.Service), Zr::InvalidOperationException);
}

// Uses a real preferences file and opens it twice, so the values can only come back through the
// disk.
TEST_F(Loadout, TheLoadoutReadsBackAfterARestart) {
  // The process id in the folder name keeps test processes that run at the same time apart, and
  // the removal below clears what an aborted run with the same id may have left.
  const auto folder = std::filesystem::temp_directory_path() / ("zr-loadout-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto file = folder / Zr::Engine::SqlitePreferences::FileName;
  Zr::SetPreferences(std::make_shared<Zr::Engine::SqlitePreferences>(file));
  ClassLoadout::Get("item.characterclass.medic").Hat.SetValue(std::string("item.headwear.cap"));
  ClassLoadout::Get("item.characterclass.engineer").Weapon.SetValue(std::string("item.weapon.wrench"));
  Zr::SetPreferences(nullptr);  // the application ends; the store saves as it closes

  Zr::SetPreferences(std::make_shared<Zr::Engine::SqlitePreferences>(file));
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Hat.Value(), "item.headwear.cap");
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.engineer").Weapon.Value(), "item.weapon.wrench");
  // This slot was not written before the restart, so the reopened store still yields the default.
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Weapon.Value(), "item.weapon.smg");
  // Closes the store before its folder is deleted. The checks above are non-fatal, so this cleanup
  // also runs when one of them fails.
  Zr::SetPreferences(nullptr);
  std::filesystem::remove_all(folder);
}

// The graph is a loop: a wait of 0.1 leads to Check, which leaves by the exit for the selected
// tab, and all three exits lead back to the wait. The tab can therefore be changed between rounds
// without restarting the machine.
TEST(LoadoutState, RoutesBySelectedTab) {
  Kelvora::HSM::Testing::HSMHarness h({&ClientEngine::Module()});
  h.AddText("Screens/Loadout",
            R"({"name": "Loadout", "components": [{"type": "Kelvora.HSM.StateHandlers.EngineStateBinding"},
        {"type": "Kelvora.HSM.Context.HSMRoutineRunner"}, {"type": "ZibbleRaiders.UI.Loadout.LoadoutContext"}]})");
  h.AddText("Root", R"({"entryPoints": ["Start"], "screen": "Screens/Loadout",
        "entryConnections": [{"point": "Start", "targets": [{"state": "W", "entry": "Wait"}]}],
        "states": [
          {"name": "W", "class": "Kelvora.HSM.CommonStates.HSMWait", "data": "0.1",
           "exits": [{"point": "Exit", "targets": [{"state": "Check", "entry": "Entry"}]}]},
          {"name": "Check", "class": "ZibbleRaiders.HSM.Loadout.CheckLoadoutSelectedProperty",
           "exits": [{"point": "Weapon", "targets": [{"state": "W", "entry": "Wait"}]},
                     {"point": "Utility", "targets": [{"state": "W", "entry": "Wait"}]},
                     {"point": "Cosmetics", "targets": [{"state": "W", "entry": "Wait"}]}]}]})");
  h.Start("Root", "Start");
  auto contexts = h.World().FindObjectsOfType<LoadoutContext>();
  // A fatal check, because the next line takes the first element and must not run on an empty
  // list.
  ASSERT_EQ(contexts.size(), 1u);
  LoadoutContext& context = *contexts[0];
  std::vector<std::string> exits;
  // Runs the machine for one round and keeps the lines that tell how Check was left. The 0.15 lies
  // between one and two of the 0.1 waits, and the final comparison holds only if each call records
  // a single exit.
  auto pass = [&] {
    // Drops the lines of the previous round, which would otherwise be collected again.
    h.ClearTrace();
    h.Wait(0.15);
    for (const std::string& line : h.Trace())
      if (line.rfind("exit Root/Check", 0) == 0) exits.push_back(line);
  };
  pass();  // a fresh context shows the hats
  context.SetSelectedTab(LoadoutType::Weapon);
  pass();
  context.SetSelectedTab(LoadoutType::Utility);
  pass();
  // Shoulder pads have no exit of their own; like the hats of a fresh context, they leave through
  // Cosmetics.
  context.SetSelectedTab(LoadoutType::ShoulderPads);
  pass();
  EXPECT_EQ(exits, (std::vector<std::string>{"exit Root/Check (Cosmetics)", "exit Root/Check (Weapon)",
                                             "exit Root/Check (Utility)", "exit Root/Check (Cosmetics)"}));
}

// The root has no screen here, so no LoadoutContext exists for the state to find.
TEST(LoadoutState, NeedsALoadoutContextAbove) {
  Kelvora::HSM::Testing::HSMHarness h({&ClientEngine::Module()});
  h.AddText("Root", R"({"entryPoints": ["Start"],
        "entryConnections": [{"point": "Start", "targets": [{"state": "Check", "entry": "Entry"}]}],
        "states": [{"name": "Check", "class": "ZibbleRaiders.HSM.Loadout.CheckLoadoutSelectedProperty"}]})");
  // The failure may come out of Start as an exception or end up in the harness log, and either one
  // counts. The exception's message must match exactly, while a log line only has to contain it.
  bool reported = false;
  try {
    h.Start("Root", "Start");
  } catch (const Zr::AssertionFailedException& e) {
    reported = e.Message() == "Unable to retrieve ILoadoutContext";
  }
  for (const std::string& line : h.Logs())
    reported = reported || line.find("Unable to retrieve ILoadoutContext") != std::string::npos;
  EXPECT_TRUE(reported);
}
