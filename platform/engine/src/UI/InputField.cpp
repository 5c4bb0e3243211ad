#include "Engine/UI/InputField.h"

namespace Zr::Engine::UI {

void InputField::SetText(std::string text) {
  if (text == m_text) return;
  SetTextWithoutNotify(std::move(text));
  // A copy: a listener may set the text again.
  const std::string shown = m_text;
  m_onValueChanged.Invoke(shown);
}

void InputField::SetTextWithoutNotify(std::string text) {
  m_text = std::move(text);
  Show();
}

void InputField::Show() {
  if (Text* text = m_textComponent.Get()) text->SetText(m_text);
}

void InputField::Reflect(Zr::ClassBuilder<InputField>& c) {
  c.Name("Engine.UI.InputField")
      .Base<Behaviour>()
      .Field<&InputField::m_textComponent>("m_textComponent")
      .Field<&InputField::m_text>("m_text")
      .Field<&InputField::m_onValueChanged>("m_onValueChanged");
}

}  // namespace Zr::Engine::UI
