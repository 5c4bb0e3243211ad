// The loadout in the running client, on the shipped templates with the real catalogue and the
// local items service: reached from the main menu, its cards against the inventory, equipping,
// buying, the nothing-equipped card, the customisation popup and the next practice match.
#include <gtest/gtest.h>

#include "ShellFixture.h"

#include <Engine/Renderer.h>

#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/ItemIdUtility.h>
#include <ZibbleRaiders/Economy/Store/PurchasingContext.h>
#include <ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/HSM/Flow/CustomGame.h>
#include <ZibbleRaiders/Items/Client/Engine/ClassLoadout.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Rendering/RenderScenes.h>
#include <ZibbleRaiders/Settings/NewItemSettings.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/UI/HUD/ClassSelection.h>
#include <ZibbleRaiders/UI/Loadout/LoadoutScreens.h>
#include <ZibbleRaiders/UI/Loadout/LoadoutWindow.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>

using namespace ShellTesting;
using ZibbleRaiders::Extensions;
using ZibbleRaiders::Items::ClassLoadout;
using ZibbleRaiders::Items::Client::Engine::IEngineItemService;
using ZibbleRaiders::UI::ClassSelection::ClassButton;
using ZibbleRaiders::UI::ClassSelection::ClassSelection;
using ZibbleRaiders::UI::Loadout::CosmeticLoadout;
using ZibbleRaiders::UI::Loadout::CustomizeClassPopup;
using ZibbleRaiders::UI::Loadout::ItemCardState;
using ZibbleRaiders::UI::Loadout::ItemEquipButton;
using ZibbleRaiders::UI::Loadout::ItemLoadout;
using ZibbleRaiders::UI::Loadout::LoadoutCard;
using ZibbleRaiders::UI::Loadout::LoadoutMainMenu;
using ZibbleRaiders::UI::Loadout::LoadoutType;
using ZibbleRaiders::UI::Loadout::LoadoutWindow;

namespace {

// The medic owns three weapons and two utilities; the scout two weapons, the rifle still on sale.
// The tutorial counts as done elsewhere, so the wallet holds the starting tokens only.
Shell::Setup Owning() {
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {"item.weapon.healblaster", "item.weapon.scattergun", "item.utility.flamer",
                                "item.headwear.beanie",
                                ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId};
  };
  return setup;
}

Shell::Setup WithRoom(Shell::Setup setup, bool room) {
  setup.Room = room;
  return setup;
}

// A device that is signed in and has played its practice match, at the menu.
const Device& MenuDevice() {
  static const Device device = [] {
    Device d("loadout-played");
    Shell s(d, Owning());
    EXPECT_TRUE(s.Started(AppState::Gameplay));
    s.Resolve<ZibbleRaiders::Managers::IServerManager>()->LeaveGame(
        ZibbleRaiders::Managers::LeaveGameType::UserInitiated);
    EXPECT_TRUE(s.Started(AppState::Menu)) << ::testing::PrintToString(s.Errors);
    auto items = s.Resolve<IEngineItemService>();
    EXPECT_TRUE(s.RunUntil([&] { return ZibbleRaiders::App::Progress::IsPracticeMatchCompleted(*items); }));
    return d;
  }();
  return device;
}

template <class T>
T* Shown(Shell& s) {
  for (T* screen : s.World->FindObjectsOfType<T>())
    if (screen->GetGameObject().ActiveInHierarchy()) return screen;
  return nullptr;
}

ItemLoadout* ShownItemScreen(Shell& s, LoadoutType type) {
  for (ItemLoadout* screen : s.World->FindObjectsOfType<ItemLoadout>())
    if (screen->GetGameObject().ActiveInHierarchy() && screen->m_loadoutType == type) return screen;
  return nullptr;
}

