// The spawn command the class selection sends, from the shipped catalogue and simulation content
// over a scripted inventory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <Engine/Localization.h>
#include <Engine/World.h>
#include <Kelvora/DependencyInjection/EngineServiceProvider.h>
#include <ZibbleRaiders/App/CompositionRoot.h>
#include <ZibbleRaiders/Items/Client/Engine/ClassLoadout.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemComponents.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/UI/UIAudio.h>
#include <simkit/Assets.h>

#include "../../economy/tests/EconomyTestSupport.h"
#include "ZibbleRaiders/UI/HUD/ClassSelection.h"

namespace {

using EconomyTest::Owned;
using ZibbleRaiders::UI::ClassSelection::ClassSelection;
namespace Sim = ZibbleRaiders::Simulation;

// The simulation assets are global to the process, so they are unloaded on both sides of each
// test: before it, to drop what an earlier one loaded, and after it, to leave nothing behind.
struct SpawnCommand : ::testing::Test {
  EconomyTest::ItemsFixture f;
  void SetUp() override {
    ZibbleRaiders::Settings::SimulationAssets::UnloadGlobalAssets();
    // The loader is kept in global state and may outlive this fixture, so it captures nothing from
    // it.
    ZibbleRaiders::Settings::SimulationAssets::SetContentLoader([](Simkit::AssetDB& db) {
      // The directory is walked in no particular order, so the content files must not rely on
      // being loaded one after another. A missing directory throws and fails the test.
      for (const auto& file : std::filesystem::directory_iterator(EconomyTest::kContent / "simulation")) {
        if (file.path().extension() != ".json") continue;
        std::ifstream in(file.path());
        std::stringstream text;
        text << in.rdbuf();
        Sim::LoadSimulationContent(text.str(), db);
      }
    });
  }
  void TearDown() override { ZibbleRaiders::Settings::SimulationAssets::UnloadGlobalAssets(); }
  // Finds the expected prototype independently of the command: from the item to its weapon config
  // component, from there by id to the config in the simulation database, and on to the prototype.
  // Utilities take the same way, as they are looked up as weapons too.
  Simkit::AssetRef<Simkit::EntityPrototype> PrototypeOf(const std::string& weaponItemId) {
    std::shared_ptr<::IWeaponConfigComponent> config;
    auto item = f.Items().GetItem<ZibbleRaiders::Items::ItemImplementers::WeaponImplementer>(weaponItemId);
    EXPECT_TRUE(item && item->TryGetComponent(config)) << weaponItemId;
    const auto* weapon = ZibbleRaiders::Settings::SimulationAssets::Database().Find<Sim::WeaponConfig>(
        config->WeaponConfig().Id);
    // A config missing from the database gives an empty reference. The tests therefore also check
    // that the id in the command is not 0, or two empty references would pass as a match.
    return weapon != nullptr ? weapon->WeaponPrototype : Simkit::AssetRef<Simkit::EntityPrototype>{};
  }
};

TEST_F(SpawnCommand, CarriesTheClassLoadoutWithTheCosmeticPrefixesRemovedAndOnlyAnOwnedUtility) {
  f.inventory = {Owned("item.characterclass.medic"), Owned("item.weapon.smg")};
  f.Start();
  // BuildSpawnCommand is given only the class id and never this object, so the values set here
  // must reach it through what is stored for that id.
  const auto loadout = ZibbleRaiders::Items::ClassLoadout::Get("item.characterclass.medic");
  loadout.Outfit.SetValue(std::string("item.outfit.camo"));
  loadout.Hat.SetValue(std::string("cap"));  // no prefix: sent as it is
  // A slot without a value has to arrive in the command as an empty string.
  loadout.ShoulderPads.SetValue(std::nullopt);

  Sim::RequestSpawnCommand command =
      ClassSelection::BuildSpawnCommand(f.Items(), "item.characterclass.medic");
  EXPECT_NE(command.ClassConfig.Id, 0u);
  EXPECT_EQ(command.Weapon.Id, PrototypeOf("item.weapon.smg").Id);
  EXPECT_NE(command.Weapon.Id, 0u);
  EXPECT_EQ(command.Utility.Id, 0u) << "the big syringe is not owned";
  // The prefix item.outfit. is cut off, so item.outfit.camo is sent as camo.
  EXPECT_EQ(command.OutfitItemId, "camo");
  EXPECT_EQ(command.HatItemId, "cap");
  EXPECT_EQ(command.ShoulderPadsItemId, "");

  f.inventory.push_back(Owned("item.utility.bigsyringe"));
  // The scripted inventory is only a list; the refresh makes the item service take up the
  // addition. The loadout is not touched in between, so owning the syringe is all that turns the
  // utility from 0 into a prototype.
  f.Refresh();
  command = ClassSelection::BuildSpawnCommand(f.Items(), "item.characterclass.medic");
  EXPECT_EQ(command.Utility.Id, PrototypeOf("item.utility.bigsyringe").Id);
  EXPECT_NE(command.Utility.Id, 0u);
}

// The button shows the class's portrait and icon and the icons of the equipped weapon and utility;
// a slot whose item is not owned hides, and a class not owned is greyed and locked.
TEST_F(SpawnCommand, AClassButtonShowsThePortraitAndTheIconsOfItsEquippedItems) {
  ZibbleRaiders::App::Module();
  using ZibbleRaiders::UI::ClassSelection::ClassButton;
  using Zr::Engine::UI::Image;
  f.inventory = {Owned("item.characterclass.medic"), Owned("item.weapon.smg")};
  f.Start();
  Zr::Engine::World world;
  Kelvora::DependencyInjection::EngineServiceCollection services(&world);
  // The buttons get the fixture's own item service, so the inventory scripted above decides what
  // they treat as owned.
  auto items = f.service;
  services.AddSingleton<ZibbleRaiders::Items::Client::Engine::IEngineItemService>(
      [items](auto&) { return items; });
  services.AddSingleton<ZibbleRaiders::UI::IUIAudio>(
      [](auto&) { return std::make_shared<ZibbleRaiders::UI::SilentUIAudio>(); });
  // The factory refers to the world, which is declared before the provider and so is destroyed
  // after it.
  services.AddSingleton<Zr::Engine::Localization>(
      [&world](auto&) { return std::make_shared<Zr::Engine::Localization>(world.Log(), world.Assets()); });
  auto provider = services.BuildProvider();
  // The images and the class id are set and the services injected before UpdateUIFromLoadout,
  // which needs all of them. The returned pointer leads to a component in the world and is good
  // only as long as that lives.
  auto make = [&](const std::string& classItemId) {
    Zr::Engine::GameObject& root = world.CreateUIObject(classItemId);
    auto part = [&](const char* name) -> Image& {
      return world.CreateUIObject(name, &root.GetTransform()).AddComponent<Image>();
    };
    auto& button = root.AddComponent<ClassButton>();
    button.m_classItemId = classItemId;
    button.m_classIcon = &part("Icon");
    button.m_characterRenderImage = &part("Portrait");
    button.m_primaryWeaponRenderImage = &part("Weapon");
    button.m_utilityRenderImage = &part("Utility");
    EXPECT_TRUE(provider->TryInject(root));
    button.UpdateUIFromLoadout();
    return &button;
  };
  ClassButton* medic = make("item.characterclass.medic");
  EXPECT_EQ(medic->m_classIcon->Sprite(), "UI/Icons/Class/Medic");
  EXPECT_EQ(medic->m_characterRenderImage->Sprite(), "UI/Icons/Class/Medic");
  // White leaves the portrait untinted, which sets an owned class apart from the locked colour
  // checked below.
  EXPECT_EQ(medic->m_characterRenderImage->Color(), glm::vec4(1.0f));
  EXPECT_TRUE(medic->m_primaryWeaponRenderImage->GetGameObject().ActiveSelf());
  // The item is called smg but its icon is HealBlaster, so the path has to come from the item's
  // data and cannot be put together from its id.
  EXPECT_EQ(medic->m_primaryWeaponRenderImage->Sprite(), "UI/Icons/HealBlaster");
  EXPECT_FALSE(medic->m_utilityRenderImage->GetGameObject().ActiveSelf()) << "the big syringe is not owned";

  // The scout is not in the inventory. Its portrait is still set and only the tint changes, which
  // is compared with the button's own field so that the test does not fix a colour.
  ClassButton* scout = make("item.characterclass.scout");
  EXPECT_EQ(scout->m_characterRenderImage->Sprite(), "UI/Icons/Class/Scout");
  EXPECT_EQ(scout->m_characterRenderImage->Color(), scout->m_lockedClassIconColor);
  EXPECT_EQ(scout->m_classIcon->Color(), scout->m_lockedClassIconColor);
}

}  // namespace
