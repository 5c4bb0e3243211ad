// The end of an online match in the running client: the room server's result reaches the match
// rewards screen on the way to the menu, once, and what the items service granted is there.
#include <gtest/gtest.h>

#include <cctype>

#include "ShellFixture.h"

#include <ZibbleRaiders/App/ClientSources.h>
#include <ZibbleRaiders/Economy/Extensions.h>
#include <ZibbleRaiders/Economy/ItemIdUtility.h>
#include <ZibbleRaiders/Economy/StoreManager.h>
#include <ZibbleRaiders/Economy/ZrUtility.h>
#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>
#include <ZibbleRaiders/UI/Rewards/MatchRewards.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Rewards/ZibbleDrops.h>
#include <ZibbleRaiders/UI/Store/OfferPopups.h>
#include <ZibbleRaiders/UI/Store/StoreScreen.h>
#include <room-server/RoomServer.h>

using namespace ShellTesting;
using ZibbleRaiders::Items::Client::Engine::IEngineItemService;
namespace Managers = ZibbleRaiders::Managers;
using ZibbleRaiders::UI::MatchRewards::MatchRewards;

namespace {

const Device& PlayedDevice() {
  static const Device device = [] {
    Device d("rewards-played");
    Shell s(d);
    EXPECT_TRUE(s.SkipTheTutorial());
    EXPECT_TRUE(s.Started(AppState::Gameplay));
    s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
    EXPECT_TRUE(s.Started(AppState::Menu));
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

MatchRewards* ShownRewards(Shell& s) {
  for (MatchRewards* screen : s.World->FindObjectsOfType<MatchRewards>())
    if (screen->GetGameObject().ActiveInHierarchy()) return screen;
  return nullptr;
}

}  // namespace

TEST(MatchEnd, TheServersResultIsShownOnceOnTheWayToTheMenu) {
  Device device("rewards-online");
  device.CopyFrom(PlayedDevice());
  Shell s(device, {.Room = true, .Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& o) {
                     o.RoomMatchSeconds = 3;
                   }});
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto items = s.Resolve<IEngineItemService>();
  const std::int32_t medalsBefore = ZibbleRaiders::Extensions::GetMayhemMedals(*items);
  auto server = s.Resolve<Managers::IServerManager>();
  bool joined = false;
  server->JoinRandomRoom(
      ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode, [&] { joined = true; },
      [](const std::string&) {});
  ASSERT_TRUE(s.RunUntil([&] { return joined; }));
  s.App().ChangeState(AppState::Gameplay);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  // The room server ends the match and sends what the items service granted; then the player
  // leaves.
  ASSERT_TRUE(s.RunUntil([&] { return server->GetMatchResult() != nullptr; }, 20000));
  auto result = server->GetMatchResult();
  server->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  MatchRewards* screen = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (screen = ShownRewards(s)) != nullptr; }));
  EXPECT_FALSE(result->IsNew) << "the result is marked seen";
  auto* medals = screen->m_rewardText.Get();
  ASSERT_NE(medals, nullptr);
  EXPECT_EQ(medals->GetText(),
            result->MayhemMedalReward > 0 ? "+ " + std::to_string(result->MayhemMedalReward) : "");
  EXPECT_GT(result->MayhemMedalReward, 0);
  EXPECT_EQ(ZibbleRaiders::Extensions::GetMayhemMedals(*items), medalsBefore + result->MayhemMedalReward);

  // Without an ad service no ad is ever ready: the bonus button is off, and the bonus flow ends
  // in the popup that says so.
  ASSERT_NE(screen->m_bonusButton.Get(), nullptr);
  EXPECT_FALSE(screen->m_bonusButton.Get()->Interactable());
  screen->OnExitState("Bonus");
  ASSERT_TRUE(s.RunUntil([&] { return !s.Popups.empty(); }));
  EXPECT_EQ(s.Popups.back(), "SomethingWentWrong: Ads not available");
  auto* popup = s.World->FindObjectsOfType<ZibbleRaiders::HSM::GenericMessagePopup>().front();
  popup->OnExitState("Closed");
  ASSERT_TRUE(s.RunUntil([&] { return (screen = ShownRewards(s)) != nullptr; }));

  // Continue leads on to the menu by way of one of the real-money offers, which the store sells.
  screen->OnExitState("Continue");
  ASSERT_TRUE(s.RunUntil([&] { return ShownRewards(s) == nullptr; }));
  ZibbleRaiders::HSM::IAPPopup* offer = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    offer = Shown<ZibbleRaiders::HSM::IAPPopup>(s);
    return offer && offer->Popup() && offer->Popup()->GetGameObject().ActiveInHierarchy();
  }));
  auto* view = offer->Popup();
  const std::string key = view->DealKey();
  const std::map<std::string, std::pair<std::string, std::string>> offers = {
      {"deal.iap.starterdeal", {"$2.99", "item.outfit.desert"}},
      {"deal.iap.noads", {"$3.99", "item.ticket.noads"}}};
  ASSERT_TRUE(offers.count(key)) << key;
  EXPECT_EQ(view->m_priceText.Get()->GetText(), offers.at(key).first);
  Zr::Engine::UI::PointerEventData click;
  view->m_purchaseButton.Get()->OnPointerClick(click);
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  EXPECT_GT(ZibbleRaiders::Extensions::GetItemQuantityOrZero(*items, offers.at(key).second), 0);
  EXPECT_EQ(ZibbleRaiders::Extensions::GetMayhemMedals(*items), medalsBefore + result->MayhemMedalReward);
  Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)->OnExitState("Close");
  s.RunUntil([&] { return false; }, 5);
  EXPECT_EQ(Shown<ZibbleRaiders::UI::Store::StoreBinding>(s), nullptr);

  // A later visit of the menu shows the result no more.
  s.App().ChangeState(AppState::Menu);
  s.RunUntil([&] { return false; }, 120);
  EXPECT_EQ(ShownRewards(s), nullptr);
  EXPECT_EQ(ZibbleRaiders::Extensions::GetMayhemMedals(*items), medalsBefore + result->MayhemMedalReward);

  // The next match ends in the other offer, the bought one being out of reach now; turning it
  // down is remembered and the menu goes on to the rating question.
  joined = false;
  server->JoinRandomRoom(
      ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode, [&] { joined = true; },
      [](const std::string&) {});
  ASSERT_TRUE(s.RunUntil([&] { return joined; }));
  s.App().ChangeState(AppState::Gameplay);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  ASSERT_TRUE(
      s.RunUntil([&] { return server->GetMatchResult() && server->GetMatchResult() != result; }, 20000));
  server->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ASSERT_TRUE(s.RunUntil([&] { return (screen = ShownRewards(s)) != nullptr; }));
  screen->OnExitState("Continue");
  ASSERT_TRUE(s.RunUntil([&] {
    offer = Shown<ZibbleRaiders::HSM::IAPPopup>(s);
    return offer && offer->Popup() && offer->Popup()->GetGameObject().ActiveInHierarchy();
  }));
  EXPECT_NE(offer->Popup()->DealKey(), key);
  auto utility = s.Resolve<ZibbleRaiders::ZrUtility>();
  EXPECT_FALSE(utility->GetHasDeclinedIapOffer());
  offer->Popup()->m_exitButton.Get()->OnPointerClick(click);
  EXPECT_TRUE(utility->GetHasDeclinedIapOffer());
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::HSM::IAPPopup>(s) == nullptr; }));
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(MatchEnd, TheFirstDailyWinsDropKeyOpensABoxOnTheWayToTheMenu) {
  using ZibbleRaiders::UI::ZibbleDrops::InfoPopup;
  using ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen;
  Device device("rewards-drop");
  Shell::Setup setup;
  // One key held already, and the first daily win to claim.
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId,
                                ZibbleRaiders::ItemIdUtility::ZibbleDropTicketItemId,
                                "item.ticket.daily.win"};
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  // The first daily win's reward, as the match end buys it, brings a drop key with its medals.
  auto items = s.Resolve<IEngineItemService>();
  auto store = s.Resolve<Managers::StoreManager>();
  ASSERT_TRUE(s.RunUntil([&] { return store->Initialized(); }));
  store->PurchaseDeal(items->GetDeal("deal.daily.winreward1"), 1, "default", false);
  ASSERT_TRUE(s.RunUntil([&] { return ZibbleRaiders::Extensions::GetZibbleDropKeys(*items) == 2; }));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  MatchRewards* rewards = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (rewards = ShownRewards(s)) != nullptr; }));
  rewards->OnExitState("Continue");
  ASSERT_TRUE(s.OpenTheDropBox());
  ASSERT_TRUE(s.PassTheRoadOffer());

  // Each key a box: it comes in and waits for a tap, with no glow yet; the tap opens it, which
  // spends the key, and its rolled prize is named. Then, with no key left, the menu.
  const std::vector<std::string> prizes = {"20 Zibble tokens", "Camo outfit", "Rifle"};
  for (int keys = 2; keys >= 1; --keys) {
    SCOPED_TRACE(keys);
    ZibbleDropScreen* drop = nullptr;
    ASSERT_TRUE(s.RunUntil([&] { return (drop = Shown<ZibbleDropScreen>(s)) != nullptr && drop->Ready(); }));
    // The daily win's reward, bought once today, counts no more.
    EXPECT_EQ(drop->m_dropCountText.Get()->GetText(), "x" + std::to_string(keys));
    EXPECT_EQ(drop->GlowMultiplier(), 0.f);
    EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), keys);
    if (keys == 2) {
      // The info button tells the time left to the daily drop (next midnight); a tap on it closes it.
      auto* info = drop->GetTransform().Find("InfoPopup")->GetGameObject().GetComponent<InfoPopup>();
      ASSERT_FALSE(info->GetGameObject().ActiveSelf());
      Zr::Engine::UI::PointerEventData click;
      drop->GetTransform()
          .Find("Panel/Info")
          ->GetGameObject()
          .GetComponent<Zr::Engine::UI::Button>()
          ->OnPointerClick(click);
      ASSERT_TRUE(info->GetGameObject().ActiveSelf());
      const std::string text = info->m_text.Get()->GetText();
      const std::string prefix = "Next daily drop in ";
      // "HHH MMM": two digits, H, a blank, two digits, M.
      const std::string time = text.starts_with(prefix) ? text.substr(prefix.size()) : std::string();
      const auto digit = [&](std::size_t i) {
        return std::isdigit(static_cast<unsigned char>(time[i])) != 0;
      };
      const bool shaped = time.size() == 7 && digit(0) && digit(1) && time[2] == 'H' && time[3] == ' ' &&
                          digit(4) && digit(5) && time[6] == 'M';
      EXPECT_TRUE(shaped) << text;
      s.RunUntil([&] { return false; }, 3);
      const auto& classes = info->m_container.Get()->ClassList();
      EXPECT_NE(std::find(classes.begin(), classes.end(), InfoPopup::AppearClass), classes.end());
      info->OnPointerDown(click);
      EXPECT_FALSE(info->GetGameObject().ActiveSelf());
    }
    drop->OpenDrop();
    EXPECT_FALSE(drop->Ready());
    drop->OpenDrop();  // a second tap opens nothing more
    float glow = 0.f;
    ZibbleRaiders::HSM::Rewards::RewardScreen* prize = nullptr;
    ASSERT_TRUE(s.RunUntil([&] {
      glow = std::max(glow, drop->GlowMultiplier());
      return (prize = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr;
    }));
    EXPECT_GT(glow, 0.5f) << "the box glows as it opens";
    EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), keys - 1) << "one key per box";
    const std::string name = prize->m_itemName.Get()->GetText();
    EXPECT_NE(std::find(prizes.begin(), prizes.end(), name), prizes.end()) << name;
    prize->OnExitState("Claim");
  }
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  EXPECT_EQ(Shown<ZibbleDropScreen>(s), nullptr);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(MatchEnd, ThePracticeMatchEndsInABoxOfTheMedalsHeld) {
  Device device("rewards-practice-drop");
  Shell::Setup setup;
  setup.Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& local) {
    local.ExtraStartingItems = {ZibbleRaiders::ItemIdUtility::TutorialCompletedTicketId};
  };
  Shell s(device, setup);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  s.Resolve<Managers::IServerManager>()->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  MatchRewards* rewards = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (rewards = ShownRewards(s)) != nullptr; }));
  rewards->OnExitState("Continue");
  // The box comes in without a key (none is spent); opened, it shows the whole medal balance.
  auto items = s.Resolve<IEngineItemService>();
  ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen* drop = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    return (drop = Shown<ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen>(s)) != nullptr && drop->Ready();
  }));
  EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 0);
  drop->OpenDrop();
  ZibbleRaiders::HSM::Rewards::RewardScreen* prize = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (prize = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }));
  const std::int32_t medals = ZibbleRaiders::Extensions::GetMayhemMedals(*items);
  EXPECT_GT(medals, 0);
  EXPECT_EQ(prize->m_itemName.Get()->GetText(), std::to_string(medals) + " Mayhem medals");
  prize->OnExitState("Claim");
  // These first medals lead on to the road, before the menu: it opens on its tutorial.
  ASSERT_TRUE(
      s.RunUntil([&] { return Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoadTutorial>(s) != nullptr; }));
  EXPECT_EQ(MainMenu(s), nullptr);
  ASSERT_TRUE(s.PassTheRoadOffer());
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  EXPECT_EQ(ZibbleRaiders::Extensions::GetMayhemMedals(*items), medals)
      << "the box showed, it granted nothing";
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

