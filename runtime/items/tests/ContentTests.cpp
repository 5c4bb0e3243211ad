// The authored items content: the catalogue loads through the registered service into item
// entities with every component asset found, the presentation settings load, and the weapons,
// utilities and classes are the ones the simulation's spawn request accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <simkit/Assets.h>

#include "Engine/Assets.h"
#include "Engine/World.h"
#include "ItemsTestSupport.h"
#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/EngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "Zr/Log.h"
#include "Zr/Preferences.h"
#include "Zr/Services/FakeHttpTransport.h"

using namespace ItemsTest;
using namespace ZibbleRaiders::Items::ItemImplementers;
namespace ECS = Kelvora::Engine::ECS;
namespace Sim = ZibbleRaiders::Simulation;

namespace {

// Relative to the working directory, so the tests have to be started from a directory two levels
// below the one that holds content.
const std::filesystem::path kContent = "../../content";

// Binary mode keeps the bytes as they are, with no line-ending translation. A file that cannot be
// opened gives an empty string and no error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The client's composition of the items side over the real content, without a network.
struct ItemsApp {
  // The order matters: the content root is set before anything is loaded, all services are
  // registered before Build, and the catalogue is handed over last, through the finished provider.
  ItemsApp() {
    Modules();
    world.Assets().SetContentRoot(kContent);
    auto dispatcher = std::make_shared<Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>();
    // The factory captures the shared dispatcher created above, so it hands out that object and
    // does not make another.
    services.AddSingleton<Kelvora::Engine::MainThreadDispatcher::Abstractions::IMainThreadDispatcher,
                          Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher>(
        [dispatcher](auto&) { return dispatcher; });
    // The fake transport takes the place of real HTTP, so the address is only a placeholder.
    ClientEngine::Extension::AddEngineItems(services, "http://items.test/", world.Assets(),
                                            std::make_shared<Zr::Services::FakeHttpTransport>());
    services.AddSingleton<ECS::IEntityDB, ECS::EntityDB>();
    ClientEngine::Extension::AddPresentationSettings(services, world.Assets());
    provider = services.Build();
    // The asset path is relative to the content root and has no extension.
    const std::string catalogue = world.Assets().Load<Zr::Engine::TextAsset>("items/items")->Text();
    ClientEngine::Extension::UseEngineItems(*provider, catalogue, [] { return std::string("token"); });
  }
  // Members are destroyed in reverse order, so the world, whose assets the services were given,
  // has to stay declared first to outlive them.
  Zr::Engine::World world;
  Kelvora::DependencyInjection::ServiceCollection services;
  std::shared_ptr<Kelvora::DependencyInjection::Abstractions::IServiceProvider> provider;
};

// Every catalogue id, read from the content.
std::vector<std::string> CatalogueIds() {
  // An id is the item type and the name joined by a dot: "item.weapon" and "smg" give
  // "item.weapon.smg". The group is ignored, and duplicates are kept so that a test can detect
  // them.
  std::vector<std::string> ids;
  for (const auto& [group, entries] :
       ClientEngine::ItemBlueprintSerialization::Parse(ReadFile(kContent / "items/items.json")))
    for (const auto& entry : entries) ids.push_back(entry.ItemType + "." + entry.Name);
  return ids;
}

}  // namespace

