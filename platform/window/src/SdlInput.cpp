/*
 * Turns SDL events into queued calls on the input system: keys, text, mouse, touches and gamepads.
 * Translate picks the case by event type, using the name tables for keys and buttons and Point for
 * mouse positions, which flips the y axis and scales to drawable pixels. Between events it
 * remembers whether the mouse is acting as a touch and where both sticks stand. SetScreen has to
 * be called with the current window size before positions come out right, and again after each
 * resize.
 */
#include "Engine/Platform/SdlInput.h"

#include "Engine/Input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace Zr::Engine::Platform {

// Scancodes stand for key positions, not for the characters of the user's layout: the key right of
// Tab is "q" on a French keyboard too. The three range checks rely on SDL numbering those keys in
// a row.
std::string_view KeyName(int scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    static const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    return letters[scancode - SDL_SCANCODE_A];
  }
  // SDL places 0 after 9, as on the keyboard, so SDL_SCANCODE_0 has offset 9 and picks the last
  // entry.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    static const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    return digits[scancode - SDL_SCANCODE_1];
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    static const char* f[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    return f[scancode - SDL_SCANCODE_F1];
  }
  switch (scancode) {
    case SDL_SCANCODE_SPACE:
      return "space";
    case SDL_SCANCODE_RETURN:
      return "enter";
    // Kept apart from the main Enter key, so a binding to "enter" does not react to the keypad.
    case SDL_SCANCODE_KP_ENTER:
      return "numpadEnter";
    case SDL_SCANCODE_ESCAPE:
      return "escape";
    case SDL_SCANCODE_TAB:
      return "tab";
    case SDL_SCANCODE_BACKSPACE:
      return "backspace";
    case SDL_SCANCODE_DELETE:
      return "delete";
    case SDL_SCANCODE_INSERT:
      return "insert";
    case SDL_SCANCODE_HOME:
      return "home";
    case SDL_SCANCODE_END:
      return "end";
    case SDL_SCANCODE_PAGEUP:
      return "pageUp";
    case SDL_SCANCODE_PAGEDOWN:
      return "pageDown";
    case SDL_SCANCODE_LEFT:
      return "leftArrow";
    case SDL_SCANCODE_RIGHT:
      return "rightArrow";
    case SDL_SCANCODE_UP:
      return "upArrow";
    case SDL_SCANCODE_DOWN:
      return "downArrow";
    case SDL_SCANCODE_LSHIFT:
      return "leftShift";
    case SDL_SCANCODE_RSHIFT:
      return "rightShift";
    case SDL_SCANCODE_LCTRL:
      return "leftCtrl";
    case SDL_SCANCODE_RCTRL:
      return "rightCtrl";
    case SDL_SCANCODE_LALT:
      return "leftAlt";
    case SDL_SCANCODE_RALT:
      return "rightAlt";
    case SDL_SCANCODE_LGUI:
      return "leftMeta";
    case SDL_SCANCODE_RGUI:
      return "rightMeta";
    case SDL_SCANCODE_CAPSLOCK:
      return "capsLock";
    case SDL_SCANCODE_GRAVE:
      return "backquote";
    case SDL_SCANCODE_APOSTROPHE:
      return "quote";
    case SDL_SCANCODE_SEMICOLON:
      return "semicolon";
    case SDL_SCANCODE_COMMA:
      return "comma";
    case SDL_SCANCODE_PERIOD:
      return "period";
    case SDL_SCANCODE_SLASH:
      return "slash";
    case SDL_SCANCODE_BACKSLASH:
      return "backslash";
    case SDL_SCANCODE_LEFTBRACKET:
      return "leftBracket";
    case SDL_SCANCODE_RIGHTBRACKET:
      return "rightBracket";
    case SDL_SCANCODE_MINUS:
      return "minus";
    case SDL_SCANCODE_EQUALS:
      return "equals";
    // Translate takes the empty name as a key to swallow without queuing anything.
    default:
      return {};
  }
}

// The names go by position on the pad, in SDL's Xbox-style layout: A is the bottom button, hence
// "buttonSouth".
std::string_view GamepadButtonName(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "buttonSouth";
    case SDL_CONTROLLER_BUTTON_B:
      return "buttonEast";
    case SDL_CONTROLLER_BUTTON_X:
      return "buttonWest";
    case SDL_CONTROLLER_BUTTON_Y:
      return "buttonNorth";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "select";
    case SDL_CONTROLLER_BUTTON_START:
      return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return "leftStickPress";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return "rightStickPress";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "leftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "rightShoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "dpad/up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "dpad/down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "dpad/left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "dpad/right";
    // Buttons without a name here, such as the guide button, are not queued by Translate.
    default:
      return {};
  }
}

namespace {
// Raw values run from -32768 to 32767, so the lowest one divides to slightly below -1 and needs
// the clamp.
float Axis(int raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }
// Works on the stick's distance from the centre rather than on each axis, so the direction is
// kept. A tilt of (0.56, 0) gives (0.56 - 0.12) / 0.88 = 0.5. A corner reading of (1, 1) has
// length 1.41 and is cut to length 1, about (0.71, 0.71).
glm::vec2 DeadZone(glm::vec2 v) {
  const float m = glm::length(v);
  // Also catches a length of zero, which the division below could not take.
  if (m < SdlInputTranslator::StickDeadZone) return glm::vec2(0.0f);
  // Rescaled so that the edge of the dead zone is 0 and full tilt stays 1.
  const float scaled =
      std::min(1.0f, (m - SdlInputTranslator::StickDeadZone) / (1.0f - SdlInputTranslator::StickDeadZone));
  return v / m * scaled;
}
}  // namespace

