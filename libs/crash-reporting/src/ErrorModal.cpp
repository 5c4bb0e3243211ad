/*
 * Fills the error screen with the crash texts and wires its two buttons. Awake clones the layout
 * and connects the clicks, and the setters keep the texts in members and push them to the labels.
 * Since ShowTexts runs from both sides, the setters may be called before or after Awake.
 */
#include "Kelvora/CrashReporting/UI/ErrorModal/ErrorModal.h"

#include <cstdlib>

#include "Engine/Assets.h"
#include "Engine/Transform.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "Engine/World.h"
#include "Zr/Services/Platform/Clipboard.h"

namespace Kelvora::CrashReporting::UI::ErrorModal {

void ErrorModal::Awake() {
  m_styleClasses.push_back(StyleClass);
  auto layout = GetWorld().Assets().Load<Zr::Engine::Template>(LayoutAddress);
  // Has to come before the Part calls, which return null while m_layout is unset.
  m_layout = &GetWorld().Instantiate(*layout, &GetTransform());
  if (auto* copy = Part("Copy")) {
    if (auto* button = copy->GetComponent<Zr::Engine::UI::Button>())
      button->OnClick() += Zr::Delegate<void()>::Bind<&ErrorModal::OnCopyClicked>(this);
  }
  if (auto* exit = Part("Exit")) {
    if (auto* button = exit->GetComponent<Zr::Engine::UI::Button>())
      button->OnClick() += Zr::Delegate<void()>::Bind<&ErrorModal::OnExitClicked>(this);
  }
  // Shows texts that were set before the layout existed.
  ShowTexts();
}

void ErrorModal::SetCondition(std::string condition) {
  m_condition = std::move(condition);
  ShowTexts();
}

void ErrorModal::SetStackTrace(std::string stackTrace) {
  m_stackTrace = std::move(stackTrace);
  ShowTexts();
}

void ErrorModal::ShowTexts() {
  if (auto* label = Part("Condition"))
    if (auto* text = label->GetComponent<Zr::Engine::UI::Text>()) text->SetText(m_condition);
  if (auto* label = Part("Stacktrace"))
    if (auto* text = label->GetComponent<Zr::Engine::UI::Text>()) text->SetText(m_stackTrace);
}

Zr::Engine::GameObject* ErrorModal::Part(std::string_view name) const {
  if (!m_layout) return nullptr;
  // The layout's own object is compared first, and only then is its transform searched.
  if (m_layout->Name() == name) return m_layout;
  Zr::Engine::Transform* found = m_layout->GetTransform().Find(name);
  return found ? &found->GetGameObject() : nullptr;
}

void ErrorModal::OnCopyClicked() { Zr::Services::SetClipboardText(m_condition + ": " + m_stackTrace); }

void ErrorModal::OnExitClicked() {
  // An empty function makes Exit do nothing.
  if (auto& quit = QuitApplication()) quit();
}

std::function<void()>& ErrorModal::QuitApplication() {
  static std::function<void()> quit = [] { std::exit(0); };
  return quit;
}

}  // namespace Kelvora::CrashReporting::UI::ErrorModal