// The shown cards in display order: "id state".
std::vector<std::string> ShownCards(const ZibbleRaiders::UI::Loadout::LoadoutBase& screen) {
  static const char* names[] = {"Owned",     "LoadoutUnlocking", "LoadoutLocked", "ZibbleRoad",
                                "Claimable", "InDevelopment",    "Equipped"};
  std::vector<std::string> shown;
  for (LoadoutCard* card : screen.CardsInUse())
    if (card->GetGameObject().ActiveSelf())
      shown.push_back(card->ItemId() + " " + names[static_cast<int>(card->State())]);
  return shown;
}

LoadoutCard* CardOf(const ZibbleRaiders::UI::Loadout::LoadoutBase& screen, const std::string& itemId) {
  for (LoadoutCard* card : screen.CardsInUse())
    if (card->ItemId() == itemId) return card;
  return nullptr;
}

bool Shows(Zr::Engine::Behaviour* b) { return b && b->GetGameObject().ActiveInHierarchy(); }

// At the loadout from the main menu, the class chosen by its tab and the window shown.
struct LoadoutRun {
  Device D;
  Shell S;
  std::shared_ptr<IEngineItemService> Items;
  LoadoutMainMenu* Tabs = nullptr;
  LoadoutWindow* Window = nullptr;

  explicit LoadoutRun(const std::string& name, bool room = false)
      : D(name), S((D.CopyFrom(MenuDevice()), D), WithRoom(Owning(), room)) {
    EXPECT_TRUE(S.Started(AppState::Menu));
    Items = S.Resolve<IEngineItemService>();
    EXPECT_TRUE(S.RunUntil([&] { return MainMenu(S) != nullptr; }));
    S.RunUntil([] { return false; }, 3);  // the menu's widgets start
    MainMenu(S)->OnExitState("Loadout");
    EXPECT_TRUE(S.RunUntil([&] { return (Window = Shown<LoadoutWindow>(S)) != nullptr; }));
    Tabs = Shown<LoadoutMainMenu>(S);
  }
  void SelectClass(const std::string& classId) {
    for (auto& ref : Tabs->m_classButtons)
      if (ref.Get()->m_classDefId == classId) ref.Get()->OnClassButtonClicked();
    EXPECT_TRUE(S.RunUntil([&] { return (Window = Shown<LoadoutWindow>(S)) != nullptr; }));
  }
  ItemLoadout* OpenItems(LoadoutType type) {
    Window->SelectTab(type == LoadoutType::Weapon ? "Weapon" : "Utility");
    ItemLoadout* screen = nullptr;
    EXPECT_TRUE(S.RunUntil([&] { return (screen = ShownItemScreen(S, type)) != nullptr; }));
    Window = Shown<LoadoutWindow>(S);
    return screen;
  }
  CosmeticLoadout* OpenCosmetics() {
    Window->SelectTab("Cosmetics");
    CosmeticLoadout* screen = nullptr;
    EXPECT_TRUE(S.RunUntil([&] { return (screen = Shown<CosmeticLoadout>(S)) != nullptr; }));
    return screen;
  }
};

}  // namespace

