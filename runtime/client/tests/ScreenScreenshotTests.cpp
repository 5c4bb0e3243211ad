// The economy's screens of the running client drawn with the GL backend into an offscreen
// screen and compared with their reference pictures: the match rewards after the practice
// match, the store, and the placeholder advertisement.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"

#include <Engine/UI/EventSystem.h>
#include <Engine/UI/Graphic.h>
#include "ShellFixture.h"

#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/ItemIdUtility.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>

#include <ZibbleRaiders/Economy/Ads/LocalAdMediationService.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/UI/Loadout/LoadoutScreens.h>
#include <ZibbleRaiders/UI/Loadout/LoadoutWindow.h>
#include <ZibbleRaiders/UI/Loadout/RenderSceneControls.h>
#include <ZibbleRaiders/UI/Rewards/DailyLoginBonus.h>
#include <ZibbleRaiders/UI/Rewards/MatchRewards.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Rewards/RewardWheelStates.h>
#include <ZibbleRaiders/UI/Rewards/ZibbleDrops.h>
#include <ZibbleRaiders/UI/Store/OfferPopups.h>
#include <ZibbleRaiders/UI/Store/StoreScreen.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadStates.h>
#include <ZibbleRaiders/UI/ZibbleRoad/ZibbleRoadButton.h>

using namespace ShellTesting;
namespace Managers = ZibbleRaiders::Managers;
using RenderTests::GlTest;

namespace {

template <class T>
T* Shown(Shell& s) {
  for (T* screen : s.World->FindObjectsOfType<T>())
    if (screen->GetGameObject().ActiveInHierarchy()) return screen;
  return nullptr;
}

class ScreenShots : public GlTest {
 protected:
  // Draws the shell's next frames into a 1280 x 720 screen.
  Zr::Engine::Platform::Image Draw(Shell& s, int frames = 3) {
    auto screen = std::make_shared<Zr::Engine::RenderTexture>(1280, 720, 24, 1);
    Renderer().SetScreenTarget(screen);
    s.World->SetScreenSize(1280, 720);
    for (int i = 0; i < frames; ++i) s.Frame();
    Zr::Engine::Platform::Image image;
    image.Rgba = Renderer().ReadPixels(nullptr, image.Width, image.Height);
    return image;
  }
};

namespace {

// A new account whose tutorial counts as done elsewhere: it goes straight to the practice match,
// with the starting tokens only, as the pictures were taken.
Shell::Setup TutorialDoneElsewhere() {
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId};
  };
  return setup;
}

}  // namespace

