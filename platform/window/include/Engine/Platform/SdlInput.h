#pragma once
// SDL events turned into the input system's device events. Separate from the window so that it
// runs without a display (tests feed it made-up events).
#include <glm/glm.hpp>

#include <string_view>

union SDL_Event;

namespace Zr::Engine::Input {
class InputSystem;
}

namespace Zr::Engine::Platform {

// The input system's name of an SDL scancode ("space", "a", "leftArrow", "f6", ...); empty for
// keys the input system has no name for.
std::string_view KeyName(int scancode);
// "buttonSouth", "start", "dpad/up", ...; empty for unknown buttons.
std::string_view GamepadButtonName(int button);

class SdlInputTranslator {
 public:
  // Window size in the events' units, to turn SDL's top-left origin into the input system's
  // lower-left one; `scale` turns window units into drawable pixels.
  void SetScreen(int windowWidth, int windowHeight, float scale) noexcept {
    m_width = windowWidth;
    m_height = windowHeight;
    m_scale = scale;
  }
  // True when the event was an input event (and was queued).
  bool Translate(const SDL_Event& e, Input::InputSystem& input);

  // Sticks move less than this count as centred.
  static constexpr float StickDeadZone = 0.12f;

 private:
  glm::vec2 Point(int x, int y) const noexcept;
  int m_width = 1;
  int m_height = 1;
  float m_scale = 1.0f;
  bool m_mouseTouching = false;
  glm::vec2 m_leftStick{0.0f}, m_rightStick{0.0f};
};

}  // namespace Zr::Engine::Platform
