#pragma once
// Pointer events for interface elements. The event system reads the input system's pointer
// changes at the start of every frame (the mouse acts as a touch with its left button as the
// primary one), finds the top-most element under the pointer and raises the handlers of the
// element's object or its nearest ancestor that has one.
//
// Top-most: among the active, enabled graphics that are raycast targets, contain the point
// (inside every mask above them) and are not below a canvas group that lets pointers through,
// the one of the root canvas with the highest sorting order, then the last one drawn (later in
// the hierarchy is drawn on top).
//
// Keyboard focus: one selected object. A press of the primary pointer selects the nearest object
// at or above the hit that has an ISelectHandler (none when nothing there has one), after
// deselecting the old one. The frame's typing (text and editing keys) goes, in order with the
// pointer events, to the selected object's ITextInputHandlers; the input system's text input is
// on while one of them wants typing. A selected object that is switched off or destroyed is
// dropped.
#include "Engine/GameObject.h"
#include "Engine/Ref.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zr::Engine {
class World;
namespace Input {
class InputSystem;
}
}  // namespace Zr::Engine

namespace Zr::Engine::UI {

class Graphic;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
  int PointerId = -1;  // -1 the mouse, else the touch id
  PointerButton Button = PointerButton::Left;
  glm::vec2 Position{0.0f};  // screen pixels from the lower-left corner
  glm::vec2 Delta{0.0f};
  glm::vec2 PressPosition{0.0f};
  Ref<GameObject> PointerEnter;           // the object under the pointer
  Ref<GameObject> PointerPress;           // the object that took the press
  Ref<GameObject> PointerDrag;            // the object being dragged
  Ref<GameObject> PointerCurrentRaycast;  // the raycast hit of this event
  bool Dragging = false;
  bool EligibleForClick = false;
  // The primary pointer button: the left mouse button or a touch.
  bool IsPrimary() const noexcept { return Button == PointerButton::Left; }
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& data) = 0;
};
class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& data) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};

class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
class ITextInputHandler {
 public:
  virtual ~ITextInputHandler() = default;
  // Typed text, UTF-8.
  virtual void OnTextInput(const std::string& text) = 0;
  // A press or repeat of a key, by the input system's name ("backspace", "enter", ...).
  virtual void OnEditKey(std::string_view key) = 0;
  // Whether it takes typing now (a field being edited).
  virtual bool WantsTextInput() const = 0;
};

class EventSystem {
 public:
  // Reads `input`'s pointer changes at the start of each of `world`'s frames; create it after
  // the input system is attached to the world, so it reads the frame's own input. The handlers'
  // errors are reported to the world's log and the event stream goes on.
  EventSystem(World& world, Input::InputSystem& input);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // Every hit at a screen point, top-most first.
  std::vector<Graphic*> RaycastAll(glm::vec2 screen) const;
  // The object of the top-most hit, or null.
  GameObject* RaycastTop(glm::vec2 screen) const;

  // Distance in pixels a pressed pointer moves before a drag begins (which cancels the click).
  float DragThreshold() const noexcept;
  void SetDragThreshold(float pixels) noexcept;

  // The object that has the keyboard, or null.
  GameObject* SelectedGameObject() const;
  // Deselects the old object and selects `object` (null: none); nothing when it is selected already.
  void SetSelectedGameObject(GameObject* object);

  // Handles the input system's pointer changes and typing of this frame (the frame-start hook
  // calls it).
  void Process();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// The nearest object at or above `object` with an active, enabled component implementing H.
template <class H>
GameObject* GetEventHandler(GameObject* object) {
  for (GameObject* o = object; o; o = o->Parent())
    for (const auto& c : o->Components()) {
      auto* handler = dynamic_cast<H*>(c.get());
      if (!handler) continue;
      if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsActiveAndEnabled()) continue;
      return o;
    }
  return nullptr;
}

}  // namespace Zr::Engine::UI