TEST(Loadout, TheWeaponScreenShowsOwnedCardsFirstByRarityThenTheDealsAndEquipsAtOnce) {
  LoadoutRun run("loadout-weapons");
  run.SelectClass("item.characterclass.scout");
  ItemLoadout* weapons = run.OpenItems(LoadoutType::Weapon);
  ASSERT_NE(weapons, nullptr);
  // Owned: the sniper (Common, the scout's default) and the scattergun (Epic); on sale: the rifle.
  EXPECT_EQ(ShownCards(*weapons),
            (std::vector<std::string>{"item.weapon.scattergun Owned", "item.weapon.boltactionsniper Equipped",
                                      "item.weapon.rifle LoadoutLocked"}));
  LoadoutCard* rifle = CardOf(*weapons, "item.weapon.rifle");
  EXPECT_TRUE(Shows(rifle->PurchaseButton()));
  EXPECT_FALSE(Shows(rifle->EquipButton()));
  LoadoutCard* scattergun = CardOf(*weapons, "item.weapon.scattergun");
  EXPECT_TRUE(Shows(scattergun->EquipButton()));
  // Class marks in class order: the rifle is for assault and scout, the scattergun medic and scout.
  using ZibbleRaiders::Simulation::Class;
  EXPECT_EQ(rifle->m_itemTypeIndicators.Get()->ShownClasses(),
            (std::vector<Class>{Class::Assault, Class::Scout}));
  EXPECT_EQ(scattergun->m_itemTypeIndicators.Get()->ShownClasses(),
            (std::vector<Class>{Class::Medic, Class::Scout}));
  EXPECT_EQ(rifle->m_nameText.Get()->GetText(), "Rifle");
  EXPECT_EQ(rifle->GetTransform()
                .Find("Buy/Price")
                ->GetGameObject()
                .GetComponent<Zr::Engine::UI::Text>()
                ->GetText(),
            "100");

  scattergun->EquipButton()->OnClick().Invoke();
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.scout").Weapon.Value(), "item.weapon.scattergun");
  EXPECT_EQ(ShownCards(*weapons),
            (std::vector<std::string>{"item.weapon.scattergun Equipped", "item.weapon.boltactionsniper Owned",
                                      "item.weapon.rifle LoadoutLocked"}));
  EXPECT_FALSE(Shows(scattergun->EquipButton()));
  EXPECT_TRUE(scattergun->m_equippedMarker.Get()->ActiveSelf());
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

TEST(Loadout, TheUtilityScreenEquipsTheFirstOwnedUtilityWhenTheSlotHoldsOneNotOwned) {
  LoadoutRun run("loadout-utilities");
  // The grenade is on sale, not owned: the screen equips the first owned utility instead.
  ClassLoadout::Get("item.characterclass.medic").Utility.SetValue("item.utility.grenade");
  run.SelectClass("item.characterclass.medic");
  ItemLoadout* utilities = run.OpenItems(LoadoutType::Utility);
  ASSERT_NE(utilities, nullptr);
  EXPECT_EQ(ShownCards(*utilities),
            (std::vector<std::string>{"item.utility.flamer Owned", "item.utility.bigsyringe Equipped",
                                      "item.utility.grenade LoadoutLocked"}));
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Utility.Value(), "item.utility.bigsyringe");
  // A utility for every class shows one all-classes mark.
  EXPECT_EQ(
      CardOf(*utilities, "item.utility.grenade")->m_itemTypeIndicators.Get()->ShownClasses(),
      (std::vector<ZibbleRaiders::Simulation::Class>{static_cast<ZibbleRaiders::Simulation::Class>(15)}));
  // The weapon screen never equips by itself.
  ClassLoadout::Get("item.characterclass.medic").Weapon.SetValue("item.weapon.rifle");
  ItemLoadout* weapons = run.OpenItems(LoadoutType::Weapon);
  ASSERT_NE(weapons, nullptr);
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Weapon.Value(), "item.weapon.rifle");
  for (const auto& card : ShownCards(*weapons)) EXPECT_EQ(card.find("Equipped"), std::string::npos) << card;
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

