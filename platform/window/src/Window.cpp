/*
 * Opens an SDL window with an OpenGL context and, once per PumpEvents call, passes what happened
 * to the world and the input system. Size, focus, pause, close requests and gamepad connections
 * are handled here; the remaining events go to the SdlInputTranslator, which resize keeps supplied
 * with the current size and scale. Two units are in play: window units, which SDL uses for mouse
 * events, and drawable pixels, which the world uses. DpiScale converts between them.
 */
#include "Engine/Platform/Window.h"

#include "Engine/Input.h"
#include "Engine/Platform/SdlInput.h"
#include "Engine/World.h"

#include <Zr/Exceptions.h>
#include <fmt/format.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <map>

namespace Zr::Engine::Platform {

struct Window::Impl {
  SDL_Window* Handle = nullptr;
  SDL_GLContext Context = nullptr;
  SdlInputTranslator Input;
  // Open gamepads by SDL's instance id, the id that a removal event carries.
  std::map<SDL_JoystickID, SDL_GameController*> Pads;
};

namespace {
// The attributes are SDL globals that stay set, so each attempt sets all three. Gives null when
// the driver refuses.
SDL_GLContext TryContext(SDL_Window* w, int profile, int major, int minor) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
  return SDL_GL_CreateContext(w);
}
}  // namespace

// If this throws, the destructor does not run, so each failure path releases what was made so far.
Window::Window(const WindowOptions& options) : m_impl(std::make_unique<Impl>()) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
    throw Zr::InvalidOperationException(fmt::format("No display for a window: {0}", SDL_GetError()));
  // SDL reads these when it creates the window, so they must be set before that.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (options.Hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options.Resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.HighDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  m_impl->Handle = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    options.Width, options.Height, flags);
  if (!m_impl->Handle) {
    // Copied before the cleanup, whose SDL calls could replace the message.
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    throw Zr::InvalidOperationException(fmt::format("Cannot open a window: {0}", why));
  }
  m_impl->Context = TryContext(m_impl->Handle, SDL_GL_CONTEXT_PROFILE_CORE, 3, 3);
  if (!m_impl->Context) {
    m_impl->Context = TryContext(m_impl->Handle, SDL_GL_CONTEXT_PROFILE_ES, 3, 0);
    // True only if desktop GL failed and the ES context was created.
    m_es = m_impl->Context != nullptr;
  }
  if (!m_impl->Context) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(m_impl->Handle);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    throw Zr::InvalidOperationException(fmt::format("No OpenGL 3.3 or OpenGL ES 3.0 context: {0}", why));
  }
  SDL_GL_MakeCurrent(m_impl->Handle, m_impl->Context);
  // Acts on the current context, so it follows SDL_GL_MakeCurrent. A driver that refuses the
  // setting is not treated as an error.
  SDL_GL_SetSwapInterval(options.VSync ? 1 : 0);
  // A desktop starts with text input on; it is on only while a text field has the keyboard.
  SDL_StopTextInput();
}

Window::~Window() {
  // Pads and context go before the window and the subsystems they depend on.
  for (auto& [id, pad] : m_impl->Pads) SDL_GameControllerClose(pad);
  SDL_GL_DeleteContext(m_impl->Context);
  SDL_DestroyWindow(m_impl->Handle);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

glm::ivec2 Window::DrawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(m_impl->Handle, &w, &h);
  // At least 1 by 1, even when SDL reports 0.
  return {std::max(w, 1), std::max(h, 1)};
}

// Taken from the widths alone: 2560 pixels across 1280 units gives 2. A window of width 0 gives 1.
float Window::DpiScale() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(m_impl->Handle, &w, &h);
  return w > 0 ? static_cast<float>(DrawableSize().x) / static_cast<float>(w) : 1.0f;
}

// Needs this window's context to be current; a string the driver does not give shows as "?".
std::string Window::Describe() const {
  auto text = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return fmt::format("OpenGL{0} {1} on {2}", m_es ? " ES" : "", text(GL_VERSION), text(GL_RENDERER));
}

void Window::PushMouseButton(glm::vec2 screen, bool down) {
  int w = 0, h = 0;
  SDL_GetWindowSize(m_impl->Handle, &w, &h);
  const float scale = DpiScale();
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(m_impl->Handle);
  // Not SDL_TOUCH_MOUSEID, which the translator would drop.
  e.button.which = 0;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(screen.x / scale);
  // The reverse of the translator's Point: with a height of 720 and a scale of 2, y 1400 becomes
  // 720 - 700 = 20, which is turned back into 1400 when read.
  e.button.y = h - static_cast<int>(screen.y / scale);
  // Only a negative result is an error; 0 means that an event filter dropped it.
  if (SDL_PushEvent(&e) < 0)
    throw Zr::InvalidOperationException(fmt::format("Cannot queue a mouse button: {0}", SDL_GetError()));
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(m_impl->Handle); }

void Window::MakeCurrent() {
  if (SDL_GL_MakeCurrent(m_impl->Handle, m_impl->Context) != 0)
    throw Zr::InvalidOperationException(
        fmt::format("Cannot make the GL context current: {0}", SDL_GetError()));
}

bool Window::PumpEvents(World& world, Input::InputSystem* input) {
  auto resize = [&] {
    auto size = DrawableSize();
    // The world hears only of real changes, while the translator below is updated each time, as
    // the scale can change too.
    if (size.x != world.ScreenWidth() || size.y != world.ScreenHeight()) world.SetScreenSize(size.x, size.y);
    int w = 0, h = 0;
    SDL_GetWindowSize(m_impl->Handle, &w, &h);
    m_impl->Input.SetScreen(w, h, DpiScale());
  };
  // A world seen for the first time gets its size before any event is handled.
  if (m_sizedWorld != &world) {
    m_sizedWorld = &world;
    resize();
  }
  // Text input (on a phone, the on-screen keyboard) follows the text field with the keyboard.
  if (input && input->TextInputActive() != (SDL_IsTextInputActive() == SDL_TRUE)) {
    // Runs only when SDL's state differs from the wanted one, so start and stop are not repeated
    // on each call.
    if (input->TextInputActive())
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // The loop still drains the queue, so events behind the quit are handled as well.
        m_closeRequested = true;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            resize();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            world.SetApplicationFocus(true);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            world.SetApplicationFocus(false);
            break;
          case SDL_WINDOWEVENT_MINIMIZED:
            world.SetApplicationPause(true);
            break;
          case SDL_WINDOWEVENT_RESTORED:
            world.SetApplicationPause(false);
            break;
          case SDL_WINDOWEVENT_CLOSE:
            // SDL adds its own SDL_QUIT only when the last window closes, so this event counts
            // too.
            m_closeRequested = true;
            break;
          default:
            break;
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // Here "which" is a device index, but on removal it is an instance id, so the pad is
        // stored under the latter. SDL also sends this event for pads connected at startup.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
          m_impl->Pads[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = m_impl->Pads.find(e.cdevice.which); it != m_impl->Pads.end()) {
          SDL_GameControllerClose(it->second);
          m_impl->Pads.erase(it);
        }
        break;
      default:
        // Without an input system these events are taken off the queue and dropped.
        if (input) m_impl->Input.Translate(e, *input);
        break;
    }
  }
  // The flag is not cleared here, so later calls keep returning false.
  return !m_closeRequested;
}

}  // namespace Zr::Engine::Platform