TEST(ItemsContent, TheCatalogueLoadsIntoItemEntitiesWithEveryComponentFound) {
  ItemsApp app;
  auto db = app.provider->Resolve<ClientEngine::ItemEntityDb>();
  auto service = app.provider->Resolve<ClientEngine::IEngineItemService>();
  // Both lookups have to reach one object, or the cache would be separate from the database. The
  // cast is needed because a base part can have a different address from the whole object.
  ASSERT_EQ(app.provider->Resolve<ClientEngine::IItemCache>().get(),
            static_cast<ClientEngine::IItemCache*>(db.get()));
  const auto ids = CatalogueIds();
  EXPECT_EQ(db->EntityDB().Count<ClientEngine::ItemBlueprint>(), static_cast<int>(ids.size()));
  // The set drops repeats, so three ids with one used twice would compare 2 with 3 and fail.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size())
      << "every id is produced by exactly one entry";

  std::vector<std::string> problems;
  // Collects warnings and errors logged during the lookups below. The app is already built at this
  // point, so messages from its construction are not included.
  Zr::SetLogHandler([&](Zr::LogLevel level, std::string_view text) {
    if (level >= Zr::LogLevel::Warning) problems.emplace_back(text);
  });
  for (const std::string& id : ids) {
    // Called for the messages it may log; the result itself is not examined.
    auto blueprint = db->GetItemBlueprint(id);
    // The same id is read through two implementers. The reward view is needed only for the
    // currency check further down.
    auto loadout = service->GetItem<LoadoutImplementer>(id);
    auto reward = service->GetItem<RewardWheelImplementer>(id);
    // Every item shown on a card has a name.
    std::shared_ptr<IDisplayDataComponent> display;
    EXPECT_TRUE(loadout->TryGetComponent(display)) << id;
    // These five categories must also have supported classes and a rarity. Other ids, such as
    // currencies, need only the display data.
    const bool isLoadoutItem = id.starts_with("item.weapon.") || id.starts_with("item.utility.") ||
                               id.starts_with("item.headwear.") || id.starts_with("item.shoulderpads.") ||
                               id.starts_with("item.outfit.");
    std::shared_ptr<ISupportedClassesComponent> classes;
    std::shared_ptr<IItemRarityComponent> rarity;
    if (isLoadoutItem) {
      EXPECT_TRUE(loadout->TryGetComponent(classes)) << id;
      EXPECT_TRUE(loadout->TryGetComponent(rarity)) << id;
    }
    if (id.starts_with("item.currency.")) {
      std::shared_ptr<ICurrencyPreviewComponent> bands;
      // Stops the test on failure, because bands is dereferenced on the next line.
      ASSERT_TRUE(reward->TryGetComponent(bands)) << id;
      EXPECT_FALSE(bands->CurrencyPreviews().empty());
    }
    (void)blueprint;
  }
  // The handler refers to the local list, so it is removed before that list goes out of scope.
  Zr::SetLogHandler(nullptr);
  // The message is built only when the check fails, and then the list has a first element.
  EXPECT_TRUE(problems.empty()) << problems.front();

  auto rarity = app.provider->Resolve<ZibbleRaiders::Items::Settings::IRaritySettings>();
  // A missing rarity gives alpha 0, so a higher value shows that the entry was found.
  EXPECT_GT(rarity->GetBackgroundColor(ItemRarity::Legendary).a, 0.0f);
  auto teams = app.provider->Resolve<ZibbleRaiders::Items::Settings::ITeamColors>();
  // Two unknown teams would both be opaque white, so a difference shows that at least one of them
  // has an authored color.
  EXPECT_NE(teams->GetMainColor(1), teams->GetMainColor(2));
  auto icons = app.provider->Resolve<ZibbleRaiders::Items::Settings::IItemTypeSettings>();
  // The category "weapon" in this id has to lead to a non-empty weapons icon.
  EXPECT_FALSE(icons->GetItemTypeSprite(*service->GetItem<ItemImplementer>("item.weapon.smg")).empty());
  auto banners = app.provider->Resolve<ZibbleRaiders::Items::Settings::IDealConfig>();
  EXPECT_TRUE(banners->BannerText("deal.iap.starterdeal"));
}