TEST(Loadout, TheCosmeticScreenSortsByRarityAndItsEmptyCardUnequipsTheSlot) {
  LoadoutRun run("loadout-cosmetics");
  run.SelectClass("item.characterclass.medic");
  CosmeticLoadout* cosmetics = run.OpenCosmetics();
  ASSERT_NE(cosmetics, nullptr);
  // Hats of the medic by rarity alone, owned or not: the crown (Legendary), cowboy hat (Epic),
  // the owned beanie (Uncommon), the cap (Common); the helmet is not for medics.
  EXPECT_EQ(
      ShownCards(*cosmetics),
      (std::vector<std::string>{"item.headwear.crown LoadoutLocked", "item.headwear.cowboyhat LoadoutLocked",
                                "item.headwear.beanie Owned", "item.headwear.cap LoadoutLocked"}));
  ASSERT_NE(cosmetics->Fake(), nullptr);
  EXPECT_TRUE(cosmetics->Fake()->IsEquipped());  // no hat stored for the medic
  EXPECT_EQ(cosmetics->Fake()->m_nameText.Get()->GetText(), "Medic");

  LoadoutCard* hat = CardOf(*cosmetics, "item.headwear.beanie");
  hat->EquipButton()->OnClick().Invoke();
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Hat.Value(), "item.headwear.beanie");
  EXPECT_EQ(hat->State(), ItemCardState::Equipped);
  EXPECT_FALSE(cosmetics->Fake()->IsEquipped());

  cosmetics->Fake()->EquipButton()->OnClick().Invoke();
  EXPECT_EQ(ClassLoadout::Get("item.characterclass.medic").Hat.Value(), "");
  EXPECT_EQ(hat->State(), ItemCardState::Owned);
  EXPECT_TRUE(cosmetics->Fake()->IsEquipped());

  // Shoulder pads: only the assault class has a look without them; the medic's card says "None".
  cosmetics->SetSelectedProperty(static_cast<int>(LoadoutType::ShoulderPads));
  EXPECT_EQ(cosmetics->Fake()->m_nameText.Get()->GetText(), "None");
  EXPECT_FALSE(cosmetics->Fake()->m_itemTypeIndicatorGroup.Get()->ActiveSelf());
  // The Cosmetics tab keeps the sub-tab chosen last, and the window marks the Cosmetics tab.
  run.Window->SetSelectedProperty("Cosmetics");
  EXPECT_EQ(cosmetics->LoadoutContext()->SelectedTab(), LoadoutType::ShoulderPads);

  // The preview team: stored, and only its colour button marked.
  run.Window->SetSelectedPreviewTeam(2);
  EXPECT_EQ(run.S.Resolve<ZibbleRaiders::ZrUtility>()->GetLoadoutTeamIndex(), 2);
  for (auto& ref : run.Window->m_loadoutColorButtons)
    EXPECT_EQ(ref.Get()->IsSelected(), ref.Get()->TeamId() == 2) << ref.Get()->TeamId();
  // ... and the window's character wears that team's colour, down to its hat.
  const glm::vec4 red = run.S.Resolve<ZibbleRaiders::Items::Settings::ITeamColors>()->GetMainColor(2);
  auto* character = run.Window->m_characterRenderImage.Get()
                        ->GetGameObject()
                        .GetWorld()
                        .FindObjectsOfType<ZibbleRaiders::UI::UIRenderScene_Character>()
                        .front();
  ASSERT_NE(character->Model(), nullptr);
  for (auto* renderer : character->Model()->GetComponentsInChildren<Zr::Engine::Renderer>())
    EXPECT_EQ(renderer->GetMaterial()->GetColor("_TeamColor"), red) << renderer->GetGameObject().Name();
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

