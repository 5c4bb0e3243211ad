#pragma once
// The input system: devices fed by injected events (a window backend feeds them later), named
// action maps, actions with default bindings and stable binding ids, binding overrides saved to
// and loaded from JSON text.
//
// Control paths are "<Device>/control", compared without regard to case; "*" matches any run of
// characters ("<Touchscreen>/touch*/press" is every touch's press). Devices and their controls:
//   <Keyboard>/<key name>            ("space", "a", "escape", "leftArrow", ...), 1 while held
//   <Mouse>/leftButton, rightButton, middleButton, position (x, y), scroll (x, y),
//          delta (x, y): the motion of this frame; the deltas queued before one Update add up and
//          the control returns to (0, 0) at the next Update that brings none
//   <Touchscreen>/touch<N>/press, touch<N>/position, and primary press / position
//   <Gamepad>/buttonSouth, buttonEast, ..., leftStick, rightStick (x, y), leftTrigger, ...
// Queued events are applied in order by Update(), which runs at the start of every frame.
//
// Composite bindings: AddCompositeBinding("2DVector").With("up", "<Keyboard>/w").With("down", ...)
// adds one binding entry for the composite followed by one entry per part, each part with its own
// stable id and its own override. A "2DVector" reads each part as a button (pressed at 0.5 or
// more) and gives (right - left, up - down) normalised, so a diagonal is as long as a straight
// push, as with a stick at full tilt. Like any binding, it competes with the action's other
// bindings by magnitude: the largest value wins.
#include "Engine/Log.h"

#include <Zr/Delegate.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {
class World;
}

namespace Zr::Engine::Input {

class InputAction;
class InputActionMap;
class InputSystem;

enum class InputActionType { Value = 0, Button = 1, PassThrough = 2 };
enum class InputActionPhase { Disabled = 0, Waiting = 1, Started = 2, Performed = 3, Canceled = 4 };
enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct CallbackContext {
  InputAction* Action = nullptr;
  InputActionPhase Phase = InputActionPhase::Waiting;
  glm::vec2 Value{0.0f};
  std::string Control;  // the control path that caused it
  float ReadValue() const noexcept { return Value.x; }
  glm::vec2 ReadVector2() const noexcept { return Value; }
};

struct InputBinding {
  std::string Id;    // GUID text, stable across runs
  std::string Path;  // for a composite: its kind ("2DVector")
  std::string Interactions;
  std::string Processors;
  std::optional<std::string> OverridePath;
  std::optional<std::string> OverrideInteractions;
  std::optional<std::string> OverrideProcessors;
  std::string Name;  // a composite part: "up", "down", "left" or "right"
  bool IsComposite = false;
  bool IsPartOfComposite = false;  // belongs to the nearest composite entry before it

  const std::string& EffectivePath() const noexcept { return OverridePath ? *OverridePath : Path; }
  bool HasOverride() const noexcept { return OverridePath || OverrideInteractions || OverrideProcessors; }
};

// One change of a pointer in a frame's input, in the order the events came: the mouse (pointer
// id -1; buttons 0 left, 1 right, 2 middle) and each touch (its touch id; always button 0, so a
// touch acts as the primary button). Positions are screen pixels from the lower-left corner.
struct PointerEvent {
  enum class Kind { Down = 0, Up = 1, Move = 2 };
  Kind Type = Kind::Move;
  int PointerId = -1;
  int Button = 0;
  glm::vec2 Position{0.0f};
  std::size_t Order = 0;  // place among the frame's pointer and text events
};

// Typing in a frame's input, in the order it came: text the keyboard (or its input method)
// produced, and each press or repeat of a key, for the editing keys of a focused text field.
struct TextEvent {
  enum class Kind { Text = 0, Key = 1 };
  Kind Type = Kind::Text;
  std::string Value;      // UTF-8 text, or the key's name ("backspace", "leftArrow", "enter", ...)
  std::size_t Order = 0;  // place among the frame's pointer and text events
};

struct Touch {
  int TouchId = 0;
  TouchPhase Phase = TouchPhase::Began;
  glm::vec2 Position{0.0f};
  glm::vec2 StartPosition{0.0f};
  glm::vec2 Delta{0.0f};
};

class InputAction {
 public:
  const std::string& Name() const noexcept { return m_name; }
  InputActionType Type() const noexcept { return m_type; }
  InputActionMap& Map() const noexcept { return *m_map; }

