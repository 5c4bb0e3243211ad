/*
 * Exercises the loading screen in a World driven by a manual clock, so each test chooses the
 * length of its frames. The Screen fixture builds the widget hierarchy in code and wires it before
 * activation; Frame then advances time, ticks the world and takes one progress step. Results are
 * read back from meters, texts and images, not from rendered output. The map test also installs
 * static content sources and reads files below ZR_CONTENT_DIR.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <Engine/Module.h>
#include <Engine/RectTransform.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Settings/AppConfig.h>
#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <simkit/Assets.h>

#include "ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h"

using namespace ZibbleRaiders;
using namespace ZibbleRaiders::UI::LoadingScreen;

namespace {

// A file that cannot be opened yields an empty string, so a wrong path shows up later, where the
// text is parsed.
std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Screen {
  // Declared before World, which takes its address: members are built in this order and destroyed
  // in reverse, so the clock outlives the world.
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  // These point at components the world owns; they are not to be deleted and must not be used once
  // the fixture is gone.
  LoadingScreen* Loading = nullptr;
  ChickenOMeter* Meter = nullptr;
  ChickenOMeter* DownloadMeter = nullptr;
  Zr::Engine::UI::Text* DownloadText = nullptr;
  Zr::Engine::UI::Text* MapName = nullptr;
  Zr::Engine::UI::Text* ModeName = nullptr;
  Zr::Engine::UI::Image* Icon = nullptr;
  Zr::Engine::UI::Image* Background = nullptr;

  Screen() {
    Zr::Engine::EngineModule();
    Module();
    // As under the shell's screen root, the screen outlives scene loads.
    auto& root = World.CreateUIObject("Loading");
    World.DontDestroyOnLoad(root);
    // The root stays inactive while it is assembled, so that Awake runs with the references wired
    // when it is activated below. Awake could not hide the download bar if m_downloadBar were
    // still unset.
    root.SetActive(false);
    // The meter is a reference to a pointer, so the call fills in the fixture's member while
    // returning the bar. The trail rect is left unset, which the meter tolerates.
    auto bar = [&](const char* name, ChickenOMeter*& meter) -> LoadingBar& {
      auto& go = World.CreateUIObject(name, &root.GetTransform());
      meter = &go.AddComponent<ChickenOMeter>();
      auto& fill = World.CreateUIObject("Fill", &go.GetTransform());
      // GetTransform gives the base type, and the meter needs the rect; a failed cast would leave
      // the fill unset and nothing would be drawn.
      meter->m_fill = dynamic_cast<Zr::Engine::RectTransform*>(&fill.GetTransform());
      auto& b = go.AddComponent<LoadingBar>();
      b.m_meter = meter;
      return b;
    };
    auto& main = bar("Bar", Meter);
    auto& download = bar("Download", DownloadMeter);
    auto text = [&](const char* name) {
      return &World.CreateUIObject(name, &root.GetTransform()).AddComponent<Zr::Engine::UI::Text>();
    };
    auto image = [&](const char* name) {
      return &World.CreateUIObject(name, &root.GetTransform()).AddComponent<Zr::Engine::UI::Image>();
    };
    DownloadText = text("DownloadText");
    MapName = text("MapName");
    ModeName = text("ModeName");
    Icon = image("Icon");
    Background = image("Background");
    Loading = &root.AddComponent<LoadingScreen>();
    Loading->m_loadingBar = &main;
    Loading->m_downloadBar = &download;
    Loading->m_downloadingText = DownloadText;
    Loading->m_mapName = MapName;
    Loading->m_gameModeName = ModeName;
    Loading->m_gameModeIcon = Icon;
    Loading->m_backgroundSprite = Background;
    root.SetActive(true);
    // Ticks the world directly instead of through Frame, so no progress step is taken before a
    // test sets its speed and target.
    World.Tick();
  }
  // One frame of `seconds` and the shell's progress step.
  void Frame(double seconds) {
    // The clock has to move first: Tick picks up the elapsed time, and the progress step then
    // reads it from the world.
    Clock.Advance(seconds);
    World.Tick();
    Loading->UpdateProgressStep();
  }
};

}  // namespace

TEST(LoadingScreen, ProgressGlidesTowardTheTarget) {
  Screen s;
  EXPECT_FALSE(s.DownloadMeter->GetGameObject().ActiveSelf());
  // At 50 percent per second each 0.1 s frame adds 5, so the loop below needs about eight frames
  // to reach 40.
  s.Loading->SetProgressSpeed(50);
  s.Loading->SetTargetProgress(LoadingProgress::LoadResourcesBeforeSceneLoading);
  while (s.Loading->CurrentProgress() < 40) s.Frame(0.1);
  EXPECT_FLOAT_EQ(s.Loading->CurrentProgress(), 40.0f);
  s.Loading->SetTargetProgress(LoadingProgress::ChangeScene);
  s.Frame(0.1);
  s.Frame(0.1);
  EXPECT_NEAR(s.Loading->CurrentProgress(), 50.0f, 1e-3);
  // Summed floats may land just under 50, which truncates to 49 and a fill of 0.49; the tolerance
  // admits that.
  EXPECT_NEAR(s.Meter->Fill(), 0.5f, 0.011f);  // truncated to whole percent
  EXPECT_TRUE(s.Loading->InProgress());
  // This would add 15 and reach 65, so it checks the cap at 60.
  s.Frame(0.3);
  EXPECT_FLOAT_EQ(s.Loading->CurrentProgress(), 60.0f);
  EXPECT_FALSE(s.Loading->InProgress());
  s.Frame(1.0);
  EXPECT_FLOAT_EQ(s.Loading->CurrentProgress(), 60.0f);
}

TEST(LoadingScreen, InProgressRoundsHalfToEven) {
  Screen s;
  s.Loading->SetProgressSpeed(1000);
  s.Loading->SetTargetProgress(LoadingProgress::ChangeScene);
  s.Frame(0.0595);  // 59.5 shown, target 60: rounds to 60
  EXPECT_NEAR(s.Loading->CurrentProgress(), 59.5f, 1e-3);
  EXPECT_FALSE(s.Loading->InProgress());
}

TEST(LoadingScreen, DownloadBarAndCounter) {
  Screen s;
  // The values are total, downloaded and done, in that order.
  s.Loading->SetDownloadStatus(Zr::Engine::DownloadStatus{10 * 1024 * 1024, 3 * 1024 * 1024, false});
  EXPECT_TRUE(s.DownloadMeter->GetGameObject().ActiveSelf());
  EXPECT_EQ(s.DownloadText->GetText(), "3.0 / 10.0 MB");
  // The bar gets 3072 of 10240, both in units of 1024 bytes.
  EXPECT_FLOAT_EQ(s.DownloadMeter->Fill(), 0.3f);
  s.Loading->SetDownloadStatus(
      Zr::Engine::DownloadStatus{10 * 1024 * 1024, 3 * 1024 * 1024, true});  // done: hidden
  EXPECT_FALSE(s.DownloadMeter->GetGameObject().ActiveSelf());
  s.Loading->SetDownloadStatus(Zr::Engine::DownloadStatus{0, 0, false});
  EXPECT_FALSE(s.DownloadMeter->GetGameObject().ActiveSelf());
  EXPECT_FLOAT_EQ(LoadingScreen::BytesToMegaBytes(1536 * 1024), 1.5f);
}

TEST(LoadingScreen, ShowsTheMapAndItsGameMode) {
  const std::string content = ZR_CONTENT_DIR;
  Settings::AppConfig::SetResourceSource([content](std::string_view name) -> std::optional<std::string> {
    if (name != "AppConfig") return std::nullopt;
    return Read(content + "/settings/AppConfig.json");
  });
  Settings::SimulationAssets::SetContentLoader([content](Simkit::AssetDB& db) {
    // Init looks up nothing but the game mode in this database, so one content file is enough.
    for (const char* f : {"gamemodes.json"})
      Simulation::LoadSimulationContent(Read(content + "/simulation/" + f), db);
  });
  Screen s;
  const auto& practice = Settings::AppConfig::Instance()->PracticeMatchConfig;
  s.Loading->Init(practice.Map.Id);
  const MapDef* def = Settings::AppConfig::Instance()->AllMaps.TryGetMapDef(practice.Map);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(s.MapName->GetText(), def->DisplayName);
  EXPECT_EQ(s.Background->Sprite(), def->Loading);
  EXPECT_EQ(s.Icon->Sprite(), "UI/Icons/GameMode/TDM");
  EXPECT_EQ(s.ModeName->GetText(), "gamemode.tdm");  // not injected: the key
  // An unknown map keeps the authored look.
  Screen other;
  // A marker text on a fresh screen shows whether Init touched the widget at all.
  other.MapName->SetText("authored");
  other.Loading->Init(987654);
  EXPECT_EQ(other.MapName->GetText(), "authored");
  // The asset database is static state, so it is emptied here to keep it from reaching other
  // tests.
  Settings::SimulationAssets::UnloadGlobalAssets();
}

TEST(LoadingScreen, MeterTrailDecaysAfterADrop) {
  Screen s;
  // The rise takes the trail along to 0.8, and the drop that follows leaves it there.
  s.Meter->SetFill(0.8f);
  s.Meter->SetFill(0.2f);
  EXPECT_FLOAT_EQ(s.Meter->TrailFill(), 0.8f);
  // The default decay of 1 per second takes 0.3 off the trail.
  s.Frame(0.3);
  EXPECT_NEAR(s.Meter->TrailFill(), 0.5f, 1e-3);
  s.Frame(1.0);
  EXPECT_FLOAT_EQ(s.Meter->TrailFill(), 0.2f);
}

TEST(LoadingScreen, ConditionalLoadWaitsForTheObjectsToGoInactive) {
  Screen s;
  // The scene is supplied as text, so loading it needs no file on disk.
  s.World.Assets().AddText("Scenes/Next", R"({"name": "Next", "objects": [{"name": "Marker"}]})");
  auto& blocker = s.World.CreateGameObject("Blocker");
  auto& loader = s.World.CreateGameObject("Loader").AddComponent<ConditionalLoadScene>();
  // The second entry is deliberately empty: it must not block the load.
  loader.m_requiredInactiveObjects = {Zr::Engine::Ref<Zr::Engine::GameObject>(blocker),
                                      Zr::Engine::Ref<Zr::Engine::GameObject>()};
  loader.m_sceneAsset = "Scenes/Next";
  for (int i = 0; i < 3; ++i) s.Frame(0.02);
  EXPECT_NE(s.World.ActiveSceneName(), "Next");
  blocker.SetActive(false);
  // Several frames give the polling routine and the asynchronous load time to finish. Frame still
  // uses Loading after the switch, which works because the fixture's root survives scene loads.
  for (int i = 0; i < 3; ++i) s.Frame(0.02);
  EXPECT_EQ(s.World.ActiveSceneName(), "Next");
}
