#include "RenderTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Input.h"

namespace RenderTests {
namespace {

using namespace Zr::Engine;

// A second, visible window on the virtual display: its drawable size reaches the world, and the
// frame it draws is swapped without error.
TEST_F(GlTest, AWindowSizesTheWorldAndPresentsFrames) {
  Platform::WindowOptions o;
  o.Title = "window test";
  o.Width = 80;
  o.Height = 60;
  o.Resizable = false;
  o.VSync = false;
  Platform::Window window(o);
  Logger log;
  Input::InputSystem input(log);
  EXPECT_TRUE(window.PumpEvents(*World, &input));
  EXPECT_EQ(World->ScreenWidth(), window.DrawableSize().x);
  EXPECT_EQ(World->ScreenHeight(), window.DrawableSize().y);
  EXPECT_NE(window.Describe().find("OpenGL"), std::string::npos);
  // This window's context is current now: a renderer of its own draws into it.
  Platform::GlRenderer renderer;
  RenderPipelineManager::SetBackend(&renderer);
  auto& cam = World->CreateGameObject("Camera").AddComponent<Camera>();
  cam.SetClearFlags(CameraClearFlags::SolidColor);
  cam.SetBackgroundColor({0, 1, 0, 1});
  Clock.Advance(0.016);
  World->Tick();
  int w = 0, h = 0;
  auto pixels = renderer.ReadPixels(nullptr, w, h);
  ASSERT_EQ(w, World->ScreenWidth());
  EXPECT_EQ(pixels[1], 255);  // green
  window.SwapBuffers();
  EXPECT_TRUE(renderer.Errors().empty());
  RenderPipelineManager::SetBackend(&Renderer());
  World.reset();
}

}  // namespace
}  // namespace RenderTests
