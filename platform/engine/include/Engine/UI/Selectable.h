#pragma once
// Controls that react to pointers: the selectable base with its states, the button, the toggle
// and the slider. A control is interactable when its own flag is set and the canvas groups above
// it allow interaction; it reacts to the primary pointer button only.
#include "Engine/Events.h"
#include "Engine/RectTransform.h"
#include "Engine/UI/CanvasGroup.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Graphic.h"

#include <glm/glm.hpp>

namespace Zr::Engine::UI {

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Disabled = 3 };

// The target graphic's tint per state, faded over FadeDuration seconds of real time.
struct ColorBlock {
  glm::vec4 NormalColor{1.0f};
  glm::vec4 HighlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  glm::vec4 PressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 DisabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float ColorMultiplier = 1.0f;
  float FadeDuration = 0.1f;
  static void Reflect(Zr::ClassBuilder<ColorBlock>& c);
};

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ICanvasGroupListener {
 public:
  enum class Transition { None = 0, ColorTint = 1 };

  bool Interactable() const noexcept { return m_interactable; }
  void SetInteractable(bool interactable);
  // Its flag, and the canvas groups above it allow interaction.
  bool IsInteractable() const noexcept { return m_interactable && m_groupsAllowInteraction; }
  SelectionState CurrentSelectionState() const noexcept;
  Graphic* TargetGraphic() const noexcept { return m_targetGraphic.Get(); }
  void SetTargetGraphic(Graphic* graphic);
  const ColorBlock& Colors() const noexcept { return m_colors; }
  void SetColors(const ColorBlock& colors);

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnPointerEnter(PointerEventData& data) override;
  void OnPointerExit(PointerEventData& data) override;
  void OnCanvasGroupChanged() override;

  static void Reflect(Zr::ClassBuilder<Selectable>& c);

 protected:
  Selectable() = default;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override { OnCanvasGroupChanged(); }
  void OnApplicationFocus(bool hasFocus) override;
  // Shows the current state (its colour on the target graphic).
  void ShowState(bool instant);
  virtual void DoStateTransition(SelectionState state, bool instant);

  bool m_interactable = true;
  Transition m_transition = Transition::ColorTint;
  Ref<Graphic> m_targetGraphic;
  ColorBlock m_colors;
  bool m_isPointerDown = false;
  bool m_isPointerInside = false;
  bool m_groupsAllowInteraction = true;
};

// Raises its click event list when clicked while interactable.
class Button final : public Selectable, public IPointerClickHandler {
 public:
  EventList<>& OnClick() noexcept { return m_onClick; }
  void OnPointerClick(PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<Button>& c);

 private:
  EventList<> m_onClick;
};

// On or off; a click flips it. Its graphic (the check mark) is shown while it is on.
class Toggle final : public Selectable, public IPointerClickHandler {
 public:
  bool IsOn() const noexcept { return m_isOn; }
  // Raises the value event when the value changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  EventList<bool>& OnValueChanged() noexcept { return m_onValueChanged; }
  void OnPointerClick(PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<Toggle>& c);

 protected:
  void OnEnable() override;

 private:
  void ShowGraphic();
  bool m_isOn = true;
  Ref<Graphic> m_graphic;
  EventList<bool> m_onValueChanged;
};

// A value between a minimum and a maximum, shown by a fill rect and a handle rect whose anchors
// follow it; pressing or dragging along its area sets the value.
class Slider final : public Selectable, public IDragHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  float Value() const noexcept { return m_value; }
  // Clamped (and rounded for whole numbers); raises the value event when it changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float MinValue() const noexcept { return m_minValue; }
  float MaxValue() const noexcept { return m_maxValue; }
  void SetRange(float minValue, float maxValue);
  bool WholeNumbers() const noexcept { return m_wholeNumbers; }
  // 0 at the minimum, 1 at the maximum.
  float NormalizedValue() const noexcept;
  void SetNormalizedValue(float value) { SetValue(m_minValue + (m_maxValue - m_minValue) * value); }
  EventList<float>& OnValueChanged() noexcept { return m_onValueChanged; }

  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<Slider>& c);

 protected:
  void OnEnable() override;

 private:
  void Set(float value, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& data);
  float ClampValue(float value) const;
  int Axis() const noexcept {
    return m_direction == Direction::LeftToRight || m_direction == Direction::RightToLeft ? 0 : 1;
  }
  bool Reversed() const noexcept {
    return m_direction == Direction::RightToLeft || m_direction == Direction::TopToBottom;
  }

  Ref<RectTransform> m_fillRect;
  Ref<RectTransform> m_handleRect;
  Direction m_direction = Direction::LeftToRight;
  float m_minValue = 0.0f;
  float m_maxValue = 1.0f;
  bool m_wholeNumbers = false;
  float m_value = 0.0f;
  EventList<float> m_onValueChanged;
};

// A scrolling view: dragging moves its content inside the viewport; with clamped movement the
// content never leaves a gap at the viewport's edges.
class ScrollRect final : public Behaviour,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler {
 public:
  enum class MovementType { Unrestricted = 0, Clamped = 2 };

  RectTransform* Content() const noexcept { return m_content.Get(); }
  // The viewport: its own rect when none is set.
  RectTransform* Viewport() const;
  // 0 at the left (bottom) end, 1 at the right (top) end of the content; 0 when it fits.
  glm::vec2 NormalizedPosition() const;
  void SetNormalizedPosition(glm::vec2 position);
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(value, 0); }
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPositionOnAxis(value, 1); }
  EventList<glm::vec2>& OnValueChanged() noexcept { return m_onValueChanged; }

  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  static void Reflect(Zr::ClassBuilder<ScrollRect>& c);

 protected:
  void LateUpdate() override;

 private:
  void SetNormalizedPositionOnAxis(float value, int axis);
  // The content's and the viewport's bounds in the viewport's space.
  bool Bounds(Zr::Engine::Rect& content, Zr::Engine::Rect& view) const;
  void SetContentPosition(glm::vec2 anchored);
  glm::vec2 ClampOffset(glm::vec2 anchored) const;

  Ref<RectTransform> m_content;
  Ref<RectTransform> m_viewport;
  bool m_horizontal = true;
  bool m_vertical = true;
  MovementType m_movementType = MovementType::Clamped;
  EventList<glm::vec2> m_onValueChanged;
  bool m_dragging = false;
  glm::vec2 m_pointerStart{0.0f};
  glm::vec2 m_contentStart{0.0f};
  glm::vec2 m_lastNormalized{-1.0f};
};

namespace Detail {
void RegisterControls(Zr::ModuleBuilder& m);
}

}  // namespace Zr::Engine::UI