TEST(Loadout, OnlyTheCardBeingUnlockedOnTheRoadIsBoughtWithTheSubstitutePrice) {
  LoadoutRun run("loadout-buy");
  auto zr = run.S.Resolve<ZibbleRaiders::ZrUtility>();
  // The first road block offers the rifle and the wrench; the player chose the wrench.
  zr->SetSelectedZibbleRoadChoice("deal.zibbleroad.weapon.wrench", 0);
  auto buy = [&](const std::string& classId, const std::string& itemId, ItemCardState state, bool afford) {
    SCOPED_TRACE(itemId);
    run.SelectClass(classId);
    ItemLoadout* weapons = run.OpenItems(LoadoutType::Weapon);
    ASSERT_NE(weapons, nullptr);
    LoadoutCard* card = CardOf(*weapons, itemId);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->State(), state);
    std::shared_ptr<ZibbleRaiders::HSM::Store::IPurchasingContext> purchasing;
    ASSERT_TRUE(weapons->StateBinding()->ContextProvider()->TryGetContext(purchasing));
    ASSERT_TRUE(Shows(card->PurchaseButton()));
    card->PurchaseButton()->OnClick().Invoke();
    ASSERT_NE(purchasing->CurrentDeal(), nullptr);
    EXPECT_EQ(purchasing->CurrentDeal()->Deal->Id(), card->Deal()->Id());
    EXPECT_EQ(purchasing->CurrentDeal()->UseSubstitutePrice, state == ItemCardState::LoadoutUnlocking);
    if (!afford) {
      // The service refuses what the tokens do not cover; the popup says so.
      EXPECT_TRUE(run.S.RunUntil([&] { return !run.S.Popups.empty(); }));
      return;
    }
    // The graph buys it and shows what it granted; claiming returns to the loadout.
    ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
    ASSERT_TRUE(run.S.RunUntil([&] {
      return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(run.S)) != nullptr;
    })) << ::testing::PrintToString(run.S.Popups);
    reward->OnExitState("Claim");
    ASSERT_TRUE(run.S.RunUntil([&] { return (run.Window = Shown<LoadoutWindow>(run.S)) != nullptr; }));
    run.Tabs = Shown<LoadoutMainMenu>(run.S);
    EXPECT_EQ(Extensions::GetItemQuantityOrZero(*run.Items, itemId), 1);
  };
  // The wrench takes the starting tokens; the rifle is then asked for but not affordable.
  buy("item.characterclass.engineer", "item.weapon.wrench", ItemCardState::LoadoutUnlocking, true);
  buy("item.characterclass.scout", "item.weapon.rifle", ItemCardState::LoadoutLocked, false);
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
  // The stored settings outlive this shell in the test process: the next device starts unmarked.
  auto settings = run.S.Resolve<ZibbleRaiders::Settings::INewItemSettings>();
  for (const auto& id : settings->GetNewItems()) settings->RemoveNewItem(id);
}

namespace {

std::vector<std::string> ShownButtons(const std::vector<Zr::Engine::Ref<ItemEquipButton>>& buttons) {
  std::vector<std::string> shown;
  for (const auto& ref : buttons)
    if (auto* button = ref.Get(); button && button->GetGameObject().ActiveSelf())
      shown.push_back(button->Item()->ItemId() + (button->IsSelected() ? " selected" : ""));
  return shown;
}

CustomizeClassPopup* OpenPopup(LoadoutRun& run) {
  run.Tabs->OnExitState("Customize");
  CustomizeClassPopup* popup = nullptr;
  EXPECT_TRUE(run.S.RunUntil([&] { return (popup = Shown<CustomizeClassPopup>(run.S)) != nullptr; }));
  return popup;
}

void ClosePopup(LoadoutRun& run, CustomizeClassPopup& popup) {
  popup.OnExitState("Close");
  EXPECT_TRUE(run.S.RunUntil([&] { return (run.Window = Shown<LoadoutWindow>(run.S)) != nullptr; }));
  run.Tabs = Shown<LoadoutMainMenu>(run.S);
}

// From the loadout back to the menu, then into a custom room of the local room server, which
// forces no class: its class selection once shown.
ClassSelection* ClassSelectionOfACustomRoom(LoadoutRun& run) {
  run.Tabs->OnExitState("Close");
  EXPECT_TRUE(run.S.RunUntil([&] { return MainMenu(run.S) != nullptr; }));
  MainMenu(run.S)->OnExitState("CustomGame");
  ZibbleRaiders::UI::CustomGamePopup* popup = nullptr;
  if (!run.S.RunUntil([&] { return (popup = Shown<ZibbleRaiders::UI::CustomGamePopup>(run.S)) != nullptr; }))
    return nullptr;
  popup->OnCreateClicked();
  EXPECT_TRUE(run.S.Started(AppState::Gameplay));
  ClassSelection* selection = nullptr;
  run.S.RunUntil([&] { return (selection = Shown<ClassSelection>(run.S)) != nullptr; });
  return selection;
}

void ExpectSpawnedHolding(LoadoutRun& run, const std::string& weaponItemId) {
  auto gameplay = run.S.Resolve<ZibbleRaiders::Managers::IGameplayManager>();
  Simkit::EntityRef weapon;
  ASSERT_TRUE(run.S.RunUntil([&] {
    Simkit::Frame* frame = gameplay->Verified();
    return frame && !gameplay->LocalCharacterEntity().IsNone() &&
           ZibbleRaiders::Simulation::TryGetWeaponEntity(*frame, gameplay->LocalCharacterEntity(), weapon);
  }));
  ZibbleRaiders::Simulation::Weapon held{};
  ASSERT_TRUE(gameplay->Verified()->TryGet(weapon, held));
  std::shared_ptr<IWeaponConfigComponent> config;
  ASSERT_TRUE(run.Items->GetItem<ZibbleRaiders::Items::ItemImplementers::WeaponImplementer>(weaponItemId)
                  ->TryGetComponent(config));
  EXPECT_EQ(held.WeaponConfig.Id, config->WeaponConfig().Id);
}

}  // namespace

