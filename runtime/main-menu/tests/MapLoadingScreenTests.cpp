// The shipped map loading screen, headless: what it shows of the next match, and its bar gliding
// toward the shell's targets.
#include <cmath>

#include <Engine/RectTransform.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>

#include "MenuTestSupport.h"

namespace {

namespace Loading = ZibbleRaiders::UI::LoadingScreen;

// Shows the loading screen directly, without the menu's flow; the tests play the shell's part by
// setting targets and stepping the bar themselves.
class MapLoadingScreen : public MenuTests::ShellScreens {
 protected:
  Loading::LoadingScreen* loading = nullptr;
  // Init comes after the screen is shown and before the first tick, so the checks that follow see
  // the map's texts and pictures already applied.
  void ShowFor(std::uint64_t map) {
    Build();
    loading = screen->Show("shell/MapLoadingScreen").GetComponent<Loading::LoadingScreen>();
    ASSERT_NE(loading, nullptr);
    loading->Init(map);
    screen->Tick();
  }
  // The base destroys the screen first; only then are the process-wide simulation assets unloaded,
  // so no screen is left when they go and the next test starts without them.
  void TearDown() override {
    ShellScreens::TearDown();
    ZibbleRaiders::Settings::SimulationAssets::UnloadGlobalAssets();
  }
  static std::string At(const std::string& path) { return "Screen/MapLoadingScreen/" + path; }
};

TEST_F(MapLoadingScreen, ShowsTheMapAndItsModeAndTheBarGlidesToTheTarget) {
  ShowFor(2201);
  EXPECT_EQ(screen->ReadText(At("Card/MapName")), "Quarry");
  EXPECT_EQ(screen->ReadText(At("Card/GameMode/Name")), "Team Deathmatch");
  EXPECT_EQ(Get<Zr::Engine::UI::Image>(At("Background")).Sprite(), "UI/Loading/Quarry");
  EXPECT_EQ(Get<Zr::Engine::UI::Image>(At("Card/GameMode/Icon")).Sprite(), "UI/Icons/GameMode/TDM");
  EXPECT_FALSE(Active(At("DownloadBar")));
  // From 40 toward 60 at 50 % a second: 50 after 0.2 s, stopping at 60.
  loading->SetTargetProgress(Loading::LoadingProgress::LoadResourcesBeforeSceneLoading);
  // At 1000 % a second the ten steps could cover far more than 40, so the bar is certain to reach
  // its first target and wait there.
  loading->SetProgressSpeed(1000.0f);
  for (int i = 0; i < 10; ++i) {
    screen->Tick();
    loading->UpdateProgressStep();
  }
  // The timed part below counts from exactly 40, so a wrong start ends the test here.
  ASSERT_FLOAT_EQ(loading->CurrentProgress(), 40.0f);
  loading->SetTargetProgress(Loading::LoadingProgress::ChangeScene);
  loading->SetProgressSpeed(50.0f);
  // Twelve ticks make the 0.2 s, a sixtieth of a second each: 50 % a second times 0.2 s adds 10 to
  // the 40.
  for (int i = 0; i < 12; ++i) {
    screen->Tick();
    loading->UpdateProgressStep();
  }
  EXPECT_NEAR(loading->CurrentProgress(), 50.0f, 0.01f);
  EXPECT_TRUE(loading->InProgress());
  // The bar shows whole percents.
  EXPECT_FLOAT_EQ(Get<ZibbleRaiders::ChickenOMeter>(At("Bar")).Fill(),
                  std::trunc(loading->CurrentProgress()) / 100.0f);
  // Thirty more ticks are half a second, enough for 25 % when only 10 remain, so this checks that
  // the bar stops at the target and does not run past it.
  for (int i = 0; i < 30; ++i) {
    screen->Tick();
    loading->UpdateProgressStep();
  }
  EXPECT_FLOAT_EQ(loading->CurrentProgress(), 60.0f);
  EXPECT_FALSE(loading->InProgress());
}

// An id without a map must not fail: the name stays empty and the default background remains.
TEST_F(MapLoadingScreen, AnUnknownMapKeepsTheAuthoredLook) {
  ShowFor(987654);
  EXPECT_EQ(screen->ReadText(At("Card/MapName")), "");
  EXPECT_EQ(Get<Zr::Engine::UI::Image>(At("Background")).Sprite(), "UI/Loading/Default");
}

}  // namespace
