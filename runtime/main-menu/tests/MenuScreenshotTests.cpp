// Pictures of the shipped shell screens, drawn with the GL backend (Mesa's software GL under a
// virtual display): each is written to screenshots/<name>.png for a person to look at, and must be
// a picture, not one flat colour.
#include <Engine/Camera.h>
#include <Engine/Platform/GlRenderer.h>
#include <Engine/Platform/Image.h>
#include <Engine/Platform/Window.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Shader.h>
#include <Engine/Texture.h>

#include <filesystem>
#include <set>

#include <ZibbleRaiders/Settings/SimulationAssets.h>
#include <ZibbleRaiders/UI/LoadingScreen/LoadingScreen.h>

#include "GlContext.h"
#include "MenuItems.h"
#include "MenuTestSupport.h"

namespace {

using RenderTests::Gl;

// Adds a real renderer to the headless fixture for the length of one test. SetUp installs it and
// points it at an off-screen target, Shoot reads the picture back, and TearDown removes it and
// reports what it complained about.
class Screenshots : public MenuTests::ShellScreens {
 protected:
  void SetUp() override {
    ShellScreens::SetUp();
    auto& gl = Gl::Instance();
    // Without a GL context the test fails and is not skipped. A fatal failure here keeps the
    // test's body from running, but TearDown still runs, which is why it checks the renderer
    // again.
    ASSERT_TRUE(gl.Renderer) << "No OpenGL context for the screenshots: " << gl.Error;
    gl.Window->MakeCurrent();
    // Render settings and shader globals are shared by the whole process, so they are cleared to
    // keep one test's look out of the next picture.
    Zr::Engine::RenderSettings::Reset();
    Zr::Engine::Shader::Globals().Clear();
    Zr::Engine::RenderPipelineManager::SetBackend(gl.Renderer.get());
    m_target = std::make_shared<Zr::Engine::RenderTexture>(Width, Height, 24, 1);
    // Drawing goes to a target of fixed size, so the pictures do not depend on the window's size.
    gl.Renderer->SetScreenTarget(m_target);
  }
  void TearDown() override {
    // The screen goes first, while the backend it was drawn with is still installed. The base
    // resets it again, which does nothing by then.
    screen.reset();
    Zr::Engine::RenderPipelineManager::SetPipeline(nullptr);
    Zr::Engine::RenderPipelineManager::SetBackend(nullptr);
    if (auto& gl = Gl::Instance(); gl.Renderer) {
      gl.Renderer->SetScreenTarget(nullptr);
      // Errors the renderer gathered fail the test even when the picture itself passed.
      for (auto& e : gl.Renderer->Errors()) ADD_FAILURE() << "Renderer: " << e;
    }
    ShellScreens::TearDown();
  }
  // Draws a few frames of what is on screen and saves it.
  void Shoot(const std::string& name) {
    // A test may shoot several times; the camera is made on the first shot and found again on the
    // later ones.
    if (screen->World().Find("Camera") == nullptr) {
      // The menu scene's camera stands behind the screens.
      auto& camera = screen->World().CreateGameObject("Camera").AddComponent<Zr::Engine::Camera>();
      camera.SetClearFlags(Zr::Engine::CameraClearFlags::SolidColor);
      camera.SetBackgroundColor({0.16f, 0.2f, 0.28f, 1.0f});
    }
    // The world's screen size must match the target, or the layout would be made for another size
    // than the one drawn.
    screen->World().SetScreenSize(Width, Height);
    screen->Tick(3);
    Zr::Engine::Platform::Image image;
    // ReadPixels also fills in the width and height, which WritePng needs.
    image.Rgba = Gl::Instance().Renderer->ReadPixels(nullptr, image.Width, image.Height);
    const auto out = std::filesystem::path(ZR_SCREENSHOT_DIR) / (name + ".png");
    std::filesystem::create_directories(out.parent_path());
    Zr::Engine::Platform::WritePng(out, image);
    std::set<std::uint32_t> colours;
    // Walks the pixels four bytes at a time and packs red, green and blue into one number; alpha
    // is left out, so pixels differing only in opacity count as one colour. Red 1, green 2, blue 3
    // gives 1 + 512 + 196608 = 197121.
    for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
      colours.insert(image.Rgba[i] | image.Rgba[i + 1] << 8 | image.Rgba[i + 2] << 16);
    // The picture is saved before this check, so a failed one can still be looked at. Seventeen
    // colours are the fewest that pass.
    EXPECT_GT(colours.size(), 16u) << name << " shows " << colours.size() << " colours";
  }
  static constexpr int Width = 1920;
  static constexpr int Height = 1080;

