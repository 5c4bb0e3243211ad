#pragma once
// The client's button: a style element that shows its pressed and disabled looks by adding
// ":pressed" and ":disabled" variants of its own class names, so style sheets give each button
// class its three looks. It honours the interactable flags of enclosing canvas groups.
#include "ZibbleRaiders/UI/StyleSystem/UIStyleElement.h"

#include <Engine/Events.h>
#include <Engine/UI/CanvasGroup.h>
#include <Engine/UI/EventSystem.h>

namespace ZibbleRaiders::UI {

enum class SelectionState : std::int32_t { Normal = 0, Pressed = 1, Disabled = 2 };

class UIStyleButton : public StyleSystem::UIStyleElement,
                      public Zr::Engine::UI::IPointerClickHandler,
                      public Zr::Engine::UI::IPointerDownHandler,
                      public Zr::Engine::UI::IPointerUpHandler,
                      public Zr::Engine::UI::ICanvasGroupListener {
 public:
  bool Interactable() const noexcept { return m_interactable; }
  // Sets the flag and shows the state at once.
  void SetInteractable(bool interactable);
  Zr::Engine::EventList<>& OnClick() noexcept { return m_onClick; }
  // Disabled unless the groups allow interaction and the flag is set; else Pressed while the
  // pointer is down, otherwise Normal.
  SelectionState CurrentSelectionState() const noexcept;
  bool IsInteractable() const noexcept { return m_groupsAllowInteraction && m_interactable; }

  // Primary pointer button only.
  void OnPointerDown(Zr::Engine::UI::PointerEventData& data) override;
  void OnPointerUp(Zr::Engine::UI::PointerEventData& data) override;
  void OnPointerClick(Zr::Engine::UI::PointerEventData& data) override;
  void OnCanvasGroupChanged() override;

  // Shows a state through the class list; nothing while the button's object is inactive.
  // Throws Zr::ArgumentOutOfRangeException ("state") for a value outside the three.
  void ShowState(SelectionState state);

  static void Reflect(Zr::ClassBuilder<UIStyleButton>& c);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override { OnCanvasGroupChanged(); }
  void OnApplicationFocus(bool hasFocus) override;
  // Raises the click when active, enabled, allowed by its groups and interactable.
  virtual void Press();

 private:
  void ShowPointerState();
  void RemoveStateClasses();

  bool m_interactable = true;
  Zr::Engine::EventList<> m_onClick;
  bool m_isPointerDown = false;
  bool m_groupsAllowInteraction = true;
};

}  // namespace ZibbleRaiders::UI
