/*
 * Edits a single line of text, held as UTF-8 while the caret counts whole characters. Typing and
 * erasing build a new string and pass it through Edit to SetText, which updates the shown text and
 * then tells the value listeners. Activation remembers the text for escape, and the editing flag
 * gates typing, keys and the caret's visibility. Because listeners may replace the text at any
 * event, the caret is clamped again whenever it is placed.
 */
#include "Engine/UI/InputField.h"

#include "Utf8.h"

#include "Engine/UI/Graphic.h"

#include <algorithm>
#include <cmath>

namespace Zr::Engine::UI {

namespace {

// Decoding first makes one index one character: "aé" is three bytes but two positions, so erasing
// cannot split a sequence.
std::u32string Characters(const std::string& text) {
  const std::vector<char32_t> decoded = Decode(text);
  return {decoded.begin(), decoded.end()};
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) Encode(c, out);
  return out;
}

// What a single-line field never takes from the keyboard: control characters and line breaks.
bool Typeable(char32_t c) { return c >= 0x20 && c != 0x7F && c != 0x2028 && c != 0x2029; }

}  // namespace

void InputField::SetText(std::string text) {
  // Setting the same text raises no event, which also ends the loop when a listener sets the text
  // it was given.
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

// Zero or less means no limit. Text already present or set from code is not cut, as the limit is
// checked during typing.
void InputField::SetCharacterLimit(int limit) { m_characterLimit = std::max(0, limit); }

void InputField::ActivateInputField() {
  // A second call while editing must not reach the lines below, or escape would restore
  // half-edited text.
  if (m_editing || !IsActiveAndEnabled()) return;
  m_editing = true;
  m_original = m_text;
  m_caret = Characters(m_text).size();
  Show();
}

void InputField::DeactivateInputField() {
  if (!m_editing) return;
  // Cleared before the event, so a listener that deactivates the field again does not raise it
  // twice.
  m_editing = false;
  Show();
  const std::string text = m_text;
  m_onEndEdit.Invoke(text);
}

void InputField::OnDisable() {
  // Disabling ends editing without m_onEndEdit and keeps the text typed so far.
  m_editing = false;
  Show();
}

void InputField::OnPointerDown(PointerEventData& data) {
  if (!data.IsPrimary()) return;
  ActivateInputField();
  // The caret goes to the character edge nearest the press.
  const Text* text = m_textComponent.Get();
  const RectTransform* rect = text ? text->GetRectTransform() : nullptr;
  glm::vec2 local;
  if (!rect || !ScreenSpace::ScreenToLocal(*rect, data.Position, local)) return;
  const TextLayout& layout = text->Layout();
  if (layout.Lines.empty()) return;
  const TextLine& line = layout.Lines.front();
  std::size_t best = 0;
  // The strict comparison gives ties to the left edge. With edges 0, 10 and 22, a press at 17
  // picks index 2 and one at 5 picks index 0.
  for (std::size_t i = 1; i < line.CharacterX.size(); ++i)
    if (std::abs(line.CharacterX[i] - local.x) < std::abs(line.CharacterX[best] - local.x)) best = i;
  m_caret = std::min(line.FirstCharacter + best, Characters(m_text).size());
  PlaceCaret();
}

void InputField::OnTextInput(const std::string& typed) {
  if (!m_editing) return;
  std::u32string text = Characters(m_text);
  std::size_t caret = std::min(m_caret, text.size());
  bool changed = false;
  for (char32_t c : Characters(typed)) {
    if (!Typeable(c)) continue;
    if (m_characterLimit > 0 && text.size() >= static_cast<std::size_t>(m_characterLimit)) break;
    // The validator sees the characters already accepted from this same input, and may swap the
    // new one or drop it by returning 0.
    if (m_onValidateInput) c = m_onValidateInput(Utf8(text), caret, c);
    if (c == 0 || !Typeable(c)) continue;
    text.insert(caret++, 1, c);
    changed = true;
  }
  // One Edit for the whole input means one change event, however many characters arrived.
  if (changed) Edit(std::move(text), caret);
}

void InputField::OnEditKey(std::string_view key) {
  if (!m_editing) return;
  std::u32string text = Characters(m_text);
  const std::size_t caret = std::min(m_caret, text.size());
  if (key == "backspace") {
    if (caret > 0) Edit(text.erase(caret - 1, 1), caret - 1);
  } else if (key == "delete") {
    if (caret < text.size()) Edit(text.erase(caret, 1), caret);
  } else if (key == "leftArrow" || key == "rightArrow" || key == "home" || key == "end") {
    m_caret = key == "leftArrow"    ? (caret > 0 ? caret - 1 : 0)
              : key == "rightArrow" ? std::min(caret + 1, text.size())
              : key == "home"       ? 0
                                    : text.size();
    PlaceCaret();
  } else if (key == "enter" || key == "numpadEnter") {
    DeactivateInputField();
  } else if (key == "escape") {
    // Leaves the field as it was before editing.
    SetText(m_original);
    // Escape raises m_onEndEdit as well, after the change event if the text differed.
    DeactivateInputField();
  }
}

void InputField::Edit(std::u32string text, std::size_t caret) {
  const std::string edited = Utf8(text);
  // Set before SetText, which already places the caret and calls the listeners.
  m_caret = caret;
  SetText(edited);
  // A listener that rewrites the text (a filter dropping what was typed) moves the caret by
  // what it took away or added.
  if (m_text != edited) {
    // Counted from the argument, since m_caret may have been clamped meanwhile. Typing "a" at the
    // end of "12" gives caret 3 of 3; a filter restoring "12" gives 3 + 2 - 3 = 2.
    const auto now = static_cast<long>(Characters(m_text).size());
    const long moved = static_cast<long>(caret) + now - static_cast<long>(text.size());
    m_caret = static_cast<std::size_t>(std::clamp(moved, 0L, now));
  }
  PlaceCaret();
}

void InputField::Show() {
  // The text goes first, because PlaceCaret reads positions from the text's layout.
  if (Text* text = m_textComponent.Get()) text->SetText(m_text);
  PlaceCaret();
}

void InputField::PlaceCaret() {
  m_caret = std::min(m_caret, Characters(m_text).size());
  RectTransform* caret = m_caretRect.Get();
  if (!caret) return;
  caret->GetGameObject().SetActive(m_editing);
  const Text* text = m_textComponent.Get();
  const RectTransform* rect = text ? text->GetRectTransform() : nullptr;
  if (!m_editing || !rect) return;
  // In the text element's space; the caret is its child, anchored at its left edge.
  const Zr::Engine::Rect r = rect->GetRect();
  const int column = static_cast<int>(text->Alignment()) % 3;
  // Fallback for when no layout line holds the caret, as with no lines at all: the left edge,
  // middle or right edge of the rect for columns 0, 1 and 2.
  float x = r.X + r.Width * 0.5f * static_cast<float>(column);
  const TextLayout& layout = text->Layout();
  // The first test must precede the unsigned subtraction, which would wrap. At an index shared by
  // two lines the later line wins.
  for (const TextLine& line : layout.Lines)
    if (m_caret >= line.FirstCharacter && m_caret - line.FirstCharacter < line.CharacterX.size())
      x = line.CharacterX[m_caret - line.FirstCharacter];
  caret->SetAnchorMin({0.0f, caret->AnchorMin().y});
  caret->SetAnchorMax({0.0f, caret->AnchorMax().y});
  caret->SetAnchoredPosition({x - r.X, caret->AnchoredPosition().y});
}

void InputField::Reflect(Zr::ClassBuilder<InputField>& c) {
  c.Name("Engine.UI.InputField")
      .Base<Behaviour>()
      .Field<&InputField::m_textComponent>("m_textComponent")
      .Field<&InputField::m_caretRect>("m_caretRect")
      .Field<&InputField::m_text>("m_text")
      .Field<&InputField::m_characterLimit>("m_characterLimit")
      .Field<&InputField::m_onValueChanged>("m_onValueChanged")
      .Field<&InputField::m_onEndEdit>("m_onEndEdit");
}

}  // namespace Zr::Engine::UI