TEST(ItemsContent, LoadoutItemsAreWhatTheSpawnRequestAccepts) {
  ItemsApp app;
  // A fresh in-memory store, so no choice saved by an earlier run can be in it. It is set before
  // any class loadout is read and removed at the end.
  Zr::SetPreferences(std::make_shared<Zr::InMemoryPreferences>());
  auto service = app.provider->Resolve<ClientEngine::IEngineItemService>();
  Simkit::AssetDB sim;
  for (const auto& file : std::filesystem::directory_iterator(kContent / "simulation"))
    if (file.path().extension() == ".json") Sim::LoadSimulationContent(ReadFile(file.path()), sim);
  // Called once after the loop, when every file is in. The directory order is unspecified, so no
  // file may count on another having been loaded before it.
  sim.NotifyLoaded();
  const Sim::ItemIdMapping* mapping = nullptr;
  // Tries ids 1000 to 1009 and stops at the first one that holds a mapping.
  for (std::uint64_t id = 1000; id < 1010 && !mapping; ++id) mapping = sim.Find<Sim::ItemIdMapping>(id);
  ASSERT_NE(mapping, nullptr);
  // Tells whether a list has an entry whose weapon config uses the given prototype. An entry whose
  // reference does not resolve is passed over. The decltype takes the prototype's type from the
  // class config, so it follows that field.
  auto mapped = [&](const Sim::ItemIdMappingList<Sim::WeaponConfig>& list,
                    decltype(Sim::ClassConfig::DefaultWeapon) prototype) {
    for (const auto& entry : list.Mappings)
      if (const auto* config = sim.Find(entry.AssetRef); config && config->WeaponPrototype == prototype)
        return true;
    return false;
  };

  const std::pair<const char*, Sim::Class> classItems[] = {
      {"item.characterclass.medic", Sim::Class::Medic},
      {"item.characterclass.assault", Sim::Class::Assault},
      {"item.characterclass.scout", Sim::Class::Scout},
      {"item.characterclass.engineer", Sim::Class::Engineer}};
  for (auto [classId, flag] : classItems) {
    // Follows the link from catalogue to simulation: the class item has a config component, which
    // holds a reference that the simulation's asset database has to resolve.
    const auto classConfigRef = service->GetItem<CharacterClassConfigImplementer>(classId)
                                    ->GetComponent<IClassConfigComponent>()
                                    ->ClassConfig();
    const Sim::ClassConfig* classConfig = sim.Find(classConfigRef);
    ASSERT_NE(classConfig, nullptr) << classId;
    EXPECT_EQ(classConfig->Class, flag) << classId;

    // The class's default weapon and utility are catalogue items it may use.
    const auto loadout = ZibbleRaiders::Items::ClassLoadout::Get(classId);
    // Both slots go through the same checks. Value() is dereferenced directly, so every class
    // needs a default weapon and a default utility.
    for (const auto* slot : {&loadout.Weapon, &loadout.Utility}) {
      auto item = service->GetItem<WeaponImplementer>(*slot->Value());
      const ClassFlags supported = item->GetComponent<ISupportedClassesComponent>()->SupportedClasses();
      // The mask keeps only this class's bit, so other classes may be supported too: flags 6 with
      // bit 4 give 4 and pass, while flags 3 give 0 and fail.
      EXPECT_EQ(supported & flag, flag) << *slot->Value() << " for " << classId;
    }
  }

  for (const std::string& id : CatalogueIds()) {
    if (!id.starts_with("item.weapon.") && !id.starts_with("item.utility.")) continue;
    auto item = service->GetItem<WeaponImplementer>(id);
    const Sim::WeaponConfig* config = sim.Find(item->GetComponent<IWeaponConfigComponent>()->WeaponConfig());
    ASSERT_NE(config, nullptr) << id;
    const ClassFlags supported = item->GetComponent<ISupportedClassesComponent>()->SupportedClasses();
    const bool utility = id.starts_with("item.utility.");
    for (auto [classId, flag] : classItems) {
      // An item is checked only against the classes it claims to support.
      if ((supported & flag) != flag) continue;
      const Sim::ClassConfig& classConfig =
          *sim.Find(service->GetItem<CharacterClassConfigImplementer>(classId)
                        ->GetComponent<IClassConfigComponent>()
                        ->ClassConfig());
      // Weapons and utilities share the config type, so the id prefix decides which default and
      // which mapping list apply.
      const auto classDefault = utility ? classConfig.DefaultUtility : classConfig.DefaultWeapon;
      // An item is accepted if its prototype is the class's own default or appears in the mapping.
      // The mapping is searched only when the default does not match.
      EXPECT_TRUE(config->WeaponPrototype == classDefault ||
                  mapped(utility ? mapping->Utilities : mapping->Weapons, config->WeaponPrototype))
          << id << " for " << classId;
    }
  }

  // Cosmetic ids travel in the spawn request, which holds at most 30 characters; the hidden
  // default hats are owned but never equipped.
  for (const std::string& id : CatalogueIds()) {
    const bool cosmetic = id.starts_with("item.headwear.") || id.starts_with("item.shoulderpads.") ||
                          id.starts_with("item.outfit.");
    // Ids containing "defaulthat" are left out of the length check.
    if (cosmetic && id.find("defaulthat") == std::string::npos) {
      // The prefix counts too: "item.shoulderpads." takes 18 characters and leaves 12 for the
      // name.
      EXPECT_LE(id.size(), 30u) << id;
    }
  }
  // Clears the global store so that it does not carry over into later tests.
  Zr::SetPreferences(nullptr);
}
