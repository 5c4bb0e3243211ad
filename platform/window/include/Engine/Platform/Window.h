#pragma once
// The desktop window: an SDL2 window with an OpenGL context (desktop GL 3.3 core, else
// OpenGL ES 3.0), its events fed to the world (screen size, focus, quit) and to the input system
// (keyboard, mouse, the mouse as the primary touch, touches, gamepads).
//
// Nothing here is needed in headless runs: the engine works without a window.
#include <glm/glm.hpp>

#include <memory>
#include <string>

namespace Zr::Engine {
class World;
namespace Input {
class InputSystem;
}
}  // namespace Zr::Engine

namespace Zr::Engine::Platform {

struct WindowOptions {
  std::string Title = "ZibbleRaiders";
  int Width = 1280;
  int Height = 720;
  bool Hidden = false;  // offscreen work (screenshots, benchmarks)
  bool Resizable = true;
  bool VSync = true;
  bool HighDpi = true;
};

class Window {
 public:
  // Throws Zr::InvalidOperationException, with SDL's reason, when there is no display or no
  // OpenGL context of either kind. The context is current on this thread afterwards.
  explicit Window(const WindowOptions& options = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds pending events: the drawable size to World::SetScreenSize (also at once when the world
  // is first seen), focus to World::SetApplicationFocus, input to `input` when given. False once
  // the window was asked to close.
  bool PumpEvents(World& world, Input::InputSystem* input);
  void SwapBuffers();
  // Makes this window's GL context the current one of the calling thread (with several windows).
  void MakeCurrent();

  // Pixels of the GL drawable (can exceed the window's size on high-density screens).
  glm::ivec2 DrawableSize() const;
  // Drawable pixels per window unit.
  float DpiScale() const;
  bool IsOpenGlEs() const noexcept { return m_es; }
  // "OpenGL 3.3 (Core Profile) Mesa ..." as the driver reports it.
  std::string Describe() const;
  bool CloseRequested() const noexcept { return m_closeRequested; }
  // Queues a press (or a release) of the left mouse button at a point in drawable pixels (origin
  // at the bottom left, as the world's screen has it) in SDL's own event queue, so the next
  // PumpEvents reads it as it would read the user's: scripted runs click through the real path.
  void PushMouseButton(glm::vec2 screen, bool down);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_es = false;
  bool m_closeRequested = false;
  World* m_sizedWorld = nullptr;
};

}  // namespace Zr::Engine::Platform