TEST(Drops, TheMenusDropsGiveTheGiftOnceAndOpenTheBoxItsKeyBuys) {
  using ZibbleRaiders::HSM::ZibbleDrops::GiftPopup;
  Device device("drops-gift");
  device.CopyFrom(PlayedDevice());
  Shell s(device);
  ASSERT_TRUE(s.Started(AppState::Menu));
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));
  auto items = s.Resolve<IEngineItemService>();
  const std::int32_t medals = ZibbleRaiders::Extensions::GetMayhemMedals(*items);
  ASSERT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 0);
  // The road's tutorial seen: rewards whose medals do not reach the first unlock lead to no road.
  s.Resolve<ZibbleRaiders::ZrUtility>()->SetHasSeenZibbleRoadTutorial(true);
  ASSERT_LT(medals + 100, 1000);

  // The gift, claimed: its medals named, and its key opens a box at once.
  MainMenu(s)->OnExitState("Drops");
  GiftPopup* gift = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (gift = Shown<GiftPopup>(s)) != nullptr; }));
  EXPECT_EQ(gift->m_nameText.Get()->GetText(), "100 Mayhem medals and a drop key");
  gift->GetTransform()
      .Find("Panel/Claim")
      ->GetGameObject()
      .GetComponent<ZibbleRaiders::UI::UIStyleButton>()
      ->OnClick()();
  ZibbleRaiders::HSM::Rewards::RewardScreen* prize = nullptr;
  ASSERT_TRUE(
      s.RunUntil([&] { return (prize = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)) != nullptr; }));
  EXPECT_EQ(prize->m_itemName.Get()->GetText(), "100 Mayhem medals");
  EXPECT_EQ(ZibbleRaiders::Extensions::GetMayhemMedals(*items), medals + 100);
  EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 1);
  prize->OnExitState("Claim");
  ASSERT_TRUE(s.OpenTheDropBox()) << "the gift's key buys a box";
  EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 0);
  ASSERT_TRUE(s.RunUntil([&] { return MainMenu(s) != nullptr; }));

  // Again: no gift left to give and no key, so the menu comes back at once.
  MainMenu(s)->OnExitState("Drops");
  s.RunUntil([&] { return false; }, 5);
  EXPECT_EQ(Shown<GiftPopup>(s), nullptr);
  EXPECT_EQ(Shown<ZibbleRaiders::UI::ZibbleDrops::ZibbleDropScreen>(s), nullptr);
  EXPECT_NE(MainMenu(s), nullptr);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}