TEST(Loadout, TheCustomisationPopupShowsOneButtonPerOwnedWeaponAndUtilityOfTheClass) {
  LoadoutRun run("loadout-popup");
  // Another class's weapon is not this class's: it does not show as selected here.
  ClassLoadout::Get("item.characterclass.scout").Weapon.SetValue("item.weapon.scattergun");
  ClassLoadout::Get("item.characterclass.medic").Utility.SetValue("item.utility.bigsyringe");
  run.SelectClass("item.characterclass.medic");
  CustomizeClassPopup* popup = OpenPopup(run);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->m_classText.Get()->GetText(), "Medic");
  EXPECT_EQ(ShownButtons(popup->WeaponButtons()),
            (std::vector<std::string>{"item.weapon.smg selected", "item.weapon.healblaster",
                                      "item.weapon.scattergun"}));
  EXPECT_EQ(ShownButtons(popup->UtilityButtons()),
            (std::vector<std::string>{"item.utility.bigsyringe selected", "item.utility.flamer"}));

  // A utility tap writes the utility slot only.
  popup->UtilityButtons()[1].Get()->m_button.Get()->OnClick().Invoke();
  const auto medic = ClassLoadout::Get("item.characterclass.medic");
  EXPECT_EQ(medic.Utility.Value(), "item.utility.flamer");
  EXPECT_EQ(medic.Weapon.Value(), "item.weapon.smg");
  EXPECT_EQ(ShownButtons(popup->UtilityButtons()),
            (std::vector<std::string>{"item.utility.bigsyringe", "item.utility.flamer selected"}));

  // A pooled button whose item is not owned stays hidden, without its earlier item.
  popup->PopulateEquipButtons(
      {run.Items->GetItem<ZibbleRaiders::Items::ItemImplementers::CustomizeMenuItemImplementer>(
           "item.weapon.smg"),
       run.Items->GetItem<ZibbleRaiders::Items::ItemImplementers::CustomizeMenuItemImplementer>(
           "item.weapon.rifle")},
      true);
  EXPECT_FALSE(popup->WeaponButtons()[1].Get()->GetGameObject().ActiveSelf());
  EXPECT_EQ(popup->WeaponButtons()[1].Get()->Item(), nullptr);

  // The engineer owns one weapon and one utility: the other pooled buttons hide.
  ClosePopup(run, *popup);
  run.SelectClass("item.characterclass.engineer");
  popup = OpenPopup(run);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->WeaponButtons().size(), 3u);
  EXPECT_EQ(ShownButtons(popup->WeaponButtons()),
            (std::vector<std::string>{"item.weapon.grenadelauncher selected"}));
  EXPECT_EQ(ShownButtons(popup->UtilityButtons()),
            (std::vector<std::string>{"item.utility.repairwrench selected"}));
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}