// With a height of 720 and a scale of 2, the window point (100, 20) becomes (200, 1400): 20 units
// below the top is 700 above the bottom, then doubled.
glm::vec2 SdlInputTranslator::Point(int x, int y) const noexcept {
  return {static_cast<float>(x) * m_scale, static_cast<float>(m_height - y) * m_scale};
}

// The result tells whether the event's type is handled here. It is true even when nothing gets
// queued, as for an unnamed key or a mouse event that SDL made from a finger.
bool SdlInputTranslator::Translate(const SDL_Event& e, Input::InputSystem& input) {
  using Input::TouchPhase;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      auto name = KeyName(e.key.keysym.scancode);
      if (name.empty()) return true;
      // A held key repeats for text editing (backspace) but stays one press for the actions.
      if (e.key.repeat)
        input.QueueKeyRepeat(name);
      else
        input.QueueKey(name, e.type == SDL_KEYDOWN);
      return true;
    }
    case SDL_TEXTINPUT:
      input.QueueText(e.text.text);
      return true;
    case SDL_TEXTEDITING:  // an input method's text still being composed: its result comes as text
      return true;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;  // the finger events bring it
      const glm::vec2 p = Point(e.motion.x, e.motion.y);
      input.QueueMousePosition(p);
      // A movement has no origin, so y only changes sign and the window height plays no part.
      input.QueueMouseDelta(
          {static_cast<float>(e.motion.xrel) * m_scale, -static_cast<float>(e.motion.yrel) * m_scale});
      // Moves count as touch moves only while the left button holds touch 0 down.
      if (m_mouseTouching) input.QueueTouch(0, TouchPhase::Moved, p);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Without this a finger tap would arrive twice, once as touch 0 and once under its own id.
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const glm::vec2 p = Point(e.button.x, e.button.y);
      // Queued before the button, so that the press applies at this point even if no motion event
      // came first.
      input.QueueMousePosition(p);
      // Other buttons, such as the side ones, get no name: they update the position and nothing
      // else.
      const char* name = e.button.button == SDL_BUTTON_LEFT     ? "leftButton"
                         : e.button.button == SDL_BUTTON_RIGHT  ? "rightButton"
                         : e.button.button == SDL_BUTTON_MIDDLE ? "middleButton"
                                                                : nullptr;
      if (name) input.QueueMouseButton(name, down);
      // The left button is the primary touch, so touch controls work with a mouse.
      if (e.button.button == SDL_BUTTON_LEFT && down != m_mouseTouching) {
        // Reached only on a change, so a second press cannot begin touch 0 twice and a release
        // without a press ends nothing.
        m_mouseTouching = down;
        input.QueueTouch(0, down ? TouchPhase::Began : TouchPhase::Ended, p);
      }
      return true;
    }
    case SDL_MOUSEWHEEL:
      input.QueueControl("<Mouse>/scroll", {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
      return true;
    // The mask keeps the low 30 bits of SDL's 64-bit finger id, so adding 1 still fits an int and
    // cannot give 0. For the position, y is flipped as a fraction: (0.25, 0.25) in a 1280 by 720
    // window at scale 1 becomes (320, 540).
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Fingers take ids from 1: id 0 is the mouse.
      const int id = 1 + static_cast<int>(e.tfinger.fingerId & 0x3FFFFFFF);
      // Finger positions are fractions of the window.
      const glm::vec2 pos{e.tfinger.x * static_cast<float>(m_width) * m_scale,
                          (1.0f - e.tfinger.y) * static_cast<float>(m_height) * m_scale};
      const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
      input.QueueTouch(id, phase, pos);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto name = GamepadButtonName(e.cbutton.button);
      if (!name.empty()) input.QueueGamepadButton(name, e.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    // SDL reports one axis per event, while a stick is queued as a pair. The other axis therefore
    // comes from the remembered stick.
    case SDL_CONTROLLERAXISMOTION: {
      const float v = Axis(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          m_leftStick.x = v;
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          m_leftStick.y = -v;
          break;  // SDL's y grows downwards
        case SDL_CONTROLLER_AXIS_RIGHTX:
          m_rightStick.x = v;
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          m_rightStick.y = -v;
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          // Triggers are queued at once as a single value from 0 to 1, without the sticks' dead
          // zone.
          input.QueueControl("<Gamepad>/leftTrigger", {std::max(0.0f, v), 0.0f});
          return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          input.QueueControl("<Gamepad>/rightTrigger", {std::max(0.0f, v), 0.0f});
          return true;
        default:
          return true;
      }
      // Only the four stick axes get this far; triggers and unknown axes have returned above.
      const bool left =
          e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
      // The members hold the raw tilt and the dead zone is applied to a copy, so rescaling does
      // not build up from event to event.
      input.QueueGamepadStick(left ? "leftStick" : "rightStick", DeadZone(left ? m_leftStick : m_rightStick));
      return true;
    }
    // Window, quit and device events end here, among others.
    default:
      return false;
  }
}

}  // namespace Zr::Engine::Platform