  // A default binding; without an id one is derived from the map, action, index and path,
  // so the same authored bindings get the same ids in every run.
  InputBinding& AddBinding(std::string path, std::string interactions = {}, std::string processors = {},
                           std::string id = {});
  const std::vector<InputBinding>& Bindings() const noexcept { return m_bindings; }

  // Adds the parts of the composite just added, in order.
  class CompositeSyntax {
   public:
    // Throws Zr::ArgumentException for a part name the composite does not have and
    // Zr::InvalidOperationException when other bindings were added after the composite.
    CompositeSyntax& With(std::string_view part, std::string path, std::string id = {});

   private:
    friend class InputAction;
    CompositeSyntax(InputAction& action, std::size_t composite) : m_action(&action), m_composite(composite) {}
    InputAction* m_action;
    std::size_t m_composite;
  };
  // A composite binding; "2DVector" (parts "up", "down", "left", "right") is the one kind.
  // Throws Zr::ArgumentException for another kind.
  CompositeSyntax AddCompositeBinding(std::string composite, std::string interactions = {},
                                      std::string processors = {}, std::string id = {});

  // Throws Zr::InvalidOperationException for a composite entry, which has no control of its
  // own: its parts take the overrides.
  void ApplyBindingOverride(std::size_t bindingIndex, std::string path);
  void RemoveAllBindingOverrides();

  bool Enabled() const noexcept { return m_enabled; }
  void Enable();
  void Disable();
  InputActionPhase Phase() const noexcept { return m_enabled ? m_phase : InputActionPhase::Disabled; }

  Zr::MulticastDelegate<void(const CallbackContext&)> Started;
  Zr::MulticastDelegate<void(const CallbackContext&)> Performed;
  Zr::MulticastDelegate<void(const CallbackContext&)> Canceled;

  bool IsPressed() const noexcept { return m_enabled && m_pressed; }
  bool WasPressedThisFrame() const noexcept;
  bool WasReleasedThisFrame() const noexcept;
  bool WasPerformedThisFrame() const noexcept;
  float ReadValue() const noexcept { return m_enabled ? m_value.x : 0.0f; }
  glm::vec2 ReadVector2() const noexcept { return m_enabled ? m_value : glm::vec2(0.0f); }
  // Back to waiting with no value; an action in progress is canceled.
  void Reset();

  InputAction(InputActionMap& map, std::string name, InputActionType type);

 private:
  friend class InputSystem;
  friend class InputActionMap;
  void Evaluate(const std::string& control);
  InputBinding& Add(InputBinding binding);
  glm::vec2 CompositeValue(std::size_t composite, const std::string& control, bool& bound) const;
  void Raise(Zr::MulticastDelegate<void(const CallbackContext&)>& event, InputActionPhase phase,
             const std::string& control);

  InputActionMap* m_map;
  std::string m_name;
  InputActionType m_type;
  std::vector<InputBinding> m_bindings;
  bool m_enabled = false;
  bool m_pressed = false;
  InputActionPhase m_phase = InputActionPhase::Waiting;
  glm::vec2 m_value{0.0f};
  std::uint64_t m_pressedAt = 0, m_releasedAt = 0, m_performedAt = 0;
};

class InputActionMap {
 public:
  const std::string& Name() const noexcept { return m_name; }
  InputSystem& System() const noexcept { return *m_system; }

  // Throws Zr::InvalidOperationException when the name is taken.
  InputAction& AddAction(std::string name, InputActionType type);
  InputAction* FindAction(std::string_view name) const;
  const std::vector<std::unique_ptr<InputAction>>& Actions() const noexcept { return m_actions; }

  void Enable();
  void Disable();
  // True while any of its actions is enabled.
  bool Enabled() const noexcept;

