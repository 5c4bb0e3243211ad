/*
 * Implements the state, input and layout logic of the interactive UI controls and of the scrolling
 * view. Pointer, focus and group events update a few flags in the common base class, which derives
 * one visual state from them and fades the target graphic's colour to match. Button, toggle and
 * slider build on that base, changing a value or raising an event only while they are active and
 * interactable. The slider funnels its changes through one setter that clamps, redraws and then
 * notifies. The scroll view stands apart from that base: dragging, normalized positioning and the
 * per-frame correction all end in one method that clamps and moves the content.
 */
#include "Engine/UI/Selectable.h"

#include "Engine/World.h"

#include <algorithm>
#include <cmath>

namespace Zr::Engine::UI {

// --- Selectable ---------------------------------------------------------------------------------

void ColorBlock::Reflect(Zr::ClassBuilder<ColorBlock>& c) {
  // The strings are the registered names and are independent of the C++ member names, so renaming
  // a member leaves them as they are.
  c.Name("Engine.UI.ColorBlock")
      .Field<&ColorBlock::NormalColor>("m_normalColor")
      .Field<&ColorBlock::HighlightedColor>("m_highlightedColor")
      .Field<&ColorBlock::PressedColor>("m_pressedColor")
      .Field<&ColorBlock::DisabledColor>("m_disabledColor")
      .Field<&ColorBlock::ColorMultiplier>("m_colorMultiplier")
      .Field<&ColorBlock::FadeDuration>("m_fadeDuration");
}

void Selectable::Reflect(Zr::ClassBuilder<Selectable>& c) {
  c.Name("Engine.UI.Selectable")
      .Base<Behaviour>()
      .Abstract()
      .NoConstructor()
      .Field<&Selectable::m_interactable>("m_interactable")
      .Field<&Selectable::m_transition>("m_transition")
      .Field<&Selectable::m_targetGraphic>("m_targetGraphic")
      .Field<&Selectable::m_colors>("m_colors")
      .Method<&Selectable::SetInteractable>("SetInteractable");
}

// The order of the tests is the priority: disabled beats pressed, and pressed beats highlighted. A
// held control therefore stays Pressed when the pointer leaves it, and a control with both flags
// set still shows Disabled while it is not interactable.
SelectionState Selectable::CurrentSelectionState() const noexcept {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (m_isPointerDown) return SelectionState::Pressed;
  if (m_isPointerInside) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::SetInteractable(bool interactable) {
  // Setting the same value again returns early, so it does not start another fade.
  if (m_interactable == interactable) return;
  m_interactable = interactable;
  ShowState(false);
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
  m_targetGraphic = graphic;
  // Applied instantly, so a newly assigned graphic takes the current state's colour without a
  // visible fade.
  ShowState(true);
}

void Selectable::SetColors(const ColorBlock& colors) {
  m_colors = colors;
  ShowState(false);
}

void Selectable::Awake() {
  // An assigned target is kept; only an empty one falls back to a Graphic on the same object.
  if (!m_targetGraphic) m_targetGraphic = GetComponent<Graphic>();
}

// Overrides in Toggle and Slider call this first. The group permission is read afresh and an old
// press is dropped before ShowState, because the shown state depends on these values.
void Selectable::OnEnable() {
  m_groupsAllowInteraction = CanvasGroup::AllowsInteraction(GetGameObject());
  m_isPointerDown = false;
  ShowState(true);
}

void Selectable::OnDisable() {
  m_isPointerDown = m_isPointerInside = false;
  // Calls DoStateTransition directly, since ShowState does nothing for a component that is not
  // active and enabled. The graphic is left in the normal colour, even if the control is not
  // interactable.
  DoStateTransition(SelectionState::Normal, true);
}

// Losing focus in the middle of a press can mean that the pointer-up never arrives, which would
// leave the control stuck in Pressed. Gaining focus, or losing it without a press, changes
// nothing.
void Selectable::OnApplicationFocus(bool hasFocus) {
  if (hasFocus || !m_isPointerDown) return;
  m_isPointerDown = false;
  ShowState(true);
}

void Selectable::OnCanvasGroupChanged() {
  // A detached component counts as not allowed, and the check comes first so that the game object
  // is not asked for in that case.
  const bool allowed = IsAttached() && CanvasGroup::AllowsInteraction(GetGameObject());
  if (allowed == m_groupsAllowInteraction) return;
  // The flag is updated even while the component is inactive; only the redraw depends on being
  // active.
  m_groupsAllowInteraction = allowed;
  if (IsActiveAndEnabled()) ShowState(false);
}

// Gate for the event handlers and setters: they may change flags at any time, but the graphic is
// touched only while the component is attached, active and enabled.
void Selectable::ShowState(bool instant) {
  if (IsAttached() && IsActiveAndEnabled()) DoStateTransition(CurrentSelectionState(), instant);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
  if (m_transition != Transition::ColorTint) return;
  Graphic* target = m_targetGraphic.Get();
  if (!target) return;
  // Any state other than the three tested here gets the normal colour.
  const glm::vec4 color = state == SelectionState::Highlighted ? m_colors.HighlightedColor
                          : state == SelectionState::Pressed   ? m_colors.PressedColor
                          : state == SelectionState::Disabled  ? m_colors.DisabledColor
                                                               : m_colors.NormalColor;
  // The multiplier scales all four components, alpha included: 0.5 with a multiplier of 2 becomes
  // 1.0. An instant change is a fade of zero duration.
  target->CrossFadeColor(color * m_colors.ColorMultiplier, instant ? 0.0f : m_colors.FadeDuration, true);
}

void Selectable::OnPointerDown(PointerEventData& data) {
  if (!data.IsPrimary()) return;
  // Recorded even when the control is not interactable, because CurrentSelectionState masks it. If
  // the control becomes interactable while still held, it shows Pressed.
  m_isPointerDown = true;
  ShowState(false);
}

void Selectable::OnPointerUp(PointerEventData& data) {
  if (!data.IsPrimary()) return;
  m_isPointerDown = false;
  ShowState(false);
}

// Unlike down and up, hovering does not depend on which button the event carries.
void Selectable::OnPointerEnter(PointerEventData&) {
  m_isPointerInside = true;
  ShowState(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
  m_isPointerInside = false;
  ShowState(false);
}

// --- Button, Toggle -----------------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData& data) {
  // Checked again at click time, because the control may have been disabled between the press and
  // the click.
  if (!data.IsPrimary() || !IsActiveAndEnabled() || !IsInteractable()) return;
  m_onClick.Invoke();
}

void Button::Reflect(Zr::ClassBuilder<Button>& c) {
  c.Name("Engine.UI.Button").Base<Selectable>().Field<&Button::m_onClick>("m_onClick");
}

void Toggle::SetIsOn(bool on) {
  // No event for an unchanged value, which also stops two toggles that set each other from looping
  // forever once they agree.
  if (m_isOn == on) return;
  m_isOn = on;
  // The graphic is updated before the event, so listeners see it already matching the new value.
  ShowGraphic();
  m_onValueChanged.Invoke(m_isOn);
}

// Refreshes the graphic even if the value is unchanged.
void Toggle::SetIsOnWithoutNotify(bool on) {
  m_isOn = on;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (Graphic* g = m_graphic.Get()) g->SetEnabled(m_isOn);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  // Brings the graphic in line with m_isOn, which can hold a value that never passed through a
  // setter.
  ShowGraphic();
}

void Toggle::OnPointerClick(PointerEventData& data) {
  if (!data.IsPrimary() || !IsActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!m_isOn);
}

void Toggle::Reflect(Zr::ClassBuilder<Toggle>& c) {
  c.Name("Engine.UI.Toggle")
      .Base<Selectable>()
      .Field<&Toggle::m_isOn>("m_isOn")
      .Field<&Toggle::m_graphic>("m_graphic")
      .Field<&Toggle::m_onValueChanged>("m_onValueChanged")
      .Method<&Toggle::SetIsOn>("SetIsOn");
}

// --- Slider -------------------------------------------------------------------------------------

float Slider::ClampValue(float value) const {
  // The range may be given backwards, but std::clamp requires the lower bound first, so the bounds
  // are sorted. NaN and both infinities become the lower bound.
  const float lo = std::min(m_minValue, m_maxValue), hi = std::max(m_minValue, m_maxValue);
  float v = std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
  if (m_wholeNumbers) v = std::round(v);
  return v;
}

// An empty range gives 0 instead of a division by zero. A backwards range works too: with min 10,
// max 0 and value 7.5 the result is -2.5 / -10 = 0.25.
float Slider::NormalizedValue() const noexcept {
  if (m_maxValue == m_minValue) return 0.0f;
  return std::clamp((m_value - m_minValue) / (m_maxValue - m_minValue), 0.0f, 1.0f);
}

void Slider::Set(float value, bool notify) {
  const float v = ClampValue(value);
  // The visuals are refreshed even for an equal value, because SetRange may have moved its
  // relative position: 5 is halfway in 0..10 but a quarter of the way in 0..20. No event is raised
  // then.
  if (v == m_value) {
    UpdateVisuals();
    return;
  }
  m_value = v;
  UpdateVisuals();
  if (notify) m_onValueChanged.Invoke(m_value);
}

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

// Passing the current value back through Set fits it to the new range. A value of 8 with a new
// range of 0..5 becomes 5 and raises the event.
void Slider::SetRange(float minValue, float maxValue) {
  m_minValue = minValue;
  m_maxValue = maxValue;
  Set(m_value, true);
}

// Position is expressed purely through anchors, as fractions of the parent. At normalized 0.25 in
// a reversed direction n is 0.75: the fill spans 0.75 to 1 and the handle sits at 0.75. The other
// axis keeps the full 0 to 1.
void Slider::UpdateVisuals() {
  const int axis = Axis();
  const float n = Reversed() ? 1.0f - NormalizedValue() : NormalizedValue();
  if (RectTransform* fill = m_fillRect.Get()) {
    glm::vec2 lo(0.0f), hi(1.0f);
    if (Reversed())
      lo[axis] = n;
    else
      hi[axis] = n;
    fill->SetAnchorMin(lo);
    fill->SetAnchorMax(hi);
  }
  if (RectTransform* handle = m_handleRect.Get()) {
    glm::vec2 lo(0.0f), hi(1.0f);
    lo[axis] = hi[axis] = n;
    handle->SetAnchorMin(lo);
    handle->SetAnchorMax(hi);
  }
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Assigned directly, so fitting a stored value into the range on enable raises no event.
  m_value = ClampValue(m_value);
  UpdateVisuals();
}

void Slider::UpdateDrag(const PointerEventData& data) {
  // The area the value runs along: the handle's parent, else the fill's parent.
  const RectTransform* handle = m_handleRect.Get();
  const RectTransform* fill = m_fillRect.Get();
  const auto* area = dynamic_cast<const RectTransform*>(handle ? handle->Parent()
                                                        : fill ? fill->Parent()
                                                               : nullptr);
  glm::vec2 local;
  if (!area || !ScreenSpace::ScreenToLocal(*area, data.Position, local)) return;
  const int axis = Axis();
  const Zr::Engine::Rect& r = area->GetRect();
  // An area without extent along the axis would make the division below meaningless, so the value
  // stays as it is.
  if (r.Size()[axis] <= 0.0f) return;
  // With a minimum of -50 and a size of 200, a local position of 0 gives 50 / 200 = 0.25, or 0.75
  // when reversed. Dragging past the ends is held at 0 or 1.
  float n = std::clamp((local[axis] - r.Min()[axis]) / r.Size()[axis], 0.0f, 1.0f);
  if (Reversed()) n = 1.0f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& data) {
  // Stricter than the base handler: a slider that is not interactable does not even record the
  // press, as pressing also moves the value at once.
  if (!data.IsPrimary() || !IsActiveAndEnabled() || !IsInteractable()) return;
  Selectable::OnPointerDown(data);
  UpdateDrag(data);
}

void Slider::OnDrag(PointerEventData& data) {
  if (!data.IsPrimary() || !IsActiveAndEnabled() || !IsInteractable()) return;
  UpdateDrag(data);
}

void Slider::Reflect(Zr::ClassBuilder<Slider>& c) {
  c.Name("Engine.UI.Slider")
      .Base<Selectable>()
      .Field<&Slider::m_fillRect>("m_fillRect")
      .Field<&Slider::m_handleRect>("m_handleRect")
      .Field<&Slider::m_direction>("m_direction")
      .Field<&Slider::m_minValue>("m_minValue")
      .Field<&Slider::m_maxValue>("m_maxValue")
      .Field<&Slider::m_wholeNumbers>("m_wholeNumbers")
      .Field<&Slider::m_value>("m_value")
      .Field<&Slider::m_onValueChanged>("m_onValueChanged")
      .Method<&Slider::SetValue>("SetValue");
}

// --- ScrollRect ---------------------------------------------------------------------------------

RectTransform* ScrollRect::Viewport() const {
  // Without an assigned viewport the scroll view's own rectangle serves; the result is null if its
  // transform is not a RectTransform.
  if (RectTransform* v = m_viewport.Get()) return v;
  return dynamic_cast<RectTransform*>(&GetTransform());
}

// Gives both rectangles in the viewport's local space, so they can be compared directly. The
// content's corners go through world space and are boxed, which also covers scaled or rotated
// content. On false the outputs are not written.
bool ScrollRect::Bounds(Zr::Engine::Rect& content, Zr::Engine::Rect& view) const {
  RectTransform* c = m_content.Get();
  RectTransform* v = Viewport();
  if (!c || !v) return false;
  view = v->GetRect();
  glm::vec2 lo(0.0f), hi(0.0f);
  bool first = true;
  for (const glm::vec3& corner : c->GetWorldCorners()) {
    const glm::vec2 p(v->InverseTransformPoint(corner));
    lo = first ? p : glm::min(lo, p);
    hi = first ? p : glm::max(hi, p);
    first = false;
  }
  // Content smaller than the view stays at its pivot's side.
  for (int axis = 0; axis < 2; ++axis) {
    // With 40 units missing and a pivot of 0.25, the low side grows by 10 and the high side by 30.
    // The padded box then fills the view, so ClampOffset can treat small and large content alike.
    const float missing = view.Size()[axis] - (hi[axis] - lo[axis]);
    if (missing <= 0.0f) continue;
    const float pivot = c->Pivot()[axis];
    lo[axis] -= missing * pivot;
    hi[axis] += missing * (1.0f - pivot);
  }
  content = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
  return true;
}

// Runs from 0, where the minimum edges meet, to 1, where the maximum edges meet. With content 300
// wide starting at -50 and a view of 0..100, 200 is hidden and the result is 50 / 200 = 0.25. An
// axis with nothing hidden reports 0.
glm::vec2 ScrollRect::NormalizedPosition() const {
  Zr::Engine::Rect content, view;
  if (!Bounds(content, view)) return glm::vec2(0.0f);
  glm::vec2 out(0.0f);
  for (int axis = 0; axis < 2; ++axis) {
    const float hidden = content.Size()[axis] - view.Size()[axis];
    if (hidden > 0.0f) out[axis] = (view.Min()[axis] - content.Min()[axis]) / hidden;
  }
  return out;
}

void ScrollRect::SetNormalizedPositionOnAxis(float value, int axis) {
  Zr::Engine::Rect content, view;
  RectTransform* c = m_content.Get();
  if (!c || !Bounds(content, view)) return;
  const float hidden = content.Size()[axis] - view.Size()[axis];
  // Inverse of NormalizedPosition: 0.25 with 200 hidden places the content's minimum 50 below the
  // view's.
  const float contentMin = view.Min()[axis] - value * hidden;
  glm::vec2 anchored = c->AnchoredPosition();
  anchored[axis] += contentMin - content.Min()[axis];
  SetContentPosition(anchored);
}

// The second call measures the bounds again after the first has moved the content. Each axis that
// really moves raises its own event.
void ScrollRect::SetNormalizedPosition(glm::vec2 position) {
  SetNormalizedPositionOnAxis(position.x, 0);
  SetNormalizedPositionOnAxis(position.y, 1);
}

glm::vec2 ScrollRect::ClampOffset(glm::vec2 anchored) const {
  if (m_movementType != MovementType::Clamped) return anchored;
  RectTransform* c = m_content.Get();
  Zr::Engine::Rect content, view;
  if (!c || !Bounds(content, view)) return anchored;
  // The content is not moved yet, so its present bounds are shifted to where they would land. With
  // a view of 0..100 and content at -50..250, a move by 80 would put the low edge at 30, and those
  // 30 are taken off again.
  const glm::vec2 shift = anchored - c->AnchoredPosition();
  for (int axis = 0; axis < 2; ++axis) {
    const float lo = content.Min()[axis] + shift[axis], hi = content.Max()[axis] + shift[axis];
    if (lo > view.Min()[axis])
      anchored[axis] -= lo - view.Min()[axis];
    else if (hi < view.Max()[axis])
      anchored[axis] += view.Max()[axis] - hi;
  }
  return anchored;
}

void ScrollRect::SetContentPosition(glm::vec2 anchored) {
  RectTransform* c = m_content.Get();
  if (!c) return;
  anchored = ClampOffset(anchored);
  // A locked axis is restored after clamping, so not even the clamp can move it.
  if (!m_horizontal) anchored.x = c->AnchoredPosition().x;
  if (!m_vertical) anchored.y = c->AnchoredPosition().y;
  // LateUpdate comes through here with an unchanged position; without this return listeners would
  // be called every frame.
  if (anchored == c->AnchoredPosition()) return;
  c->SetAnchoredPosition(anchored);
  m_lastNormalized = NormalizedPosition();
  m_onValueChanged.Invoke(m_lastNormalized);
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  RectTransform* v = Viewport();
  RectTransform* c = m_content.Get();
  if (!data.IsPrimary() || !IsActiveAndEnabled() || !v || !c) return;
  // The press position is used, so the distance travelled before the drag was recognised still
  // counts. m_dragging is set only once both start values are known.
  if (!ScreenSpace::ScreenToLocal(*v, data.PressPosition, m_pointerStart)) return;
  m_contentStart = c->AnchoredPosition();
  m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
  RectTransform* v = Viewport();
  glm::vec2 local;
  if (!m_dragging || !data.IsPrimary() || !v || !ScreenSpace::ScreenToLocal(*v, data.Position, local)) return;
  // Measured from the start of the drag rather than added up per event, so pulling past a clamped
  // edge builds up no error. The viewport's space is used because the content moves under the
  // pointer.
  SetContentPosition(m_contentStart + (local - m_pointerStart));
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
  if (data.IsPrimary()) m_dragging = false;
}

void ScrollRect::LateUpdate() {
  // The content may have grown or shrunk; keep it covering the view.
  if (RectTransform* c = m_content.Get()) SetContentPosition(c->AnchoredPosition());
}

void ScrollRect::Reflect(Zr::ClassBuilder<ScrollRect>& c) {
  c.Name("Engine.UI.ScrollRect")
      .Base<Behaviour>()
      .Field<&ScrollRect::m_content>("m_content")
      .Field<&ScrollRect::m_viewport>("m_viewport")
      .Field<&ScrollRect::m_horizontal>("m_horizontal")
      .Field<&ScrollRect::m_vertical>("m_vertical")
      .Field<&ScrollRect::m_movementType>("m_movementType")
      .Field<&ScrollRect::m_onValueChanged>("m_onValueChanged");
}

namespace Detail {
// Gives the enum values used by the controls' fields their registered names, then registers the
// classes with Selectable ahead of the controls derived from it.
void RegisterControls(Zr::ModuleBuilder& m) {
  m.Enum<SelectionState>("Engine.UI.SelectionState", {{"Normal", SelectionState::Normal},
                                                      {"Highlighted", SelectionState::Highlighted},
                                                      {"Pressed", SelectionState::Pressed},
                                                      {"Disabled", SelectionState::Disabled}});
  m.Enum<Selectable::Transition>(
      "Engine.UI.Selectable.Transition",
      {{"None", Selectable::Transition::None}, {"ColorTint", Selectable::Transition::ColorTint}});
  m.Enum<Slider::Direction>("Engine.UI.Slider.Direction", {{"LeftToRight", Slider::Direction::LeftToRight},
                                                           {"RightToLeft", Slider::Direction::RightToLeft},
                                                           {"BottomToTop", Slider::Direction::BottomToTop},
                                                           {"TopToBottom", Slider::Direction::TopToBottom}});
  m.Enum<ScrollRect::MovementType>("Engine.UI.ScrollRect.MovementType",
                                   {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
                                    {"Clamped", ScrollRect::MovementType::Clamped}});
  m.Class<ColorBlock>()
      .Class<Selectable>()
      .Class<Button>()
      .Class<Toggle>()
      .Class<Slider>()
      .Class<ScrollRect>();
}
}  // namespace Detail

}  // namespace Zr::Engine::UI
