// The economy's screens of the running client drawn with the GL backend into an offscreen
// screen and compared with their reference pictures: the match rewards after the practice
// match, the store, and the placeholder advertisement.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "ShellFixture.h"

#include <ZibbleRaiders/Economy/Ads/LocalAdMediationService.h>
#include <ZibbleRaiders/Match/IServerManager.h>
#include <ZibbleRaiders/UI/Rewards/DailyLoginBonus.h>
#include <ZibbleRaiders/UI/Rewards/MatchRewards.h>
#include <ZibbleRaiders/UI/Rewards/RewardScreens.h>
#include <ZibbleRaiders/UI/Store/StoreScreen.h>
#include <ZibbleRaiders/UI/ZibbleRoad/RoadStates.h>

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
  Kelvora::HSM::StateHandlers::EngineStateBinding* menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (auto* b : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
      if (b->GetGameObject().Name() == "MainMenu" && b->GetGameObject().ActiveInHierarchy()) menu = b;
    return menu != nullptr;
  }));
  menu->OnExitState("Store");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));
  ExpectMatchesReference("store", Draw(s, 5));

  // The free spin: the wheel turns, slows down onto the prize, and the prize is revealed.
  auto* wheel = Shown<ZibbleRaiders::UI::Store::FreeWheelDeal>(s);
  ASSERT_NE(wheel, nullptr);
  wheel->OnClickFree();
  Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)->OnExitState("Spin");
  ZibbleRaiders::HSM::Rewards::RewardWheelSpinner* spinner = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    spinner = Shown<ZibbleRaiders::HSM::Rewards::RewardWheelSpinner>(s);
    return spinner && spinner->SpinProgress01() >= 0.25f;
  }));
  EXPECT_TRUE(spinner->IsSpinning());
  ExpectMatchesReference("reward_wheel_spinning", Draw(s, 1));
  ZibbleRaiders::HSM::Rewards::RewardScreen* prize = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (prize = Shown<ZibbleRaiders::HSM::Rewards::RewardScreen>(s)); }, 600));
  prize->OnExitState("Claim");
  ASSERT_TRUE(s.RunUntil([&] { return Shown<ZibbleRaiders::UI::Store::StoreBinding>(s) != nullptr; }));

  // The daily login bonus from the menu: the welcome event's seven days, in day order; without
  // today's ticket none can be claimed yet.
  Shown<ZibbleRaiders::UI::Store::StoreBinding>(s)->OnExitState("Close");
  menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (auto* b : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
      if (b->GetGameObject().Name() == "MainMenu" && b->GetGameObject().ActiveInHierarchy()) menu = b;
    return menu != nullptr;
  }));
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

  // The road from the menu, through its routing state: one card per block, the first unlocking.
  daily->OnExitState("Back");
  menu = nullptr;
  ASSERT_TRUE(s.RunUntil([&] {
    for (auto* b : s.World->FindObjectsOfType<Kelvora::HSM::StateHandlers::EngineStateBinding>())
      if (b->GetGameObject().Name() == "MainMenu" && b->GetGameObject().ActiveInHierarchy()) menu = b;
    return menu != nullptr;
  }));
  menu->OnExitState("Road");
  ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad* road = nullptr;
  ASSERT_TRUE(s.RunUntil([&] { return (road = Shown<ZibbleRaiders::UI::ZibbleRoad::ZibbleRoad>(s)); }));
  ASSERT_FALSE(road->Cards().empty());
  EXPECT_TRUE(road->Cards().front().Get()->m_nextUnlockMarker.Get()->ActiveSelf());
  ExpectMatchesReference("zibble_road", Draw(s, 5));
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