 private:
  std::shared_ptr<Zr::Engine::RenderTexture> m_target;
};

TEST_F(Screenshots, FirstRun) {
  Open("shell/UI/LandingRoot");
  Shoot("first-run-terms");
  ASSERT_TRUE(screen->Click("Screen/LandingRoot/LandingScreen/FirstRun/Terms/Accept"));
  Shoot("first-run-age");
}

TEST_F(Screenshots, MainMenu) {
  device->Values().BatteryLevel = 0.15f;
  OpenMenu();
  Shoot("main-menu");
}

TEST_F(Screenshots, MainMenuWithTheDailyRows) {
  // These items live in the test's body and not in the fixture, so the screen using them is
  // destroyed by hand at the end, before they go out of scope.
  MenuTests::MenuItems menuItems(prefs);
  device->Values().BatteryLevel = 0.8f;
  menuItems.Own(2, true, 2);
  menuItems.support->SetUnreadMessageCount(1);
  menuItems.items.Start();
  // Must be set before OpenMenu, which copies it into the container's setup.
  configure = menuItems.Configure();
  OpenMenu();
  Shoot("main-menu-daily");
  screen.reset();
}

TEST_F(Screenshots, MapLoadingScreen) {
  Build();
  auto* loading =
      screen->Show("shell/MapLoadingScreen").GetComponent<ZibbleRaiders::UI::LoadingScreen::LoadingScreen>();
  ASSERT_NE(loading, nullptr);
  loading->Init(2201);
  loading->SetTargetProgress(ZibbleRaiders::UI::LoadingScreen::LoadingProgress::ChangeScene);
  // Fast enough for ten steps to reach the target, so the picture shows a bar at rest.
  loading->SetProgressSpeed(1000.0f);
  for (int i = 0; i < 10; ++i) {
    screen->Tick();
    loading->UpdateProgressStep();
  }
  Shoot("map-loading");
  // The same order as in the loading screen's own tests: the screen first, then the global assets.
  screen.reset();
  ZibbleRaiders::Settings::SimulationAssets::UnloadGlobalAssets();
}

TEST_F(Screenshots, Options) {
  OpenMenu();
  ASSERT_TRUE(screen->Click(Menu("Entries/Options")));
  Shoot("options");
  // Toggling the shadows stages a change, so that Back brings up the question to apply it, which
  // is the second picture.
  ASSERT_TRUE(screen->Click(In("Options", "Panel/Left/Shadows/Control")));
  ASSERT_TRUE(screen->Click(In("Options", "Panel/Back")));
  Shoot("options-apply");
}

TEST_F(Screenshots, CustomGame) {
  OpenMenu();
  ASSERT_TRUE(screen->Click(Menu("Entries/CustomGame")));
  Shoot("custom-game");
}

TEST_F(Screenshots, Profile) {
  OpenMenu();
  ASSERT_TRUE(screen->Click(Menu("Entries/Profile")));
  Shoot("profile");
  ASSERT_TRUE(screen->Click(In("ProfilePopup", "Panel/ChangeName")));
  Shoot("name-change");
}

TEST_F(Screenshots, Popups) {
  OpenMenu();
  ASSERT_TRUE(screen->Click(Menu("Entries/Profile")));
  // Opens the deletion popup from the profile for its picture only; nothing in it is pressed.
  ASSERT_TRUE(screen->Click(In("ProfilePopup", "Panel/DeleteAccount")));
  Shoot("delete-account");
}

}  // namespace
