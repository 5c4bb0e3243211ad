/*
 * Turns pointer input and interactability into a button state and shows that state through style
 * classes. Handlers record what changed, CurrentSelectionState derives the state from it, and
 * ShowState adds a pressed or disabled variant of each plain class or removes the variants again.
 * Clicks go through Press, which raises the click event only for an enabled, interactable button.
 */
#include "ZibbleRaiders/UI/UIStyleButton.h"

#include <Zr/Exceptions.h>

#include <string>

namespace ZibbleRaiders::UI {

using StyleSystem::UIStyleConstants;

void UIStyleButton::Reflect(Zr::ClassBuilder<UIStyleButton>& c) {
  c.Name("ZibbleRaiders.UI.UIStyleButton")
      .Base<StyleSystem::UIStyleElement>()
      .Field<&UIStyleButton::m_interactable>("m_interactable")
      .Field<&UIStyleButton::m_onClick>("m_onClick")
      .Method<&UIStyleButton::SetInteractable>("SetInteractable");
}

SelectionState UIStyleButton::CurrentSelectionState() const noexcept {
  // Disabled outranks a held pointer, so a button switched off while pressed shows as disabled.
  if (!IsInteractable()) return SelectionState::Disabled;
  return m_isPointerDown ? SelectionState::Pressed : SelectionState::Normal;
}

void UIStyleButton::SetInteractable(bool interactable) {
  m_interactable = interactable;
  // Shown without the check in ShowPointerState, which would hold back the disabled look.
  ShowState(CurrentSelectionState());
}

void UIStyleButton::ShowPointerState() {
  // After a pointer change the look follows only a button that can be used.
  if (IsActiveAndEnabled() && IsInteractable()) ShowState(CurrentSelectionState());
}

void UIStyleButton::OnPointerDown(Zr::Engine::UI::PointerEventData& data) {
  if (!data.IsPrimary()) return;
  // Recorded even when the button cannot be used: if it becomes usable while still held, it shows
  // as pressed.
  m_isPointerDown = true;
  ShowPointerState();
}

void UIStyleButton::OnPointerUp(Zr::Engine::UI::PointerEventData& data) {
  if (!data.IsPrimary()) return;
  m_isPointerDown = false;
  ShowPointerState();
}

void UIStyleButton::OnPointerClick(Zr::Engine::UI::PointerEventData& data) {
  if (data.IsPrimary()) Press();
}

void UIStyleButton::Press() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  m_onClick.Invoke();
}

void UIStyleButton::OnCanvasGroupChanged() {
  const bool allowed = IsAttached() && Zr::Engine::UI::CanvasGroup::AllowsInteraction(GetGameObject());
  // Group changes that leave the answer as it was do not touch the class list.
  if (allowed == m_groupsAllowInteraction) return;
  m_groupsAllowInteraction = allowed;
  ShowState(CurrentSelectionState());
}

void UIStyleButton::OnEnable() {
  UIStyleElement::OnEnable();
  // A press from before the button was disabled no longer counts, and the group answer is read
  // anew because it may have changed meanwhile.
  m_isPointerDown = false;
  m_groupsAllowInteraction = Zr::Engine::UI::CanvasGroup::AllowsInteraction(GetGameObject());
  ShowState(CurrentSelectionState());
}

void UIStyleButton::OnDisable() {
  m_isPointerDown = false;
  RemoveStateClasses();
}

void UIStyleButton::OnApplicationFocus(bool hasFocus) {
  if (hasFocus || !m_isPointerDown) return;
  // The pointer may be released while another window has the focus, and then no pointer-up would
  // end the press.
  m_isPointerDown = false;
  RemoveStateClasses();
}

void UIStyleButton::RemoveStateClasses() {
  const auto& classes = ClassList();
  // Backwards, because removing an entry shifts those behind it. The name is copied since the
  // removal changes the list it came from.
  for (std::size_t i = classes.size(); i-- > 0;) {
    const std::string c = classes[i];
    if (c.find(UIStyleConstants::Pressed) != std::string::npos ||
        c.find(UIStyleConstants::Disabled) != std::string::npos)
      EnableInClassList(c, false);
  }
}

void UIStyleButton::ShowState(SelectionState state) {
  if (state != SelectionState::Normal && state != SelectionState::Pressed &&
      state != SelectionState::Disabled)
    throw Zr::ArgumentOutOfRangeException("state");
  // An inactive button keeps its classes for now; OnEnable shows the state once it is active
  // again.
  if (!IsAttached() || !GetGameObject().ActiveInHierarchy()) return;
  if (state == SelectionState::Normal) {
    RemoveStateClasses();
    return;
  }
  const char* add = state == SelectionState::Pressed ? UIStyleConstants::Pressed : UIStyleConstants::Disabled;
  const char* drop =
      state == SelectionState::Pressed ? UIStyleConstants::Disabled : UIStyleConstants::Pressed;
  // Backwards over the list as it was: the variants are appended behind it, so they come in
  // reverse order. Variants already in the list are not varied again.
  const auto& classes = ClassList();
  // Going from disabled to pressed with classes a and b: both disabled variants at the end of the
  // list are removed first, then b and a each gain a pressed variant. The plain classes stay, so
  // Normal needs only the removal.
  for (std::size_t i = classes.size(); i-- > 0;) {
    const std::string c = classes[i];
    if (c.find(drop) != std::string::npos)
      EnableInClassList(c, false);
    else if (c.find(add) == std::string::npos)
      EnableInClassList(c + add, true);
  }
}

}  // namespace ZibbleRaiders::UI