// The practice match spawns the class and weapon its configuration forces, so the loadout shows
// in the next match that picks a class: a custom room against the local room server.
TEST(Loadout, AWeaponEquippedInTheLoadoutIsHeldInTheNextMatch) {
  LoadoutRun run("loadout-match", true);
  run.SelectClass("item.characterclass.medic");
  ItemLoadout* weapons = run.OpenItems(LoadoutType::Weapon);
  ASSERT_NE(weapons, nullptr);
  LoadoutCard* scattergun = CardOf(*weapons, "item.weapon.scattergun");
  ASSERT_NE(scattergun, nullptr);
  scattergun->EquipButton()->OnClick().Invoke();
  // The window's character holds it.
  ASSERT_TRUE(run.S.RunUntil([&] {
    for (auto* character : run.S.World->FindObjectsOfType<ZibbleRaiders::UI::UIRenderScene_Character>())
      if (auto* held = character->Weapon();
          held && held->ActiveInHierarchy() && held->Name().find("Scattergun") != std::string::npos)
        return true;
    return false;
  }));
  run.Tabs->OnExitState("Close");
  ASSERT_TRUE(run.S.RunUntil([&] { return MainMenu(run.S) != nullptr; }));

  MainMenu(run.S)->OnExitState("CustomGame");
  ZibbleRaiders::UI::CustomGamePopup* popup = nullptr;
  ASSERT_TRUE(
      run.S.RunUntil([&] { return (popup = Shown<ZibbleRaiders::UI::CustomGamePopup>(run.S)) != nullptr; }));
  popup->OnCreateClicked();
  ASSERT_TRUE(run.S.Started(AppState::Gameplay));
  ZibbleRaiders::UI::ClassSelection::ClassSelection* selection = nullptr;
  ASSERT_TRUE(run.S.RunUntil([&] {
    return (selection = Shown<ZibbleRaiders::UI::ClassSelection::ClassSelection>(run.S)) != nullptr;
  }));
  for (auto& ref : selection->m_classButtons)
    if (ref.Get()->m_classItemId == "item.characterclass.medic") selection->SetSelectedClass(*ref.Get());
  selection->RequestSpawn();
  ExpectSpawnedHolding(run, "item.weapon.scattergun");
}

// In a match, a class card names its class and items in the player's language, and its customise
// button opens the customisation popup for that class; back at the cards the change shows, and the
// spawn takes it.
TEST(Loadout, AClassCardInAMatchIsLocalisedAndItsCustomiseButtonChangesTheClassLoadout) {
  LoadoutRun run("loadout-match-customise", true);
  ClassLoadout::Get("item.characterclass.medic").Utility.SetValue("item.utility.bigsyringe");
  ClassSelection* selection = ClassSelectionOfACustomRoom(run);
  ASSERT_NE(selection, nullptr);
  run.S.RunUntil([] { return false; }, 2);  // the cards start
  auto card = [&](const std::string& classItemId) -> ClassButton* {
    for (auto& ref : selection->m_classButtons)
      if (ref.Get()->m_classItemId == classItemId) return ref.Get();
    return nullptr;
  };
  auto texts = [&](const std::string& classItemId) {
    ClassButton* button = card(classItemId);
    return button->m_classNameText.Get()->GetText() + " | " + button->m_primaryWeaponText.Get()->GetText() +
           " | " + button->m_utilityText.Get()->GetText();
  };
  EXPECT_EQ(texts("item.characterclass.medic"), "Medic | SMG | Big syringe");
  EXPECT_EQ(texts("item.characterclass.engineer"), "Engineer | Grenade launcher | Repair wrench");
  EXPECT_TRUE(card("item.characterclass.medic")->m_customizeButton.Get()->ActiveSelf());

  card("item.characterclass.medic")
      ->m_customizeButton.Get()
      ->GetComponent<ZibbleRaiders::UI::UIStyleButton>()
      ->OnClick()
      .Invoke();
  CustomizeClassPopup* popup = nullptr;
  ItemEquipButton* scattergun = nullptr;
  ASSERT_TRUE(run.S.RunUntil([&] {
    if ((popup = Shown<CustomizeClassPopup>(run.S)) == nullptr) return false;
    for (auto& ref : popup->WeaponButtons())
      if (Shows(ref.Get()) && ref.Get()->Item() && ref.Get()->Item()->ItemId() == "item.weapon.scattergun")
        scattergun = ref.Get();
    return scattergun != nullptr;
  }));
  EXPECT_EQ(popup->m_classText.Get()->GetText(), "Medic");
  scattergun->m_button.Get()->OnClick().Invoke();
  ASSERT_EQ(ClassLoadout::Get("item.characterclass.medic").Weapon.Value(), "item.weapon.scattergun");
  popup->OnExitState("Close");

  ASSERT_TRUE(run.S.RunUntil([&] { return Shown<ClassSelection>(run.S) == selection; }));
  run.S.RunUntil([] { return false; }, 2);
  EXPECT_EQ(texts("item.characterclass.medic"), "Medic | Scattergun | Big syringe");
  EXPECT_TRUE(card("item.characterclass.medic")->Selected());
  selection->RequestSpawn();
  ExpectSpawnedHolding(run, "item.weapon.scattergun");
}

