#pragma once
// A single-line text field: it keeps its text, shows it in its text element and raises its value
// event when the text changes. Screens set and read the text; keyboard entry is not wired yet.
#include "Engine/Events.h"
#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/UI/Text.h"

#include <string>

namespace Zr::Engine::UI {

class InputField final : public Behaviour {
 public:
  const std::string& GetText() const noexcept { return m_text; }
  // Raises the value event with the new text when it differs from the old one.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  Text* TextComponent() const noexcept { return m_textComponent.Get(); }
  EventList<std::string>& OnValueChanged() noexcept { return m_onValueChanged; }
  static void Reflect(Zr::ClassBuilder<InputField>& c);

 protected:
  void Awake() override { Show(); }

 private:
  void Show();

  Ref<Text> m_textComponent;
  std::string m_text;
  EventList<std::string> m_onValueChanged;
};

}  // namespace Zr::Engine::UI