TEST_F(ScreenShots, MatchRewardsAfterThePracticeMatchAndTheStore) {
  World.reset();
  Device device("screens");
  Shell s(device);
  ASSERT_TRUE(s.SkipTheTutorial());
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (rewards = Shown<ZibbleRaiders::UI::MatchRewards::MatchRewards>(s)); }));
  ASSERT_TRUE(s.RunUntil([&] { return rewards->PresentationDone(); }, 600));
  ExpectMatchesReference("match_rewards_practice", Draw(s));

  rewards->OnExitState("Continue");
  ASSERT_TRUE(s.OpenTheDropBox());
  // The first medals (the practice box's) lead to the road: the block unlocking now on its own
  // card, one card for each block after it.
  // First its tutorial, then the choice of the first unlock.
  Kelvora::HSM::StateHandlers::EngineStateBinding* tutorial = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (auto* b : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
      if (b->GetGameObject().Name() == "ZibbleRoadTutorial" && b->GetGameObject().ActiveInHierarchy())
        tutorial = b;
    return tutorial != nullptr;
  }));
  ExpectMatchesReference("zibble_road_tutorial", Draw(s, 3));
  tutorial->GetGameObject()
      .GetComponent<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial>()
      ->SetTutorialSeen();
  tutorial->OnExitState("Continue");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch* choice = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (choice = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadSwitch>(s)); }));
  choice->OnCardClicked(0);
  ExpectMatchesReference("zibble_road_switch", Draw(s, 3));
  choice->OnExitState("Confirm");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  // Unlocking now: the chosen rifle, the medals so far towards its price, its token price.
  auto* current = road->m_currentCard.Get();
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->GetGameObject().ActiveInHierarchy());
  EXPECT_EQ(current->m_titleText.Get()->GetText(), "Rifle");
  EXPECT_EQ(current->m_medalBar.Get()->GetComponent<ZibbleRaiders::UI::Store::MayhemMedalBar>()->MaxAmount(),
            1000);
  EXPECT_FALSE(current->m_medalPrice.Get()->ActiveSelf());
  ASSERT_GE(road->Cards().size(), 3u);
  EXPECT_EQ(road->Cards().at(0).Get(), nullptr);
  EXPECT_TRUE(road->Cards().at(1).Get()->m_nextUnlockMarker.Get()->ActiveSelf());
  EXPECT_FALSE(road->Cards().at(2).Get()->m_nextUnlockMarker.Get()->ActiveSelf());
  ExpectMatchesReference("zibble_road", Draw(s, 5));

  // Buying the chosen unlock with tokens asks first.
  Zr::Engine::UI::PointerEventData click;
  current->m_purchaseButton.Get()->OnPointerClick(click);
  ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup* confirm = nullptr;
  ASSERT_TRUE(s.RunUntil(
      [&] { return (confirm = Shown<ZibbleRaiders::UI::Store::ItemPurchaseConfirmationPopup>(s)); }));
  ExpectMatchesReference("zibble_road_confirm", Draw(s, 3));
  confirm->OnExitState("No");
  ASSERT_TRUE(
      s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)) != nullptr; }));

  // A later block enlarged, to browse its choices.
  road->Cards().at(2).Get()->m_button.Get()->OnPointerClick(click);
  ASSERT_TRUE(s.RunUntil(
      [&] { return Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadLargeCardPopup>(s) != nullptr; }));
  ExpectMatchesReference("zibble_road_large_card", Draw(s, 3));
  ASSERT_TRUE(s.RunUntil([&] {
    auto* popup = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadLargeCardPopup>(s);
    if (popup) popup->OnExitState("Close");
    return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)) != nullptr;
  }));
  road->OnExitState("Back");
  Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (menu = MainMenu(s)) != nullptr; }));
  // The menu: its road button shows the first unlock with the medals towards it.
  auto* roadButton =
      menu->GetGameObject().GetComponentInChildren<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton>();
  ASSERT_NE(roadButton, nullptr);
  EXPECT_NE(roadButton->m_itemView.Get()->Item(), nullptr);
  ExpectMatchesReference("main_menu", Draw(s, 5));
  menu->OnExitState("Store");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  ExpectMatchesReference("store", Draw(s, 5));

  // The paid wheel's popup: the count of spins, their price and the chances.
  auto* paid = Shown<ZibbleRaiders::UI::Store::WheelDeal>(s);
  ASSERT_NE(paid, nullptr);
  paid->OnClick();
  ZibbleRaiders::HSM::Rewards::WheelPopup* popup = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (popup = Shown<ZibbleRaiders::HSM::Rewards::WheelPopup>(s)) != nullptr; }));
  popup->m_slider.Get()->SetValue(3);
  ExpectMatchesReference("wheel_popup", Draw(s, 3));
  popup->OnExitState("Close");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  // The free spin: the wheel turns, slows down onto the prize, and the prize is revealed.
  auto* wheel = Shown<ZibbleRaiders::UI::Store::FreeWheelDeal>(s);
  ASSERT_NE(wheel, nullptr);
  wheel->OnClickFree();
  Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)->OnExitState("Spin");
  // Mid-spin, the pointer knocked aside by a passing border, its notes sounding.
  ZibbleRaiders::HSM::Rewards::RewardWheelSpinner* spinner = nullptr;
  ZibbleRaiders::HSM::Rewards::RewardWheelIndicator* pointer = nullptr;
  // Taken when the next frame still finds the pointer aside: the border moves by less than what
  // is left of the stretch before it.
  float previous = -1.f;
  ASSERT_TRUE(s.RunUntil([&] {
    spinner = Shown<ZibbleRaiders::HSM::Rewards::RewardWheelSpinner>(s);
    pointer = Shown<ZibbleRaiders::HSM::Rewards::RewardWheelIndicator>(s);
    if (!spinner || !pointer || spinner->SpinProgress01() < 0.25f) return false;
    const float now = pointer->Normalized();
    const float moved = previous < 0.f ? 1.f : std::fmod(previous - now + 1.f, 1.f);
    previous = now;
    return pointer->Angle() > 8.f && now > 1.5f * moved;
  }));
  EXPECT_GT(pointer->MelodyIndex(), 0);
  // Every fourth slot shows the wheel's one valuable prize, the crown (but for the slot of the
  // prize when that is one of them); the slots wear their items' rarity colours.
  std::size_t crowns = 0;
  for (std::size_t i = 0; i < spinner->Slots().size(); i += 4)
    if (const auto& item = spinner->Slots()[i].Get()->Item(); item && item->ItemId() == "item.headwear.crown")
      ++crowns;
  EXPECT_GE(crowns, spinner->Slots().size() / 4 - 1);
  // Each slot wears its rarity's icon.
  auto rarities = s.Resolve<ZibbleRaiders::Items::Settings::IRaritySettings>();
  for (const auto& ref : spinner->Slots()) {
    auto* slot = ref.Get();
    EXPECT_TRUE(slot->m_icon.Get()->GetGameObject().ActiveSelf());
    EXPECT_EQ(slot->m_icon.Get()->Sprite(), rarities->GetIcon(slot->Rarity()));
  }
  auto picture = Draw(s, 1);
  EXPECT_TRUE(spinner->IsSpinning());
  EXPECT_GT(pointer->Angle(), 5.f);
  ExpectMatchesReference("reward_wheel_spinning", picture);
  // At rest: the prize slot under the pointer plays its win, grown beside its idle neighbours.
  auto animatorOf = [](ZibbleRaiders::HSM::Rewards::RewardWheelElement* slot) {
    return slot->m_rewardAnimator.Get()->GetCurrentAnimatorStateInfo(0);
  };
  ZibbleRaiders::HSM::Rewards::RewardWheelElement* won = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (const auto& ref : spinner->Slots())
      if (animatorOf(ref.Get()).IsName("Won")) won = ref.Get();
    return won != nullptr;
  }));
  ASSERT_TRUE(spinner->IsSpinning()) << "the win plays during the end wait";
  for (const auto& ref : spinner->Slots())
    if (ref.Get() != won) {
      EXPECT_TRUE(animatorOf(ref.Get()).IsName("Idle"));
    }
  EXPECT_GT(won->GetTransform().LocalScale().x, 1.2f);
  ExpectMatchesReference("reward_wheel_won", Draw(s, 1));
  ZibbleRaiders::HSM::Rewards::RewardScreen* prize = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (prize = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)); }, 6000));
  // The prize shows as its item preview; the wheel's prize is random, so the picture is of a
  // cosmetic shown on the same screen, a static rendering of its model.
  ASSERT_NE(prize->m_itemUiView.Get(), nullptr);
  EXPECT_FALSE(prize->m_itemUiView.Get()->m_unknownItemElement.Get()->ActiveSelf());
  auto crown =
      s.Resolve<ZibbleRaiders::Items::Client::Engine::IEngineItemService>()
          ->GetItem<ZibbleRaiders::Items::ItemImplementers::RewardWheelImplementer>("item.headwear.crown");
  ASSERT_NE(crown, nullptr);
  prize->Init({crown, 1, std::nullopt});
  ASSERT_NE(prize->m_itemUiView.Get()->m_renderSceneImage.Get()->Texture(), nullptr);
  ExpectMatchesReference("reward_screen_crown", Draw(s, 3));
  prize->OnExitState("Claim");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  // The daily login bonus from the menu: the welcome event's seven days, in day order; without
  // today's ticket none can be claimed yet.
  Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)->OnExitState("Close");
  menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (menu = MainMenu(s)) != nullptr; }));
  menu->OnExitState("DailyBonus");
  ZibbleRaiders::UI::DailyLoginBonus::DailyLoginBonus* daily = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (daily = Shown<ZibbleRaiders::UI::DailyLoginBonus::DailyLoginBonus>(s)); }));
  ASSERT_EQ(daily->Days().size(), 7u);
  for (std::size_t i = 0; i < daily->Days().size(); ++i) {
    auto* day = daily->Days()[i].Get();
    EXPECT_EQ(day->m_dayText.Get()->GetText(), "Day " + std::to_string(i + 1));
    EXPECT_TRUE(day->State().Lock) << "day " << i + 1;
  }
  ExpectMatchesReference("daily_login_bonus", Draw(s, 5));

  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST_F(ScreenShots, TheRoadsEndCardOnceEveryBlockIsUnlocked) {
  World.reset();
  Device device("screens-road-done");
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId, "item.weapon.rifle",
                                "item.utility.grenade", "item.weapon.healblaster", "item.utility.turret"};
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (rewards = Shown<ZibbleRaiders::UI::MatchRewards::MatchRewards>(s)); }));
  rewards->OnExitState("Continue");
  ASSERT_TRUE(s.OpenTheDropBox());
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton* button = nullptr;
  ASSERT_TRUE(s.RunUntil(
      [&] { return (button = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadButton>(s)) != nullptr; }));
  ASSERT_TRUE(button->m_hourglass.Get()->ActiveSelf());
  ExpectMatchesReference("main_menu_road_done", Draw(s, 3));
  s.Resolve<ZibbleRaiders::ZrUtility>()->SetHasSeenZibbleRoadTutorial(true);
  Zr::Engine::UI::PointerEventData click;
  button->GetGameObject().GetComponent<ZibbleRaiders::UI::UIStyleButton>()->OnPointerClick(click);
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  ASSERT_TRUE(road->m_endCard.Get()->m_medalCounter.Get()->ActiveInHierarchy());
  ExpectMatchesReference("zibble_road_end", Draw(s, 3));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST_F(ScreenShots, ADropBoxOpeningAtTheMatchEnd) {
  World.reset();
  Device device("screens-drop");
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId,
                                ZibbleRaiders::ItemIdUtility::ZibbleDropTicketItemId};
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (rewards = Shown<ZibbleRaiders::UI::MatchRewards::MatchRewards>(s)); }));
  rewards->OnExitState("Continue");
  ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen* drop = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    drop = Shown<ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen>(s);
    return drop && drop->Ready();
  }));
  // Tapped: the 3-D case halfway through its opening, the lid swinging back, the glow rising.
  ASSERT_NE(drop->Case(), nullptr);
  drop->OpenDrop();
  ASSERT_TRUE(s.RunUntil([&] {
    const auto state = drop->Case()->m_animator.Get()->GetCurrentAnimatorStateInfo(0);
    return state.IsName(ZibbleRaiders::UI::UIRenderScene_Case::OpeningState) && state.NormalizedTime >= 0.68f;
  }));
  EXPECT_GT(drop->GlowMultiplier(), 0.f);
  ExpectMatchesReference("zibble_drop_opening", Draw(s, 1));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST_F(ScreenShots, TheGiftPopupFromTheMenusDrops) {
  World.reset();
  Device device("screens-gift");
  Shell s(device, TutorialDoneElsewhere());
  ASSERT_TRUE(s.LeaveThePracticeMatchForTheMenu());
  Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (menu = MainMenu(s)) != nullptr; }));
  menu->OnExitState("Drops");
  ZibbleRaiders::HSM::ZibbleDrops::GiftPopup* gift = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (gift = Shown<ZibbleRaiders::HSM::ZibbleDrops::GiftPopup>(s)); }));
  ExpectMatchesReference("gift_popup", Draw(s, 2));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// Three rolls of the rare wheel's prizes bought at once: every prize as an item card under the