TEST(Loadout, ABoughtWeaponIsMarkedNewUntilItsCardIsTapped) {
  LoadoutRun run("loadout-new");
  auto settings = run.S.Resolve<ZibbleRaiders::Settings::INewItemSettings>();
  EXPECT_TRUE(settings->GetNewItems().empty());  // what the first menu saw is known, not new
  run.S.Resolve<ZibbleRaiders::ZrUtility>()->SetSelectedZibbleRoadChoice("deal.zibbleroad.weapon.wrench", 0);
  run.SelectClass("item.characterclass.engineer");
  ItemLoadout* weapons = run.OpenItems(LoadoutType::Weapon);
  ASSERT_NE(weapons, nullptr);
  CardOf(*weapons, "item.weapon.wrench")->PurchaseButton()->OnClick().Invoke();
  ZibbleRaiders::HSM::Rewards::RewardScreen* reward = nullptr;
  ASSERT_TRUE(run.S.RunUntil(
      [&] { return (reward = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(run.S)) != nullptr; }));
  EXPECT_EQ(settings->GetNewItems(), (std::set<std::string>{"item.weapon.wrench"}));
  reward->OnExitState("Claim");

  // The class tab, the Weapon tab and the card show the mark.
  ASSERT_TRUE(
      run.S.RunUntil([&] { return (weapons = ShownItemScreen(run.S, LoadoutType::Weapon)) != nullptr; }));
  run.Window = Shown<LoadoutWindow>(run.S);
  run.Tabs = Shown<LoadoutMainMenu>(run.S);
  LoadoutCard* wrench = CardOf(*weapons, "item.weapon.wrench");
  ASSERT_NE(wrench, nullptr);
  EXPECT_TRUE(wrench->Data().IsNew);
  EXPECT_TRUE(wrench->m_newMarker.Get()->ActiveSelf());
  EXPECT_TRUE(run.Window->m_newIcons[0].Get()->ActiveSelf());
  EXPECT_FALSE(run.Window->m_newIcons[1].Get()->ActiveSelf());
  for (auto& ref : run.Tabs->m_classButtons)
    EXPECT_EQ(ref.Get()->m_newIcon.Get()->ActiveSelf(),
              ref.Get()->m_classDefId == "item.characterclass.engineer")
        << ref.Get()->m_classDefId;
  auto badge = [&] {
    auto badges = run.S.World->FindObjectsOfType<ZibbleRaiders::UI::Loadout::NewItemBadge>(true);
    return badges.empty() ? false : badges.front()->m_indicator.Get()->ActiveSelf();
  };
  EXPECT_TRUE(badge());

  // Looking at it clears every mark.
  wrench->Button()->OnClick().Invoke();
  EXPECT_FALSE(wrench->m_newMarker.Get()->ActiveSelf());
  EXPECT_TRUE(settings->GetNewItems().empty());
  EXPECT_FALSE(run.Window->m_newIcons[0].Get()->ActiveSelf());
  for (auto& ref : run.Tabs->m_classButtons) EXPECT_FALSE(ref.Get()->m_newIcon.Get()->ActiveSelf());
  EXPECT_FALSE(badge());
  EXPECT_TRUE(run.S.Errors.empty()) << run.S.Errors.front();
}