  // {"bindings": [{"action": "Map/Action", "id": ..., "path": ..., "interactions": ...,
  // "processors": ...}]} with one entry per binding that carries an override; an unset member
  // holds the text "null".
  std::string SaveBindingOverridesAsJson() const;
  // Applies each entry to the binding with its id; unknown ids are skipped and logged.
  // Malformed text changes nothing, is logged as an error and returns false.
  bool LoadBindingOverridesFromJson(std::string_view json, bool removeExisting = true);
  void RemoveAllBindingOverrides();

  InputActionMap(InputSystem& system, std::string name);

 private:
  InputSystem* m_system;
  std::string m_name;
  std::vector<std::unique_ptr<InputAction>> m_actions;
};

class InputSystem {
 public:
  explicit InputSystem(Logger& log);
  // Runs Update at the start of each of the world's frames.
  void AttachTo(World& world);

  Logger& Log() const noexcept { return m_log; }

  // Throws Zr::InvalidOperationException when the name is taken.
  InputActionMap& AddActionMap(std::string name);
  InputActionMap* FindActionMap(std::string_view name) const;
  const std::vector<std::unique_ptr<InputActionMap>>& ActionMaps() const noexcept { return m_maps; }

  // Injected device events, applied by the next Update.
  void QueueControl(std::string path, glm::vec2 value);
  void QueueKey(std::string_view key, bool down);
  void QueueMouseButton(std::string_view button, bool down);
  void QueueMousePosition(glm::vec2 position);
  // Motion since the last event; the deltas before one Update add up (<Mouse>/delta).
  void QueueMouseDelta(glm::vec2 delta);
  void QueueTouch(int touchId, TouchPhase phase, glm::vec2 position);
  void QueueGamepadButton(std::string_view button, bool down);
  void QueueGamepadStick(std::string_view stick, glm::vec2 value);
  // Text typed (UTF-8); it reaches text fields only, no action.
  void QueueText(std::string text);
  // A held key's repeat: a text event for the editing keys, no change of the key's control.
  void QueueKeyRepeat(std::string_view key);

  // Applies the queued events in order and raises the actions' callbacks.
  void Update();
  std::uint64_t UpdateCount() const noexcept { return m_updateCount; }

  // Current value of a control (0 when never set).
  glm::vec2 ControlValue(std::string_view path) const;
  const std::vector<Touch>& ActiveTouches() const noexcept { return m_touches; }
  // The pointer changes the last Update applied (the interface's event system reads them).
  const std::vector<PointerEvent>& PointerEvents() const noexcept { return m_pointerEvents; }
  // The typing the last Update applied (the interface's event system hands it to the focused field).
  const std::vector<TextEvent>& TextEvents() const noexcept { return m_textEvents; }

  // Whether a text field has the keyboard: the window backend starts the platform's text input
  // (and, on a phone, its on-screen keyboard) while it is set.
  bool TextInputActive() const noexcept { return m_textInputActive; }
  void SetTextInputActive(bool active) noexcept { m_textInputActive = active; }

  // Whether a binding path names this control.
  static bool PathMatches(std::string_view bindingPath, std::string_view controlPath);

 private:
  friend class InputAction;
  struct Event {
    enum class Kind { Control = 0, Text = 1, Repeat = 2 };
    std::string Path;  // Text: the text; Repeat: the key's name
    glm::vec2 Value{0.0f};
    int TouchId = -1;
    TouchPhase Phase = TouchPhase::Began;
    Kind Type = Kind::Control;
  };
  void ApplyTouch(const Event& e);
  void Apply(const std::string& path, glm::vec2 value);
  void RecordMouse(const std::string& path, glm::vec2 value);
  void RecordKey(const std::string& path, glm::vec2 value);

  Logger& m_log;
  std::vector<std::unique_ptr<InputActionMap>> m_maps;
  std::vector<Event> m_queue;
  std::map<std::string, glm::vec2> m_controls;  // lower-case path -> value
  std::vector<Touch> m_touches;
  std::vector<PointerEvent> m_pointerEvents;
  std::vector<TextEvent> m_textEvents;
  std::size_t m_eventOrder = 0;
  bool m_textInputActive = false;
  std::vector<std::pair<int, int>> m_touchSlots;  // touch id -> slot
  std::uint64_t m_updateCount = 0;
};

}  // namespace Zr::Engine::Input