// deal's name on its rarity's colour, a duplicate with the tokens it became.
TEST_F(ScreenShots, TheRewardsOfAPurchaseOfSeveralRollsAsItemCards) {
  World.reset();
  Device device("screens-rewards");
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId,
                                "item.headwear.helmet"};
    local.ExtraStartingAmounts = {{"item.currency.zibbletoken", 1000}};
    local.ItemsSeed = 7;
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.LeaveThePracticeMatchForTheMenu());
  Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (menu = MainMenu(s)) != nullptr; }));
  menu->OnExitState("Store");
  ZibbleRaiders::UI::Store::StoreBinding* store = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  auto items = s.Resolve<ZibbleRaiders::Items::Client::Engine::IEngineItemService>();
  const std::int32_t tokens = ZibbleRaiders::Extensions::GetZibbleTokens(*items);
  store->SelectDeal(items->GetDeal("deal.wheel.rare"), "default", 3, {});
  store->OnExitState("Buy");
  ZibbleRaiders::HSM::Rewards::RewardsScreen* screen = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (screen = Shown<ZibbleRaiders::HSM::Rewards::RewardsScreen>(s)) != nullptr; }));
  EXPECT_EQ(screen->m_headerText.Get()->GetText(), "Rare wheel");
  auto rarities = s.Resolve<ZibbleRaiders::Items::Settings::IRaritySettings>();
  EXPECT_EQ(screen->m_backgroundImage.Get()->Color(), rarities->GetBackgroundColor(::ItemRarity::Rare));
  // One card per reward, in order, owned and not for sale; the template stays hidden.
  const auto& granted = screen->Rewards();
  ASSERT_EQ(granted.size(), 3u);
  ASSERT_EQ(screen->Cards().size(), 3u);
  EXPECT_FALSE(screen->ItemCardTemplate.Get()->GetGameObject().ActiveSelf());
  for (std::size_t i = 0; i < granted.size(); ++i) {
    auto* card = screen->Cards()[i].Get();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->GetGameObject().ActiveInHierarchy());
    EXPECT_EQ(card->Item(), granted[i].Item) << i;
    EXPECT_EQ(card->State(), ZibbleRaiders::UI::Loadout::ItemCardState::Owned);
    EXPECT_FALSE(card->m_purchaseButton.Get()->GetGameObject().ActiveSelf());
    EXPECT_EQ(card->m_duplicateIndicator.Get()->GetGameObject().ActiveSelf(),
              granted[i].DuplicateZibbleTokensAmount.has_value())
        << i;
  }
  EXPECT_TRUE(std::any_of(granted.begin(), granted.end(), [](const auto& reward) {
    return reward.DuplicateZibbleTokensAmount.has_value();
  })) << "the seeded rolls hold a duplicate";
  ExpectMatchesReference("rewards_screen_cards", Draw(s, 3));

  // Closed: back in the store; the next list has its own cards only.
  screen->OnExitState("Close");
  ASSERT_TRUE(
      s.RunUntil([&] { return (store = Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)) != nullptr; }));
  // Three times 150 paid; the tokens won and those a duplicate became are there.
  std::int32_t won = 0;
  for (const auto& reward : granted)
    won += reward.DuplicateZibbleTokensAmount.value_or(
        reward.Item->ItemId() == "item.currency.zibbletoken" ? reward.Item->Quantity() : 0);
  EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleTokens(*items), tokens - 450 + won);
  store->SelectDeal(items->GetDeal("deal.wheel.rare"), "default", 2, {});
  store->OnExitState("Buy");
  ASSERT_TRUE(s.RunUntil([&] {
    screen = Shown<ZibbleRaiders::HSM::Rewards::RewardsScreen>(s);
    return screen && screen->Cards().size() == 2;
  }));
  EXPECT_EQ(screen->RewardsContainer.Get()->ChildCount(), 2u) << "the last cards are gone";
  std::erase_if(s.Errors, [](const std::string& e) {
    return e.find(" was not owned or unlocked") != std::string::npos;
  });
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST_F(ScreenShots, AnOfferAfterAnOnlineMatch) {
  World.reset();
  Device device("screens-offer");
  {
    Shell first(device, TutorialDoneElsewhere());
    ASSERT_TRUE(first.Started(AppState::Gameplay));
    first.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
    ASSERT_TRUE(first.Started(AppState::Menu));
  }
  Shell s(device, {.Room = true, .Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& o) {
                     o.RoomMatchSeconds = 3;
                   }});
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto server = s.Resolve<Managers::IServerManager>();
  bool joined = false;
  server->JoinRandomRoom(
      ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode, [&] { joined = true; },
      [](const std::string&) {});
  ASSERT_TRUE(s.RunUntil([&] { return joined; }));
  s.App().ChangeState(AppState::Gameplay);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  ASSERT_TRUE(s.RunUntil([&] { return server->GetMatchResult() != nullptr; }, 20000));
  server->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (rewards = Shown<ZibbleRaiders::UI::MatchRewards::MatchRewards>(s)); }));
  rewards->OnExitState("Continue");
  ZibbleRaiders::HSM::IAPPopup* offer = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    offer = Shown<ZibbleRaiders::HSM::IAPPopup>(s);
    return offer && offer->Popup() && offer->Popup()->GetGameObject().ActiveInHierarchy();
  }));
  // Either offer may come; the picture is of the one that did.
  const std::string key = offer->Popup()->DealKey();
  ExpectMatchesReference(key == "deal.iap.starterdeal" ? "offer_starter_deal" : "offer_no_ads", Draw(s, 3));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST_F(ScreenShots, ThePlaceholderAdCoversTheScreenWhileItRuns) {
  World->Assets().SetContentRoot(ZR_CONTENT_DIR);
  std::vector<std::string> problems;
  World->Log().MessageReceived += [&](const Zr::Engine::LogMessage& m) {
    if (m.Type != Zr::Engine::LogType::Log) problems.push_back(m.Message);
  };
  Zr::Engine::RouteZrLog(World->Log());
  // What is behind the ad: an empty scene.
  RenderTests::AddCamera(*World, {0, 2, -5}, {0, 0, 0});
  bool closed = false;
  auto present = Managers::PlaceholderAdPresenter(*World, 0.5);
  ASSERT_TRUE(present);
  present("IAP_Store", [&] { closed = true; });
  ExpectMatchesReference("placeholder_ad", RenderFrames(640, 360, 2));
  EXPECT_FALSE(closed);
  for (int i = 0; i < 60 && !closed; ++i) RenderFrames(64, 64, 1);
  EXPECT_TRUE(closed) << "the ad closes after its time";
  EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace

// The loadout window from the menu for each class, its character dressed, holding its weapon and
// coloured for the preview team blue (1) and red (2), and the cards' item previews.
TEST_F(ScreenShots, TheLoadoutWindowOfEachClassInBothTeamColours) {
  World.reset();
  Device device("loadout-screens");
  Shell s(device, TutorialDoneElsewhere());
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ZibbleRaiders::UI::MatchRewards::MatchRewards* rewards = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (rewards = Shown<ZibbleRaiders::UI::MatchRewards::MatchRewards>(s)); }));
  ASSERT_TRUE(s.RunUntil([&] { return rewards->PresentationDone(); }, 600));
  rewards->OnExitState("Continue");
  ASSERT_TRUE(s.OpenTheDropBox());
  ASSERT_TRUE(s.PassTheRoadOffer());
  Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (menu = MainMenu(s)) != nullptr; }));
  menu->OnExitState("Loadout");
  ZibbleRaiders::UI::Loadout::LoadoutWindow* window = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (window = Shown<ZibbleRaiders::UI::Loadout::LoadoutWindow>(s)); }));
  window->SelectTab("Weapon");
  for (const char* name : {"medic", "assault", "scout", "engineer"}) {
    auto* tabs = Shown<ZibbleRaiders::UI::Loadout::LoadoutMainMenu>(s);
    ASSERT_NE(tabs, nullptr);
    for (auto& ref : tabs->m_classButtons)
      if (ref.Get()->m_classDefId == std::string("item.characterclass.") + name)
        ref.Get()->OnClassButtonClicked();
    ASSERT_TRUE(s.RunUntil([&] { return (window = Shown<ZibbleRaiders::UI::Loadout::LoadoutWindow>(s)); }));
    ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Loadout::ItemLoadout>(s) != nullptr; }));
    for (int team : {1, 2}) {
      window->SetSelectedPreviewTeam(team);
      ExpectMatchesReference(std::string("loadout_") + name + "_team" + std::to_string(team), Draw(s, 10));
    }
  }
  // The cosmetic cards' previews: the hats on their own.
  window->SelectTab("Cosmetics");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Loadout::CosmeticLoadout>(s) != nullptr; }));
  ExpectMatchesReference("loadout_engineer_hats", Draw(s, 10));

  // Dragged left and down over the preview, the engineer turns to show its side and leans toward
  // the viewer, tilted as far as it goes.
  Zr::Engine::UI::EventSystem pointers(*s.World, *s.Input);
  auto* preview = window->m_characterRenderImage.Get();
  auto* rotate = preview->GetGameObject().GetComponent<ZibbleRaiders::UI::UIRotateRenderScene>();
  ASSERT_NE(rotate, nullptr);
  const float yaw = rotate->RotationOffset().y;
  glm::vec2 at{};
  ASSERT_TRUE(Zr::Engine::UI::ScreenSpace::CenterOnScreen(
      *preview->GetGameObject().GetComponent<Zr::Engine::RectTransform>(), at));
  s.Input->QueueMousePosition(at);
  s.Input->QueueMouseButton("leftButton", true);
  s.Frame();
  for (int step = 1; step <= 4; ++step) {
    s.Input->QueueMousePosition(at + glm::vec2(-55.f, -20.f) * static_cast<float>(step));
    s.Frame();
  }
  s.Input->QueueMouseButton("leftButton", false);
  s.Frame();
  EXPECT_FLOAT_EQ(rotate->RotationOffset().y, yaw + 110.f);
  EXPECT_FLOAT_EQ(rotate->RotationOffset().x, -30.f);
  ExpectMatchesReference("loadout_engineer_turned", Draw(s, 60));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}
