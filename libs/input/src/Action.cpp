/*
 * Turns contexts into names and gives actions their base behaviour: highlight state and late
 * binding to an engine input action. Enabling and querying go through Bound, so Init has to run
 * first.
 */
#include "Kelvora/Engine/Input/Abstractions/IAction.h"

#include <fmt/format.h>

namespace Kelvora::Engine::Input {

std::string_view ToString(ActionContext context) {
  switch (context) {
    case ActionContext::Menu:
      return "Menu";
    case ActionContext::Gameplay:
      return "Gameplay";
  }
  throw Zr::ArgumentOutOfRangeException(
      fmt::format("Unknown action context {0}", static_cast<std::int32_t>(context)));
}

namespace Abstractions {

void Action::SetIsHighlighted(bool value) {
  if (m_isHighlighted == value) return;
  // Stored before the handlers run, so a handler that reads IsHighlighted sees the new value.
  m_isHighlighted = value;
  OnHighlightChanged.Invoke(value);
}

Zr::Engine::Input::InputAction& Action::Bound() const {
  if (!InputAction)
    throw Zr::InvalidOperationException(
        fmt::format("Action '{0}' is not bound to an input action yet", Name()));
  return *InputAction;
}

bool Action::IsEnabled() const { return Bound().Enabled(); }
void Action::Enable() { Bound().Enable(); }
void Action::Disable() { Bound().Disable(); }

void Action::Init(Zr::Engine::Input::InputActionMap* map) {
  if (!map) throw Zr::ArgumentNullException("map");
  // Set before Setup can run, because Setup adds the new action to Map.
  Map = map;
  InputAction = map->FindAction(Name());
  if (!InputAction) InputAction = &Setup();
}

}  // namespace Abstractions
}  // namespace Kelvora::Engine::Input