// An online match the player's team wins: the room server places the player first, the items
// service counts the daily win, the match end buys the chain's first step and its key opens a box.
TEST(MatchEnd, AnOnlineWinAdvancesTheDailyWinsAndItsKeyOpensABox) {
  namespace Sim = ZibbleRaiders::Simulation;
  Device device("rewards-win");
  device.CopyFrom(PlayedDevice());
  Shell s(device, {.Room = true, .Local = [](ZibbleRaiders::Client::EmbeddedServices::Options& o) {
                     o.RoomMatchSeconds = 120;
                   }});
  ASSERT_TRUE(s.Started(AppState::Menu));
  auto items = s.Resolve<IEngineItemService>();
  ASSERT_EQ(ZibbleRaiders::Extensions::GetItemQuantityOrZero(*items, "item.ticket.daily.win"), 0);
  ASSERT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 0);
  auto server = s.Resolve<Managers::IServerManager>();
  bool joined = false;
  server->JoinRandomRoom(
      ZibbleRaiders::Settings::AppConfig::Instance()->NewbieGameMode, [&] { joined = true; },
      [](const std::string&) {});
  ASSERT_TRUE(s.RunUntil([&] { return joined; }));
  s.App().ChangeState(AppState::Gameplay);
  ASSERT_TRUE(s.Started(AppState::Gameplay));
  // Once the match runs, the player's team reaches the score limit by the simulation's own score
  // road, so the game itself ends in its win.
  auto gameplay = s.Resolve<Managers::IGameplayManager>();
  ASSERT_TRUE(s.RunUntil(
      [&] {
        Simkit::Frame* frame = gameplay->Verified();
        Sim::GameModeComponent* mode = nullptr;
        return frame && gameplay->LocalPlayerEntity().IsValid() && frame->TryGetSingleton(mode) &&
               mode->GameModeState == Sim::GameModeState::Match;
      },
      20000));
  Sim::ScoreSystem::AddPlayerScore(*gameplay->Verified(), gameplay->LocalPlayerEntity(), Sim::ScoreType::Kill,
                                   100);
  ASSERT_TRUE(s.RunUntil([&] { return server->GetMatchResult() != nullptr; }, 20000));
  server->LeaveGame(Managers::LeaveGameType::UserInitiated);
  ASSERT_TRUE(s.Started(AppState::Menu));
  MatchRewards* rewards = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (rewards = ShownRewards(s)) != nullptr; }));
  EXPECT_EQ(ZibbleRaiders::Extensions::GetItemQuantityOrZero(*items, "item.ticket.daily.win"), 1);
  ASSERT_TRUE(s.RunUntil([&] { return ZibbleRaiders::Extensions::GetZibbleDropKeys(*items) == 1; }))
      << "the first step's reward is bought with its key";
  rewards->OnExitState("Continue");
  ASSERT_TRUE(s.OpenTheDropBox());
  EXPECT_EQ(ZibbleRaiders::Extensions::GetZibbleDropKeys(*items), 0);
  EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
}
