#pragma once
// A single-line text field: it keeps its text, shows it in its text element and raises its value
// event when the text changes. Screens set and read the text; a person edits it through the event
// system: a press on the field starts editing (the keyboard's text input goes on), typed text goes
// in at the caret, and the editing keys work (backspace, delete, left and right, home and end).
// Enter or a press elsewhere ends editing, raising the end-edit event with the text; escape ends
// it so with the text from before. A field switched off stops editing without the event: its
// listeners may be going too (a screen closing, the world ending), and every edit has been told
// through the value event already.
//
// Each typed character passes the validator when one is set (its answer goes in; 0 drops it),
// and typing stops at `m_characterLimit` characters (0: no limit). Text set by a screen is its
// own: neither validated nor cut, so a screen can clean a pasted text whole.
#include "Engine/Events.h"
#include "Engine/GameObject.h"
#include "Engine/RectTransform.h"
#include "Engine/Ref.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Text.h"

#include <Zr/Delegate.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Zr::Engine::UI {

class InputField final : public Behaviour,
                         public IPointerDownHandler,
                         public ISelectHandler,
                         public IDeselectHandler,
                         public ITextInputHandler {
 public:
  // (text so far, caret position in characters, typed character) -> the character to put in, or 0.
  using Validator = Zr::Delegate<char32_t(const std::string&, std::size_t, char32_t)>;

  const std::string& GetText() const noexcept { return m_text; }
  // Raises the value event with the new text when it differs from the old one.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  Text* TextComponent() const noexcept { return m_textComponent.Get(); }
  EventList<std::string>& OnValueChanged() noexcept { return m_onValueChanged; }
  EventList<std::string>& OnEndEdit() noexcept { return m_onEndEdit; }
  Validator& OnValidateInput() noexcept { return m_onValidateInput; }
  int CharacterLimit() const noexcept { return m_characterLimit; }
  void SetCharacterLimit(int limit);

  bool IsFocused() const noexcept { return m_editing; }
  // The caret's place, in characters from the start.
  std::size_t CaretPosition() const noexcept { return m_caret; }
  void ActivateInputField();
  void DeactivateInputField();

  void OnPointerDown(PointerEventData& data) override;
  void OnSelect() override { ActivateInputField(); }
  void OnDeselect() override { DeactivateInputField(); }
  void OnTextInput(const std::string& text) override;
  void OnEditKey(std::string_view key) override;
  bool WantsTextInput() const override { return m_editing; }

  static void Reflect(Zr::ClassBuilder<InputField>& c);

 protected:
  void Awake() override { Show(); }
  void OnDisable() override;

 private:
  void Show();
  void PlaceCaret();
  // Replaces the text from typing, raising the value event.
  void Edit(std::u32string text, std::size_t caret);

  Ref<Text> m_textComponent;
  // Shown while editing, moved along the text to the caret.
  Ref<RectTransform> m_caretRect;
  std::string m_text;
  int m_characterLimit = 0;
  EventList<std::string> m_onValueChanged;
  EventList<std::string> m_onEndEdit;
  Validator m_onValidateInput;

  bool m_editing = false;
  std::size_t m_caret = 0;
  std::string m_original;  // the text when editing began, for escape
};

}  // namespace Zr::Engine::UI
