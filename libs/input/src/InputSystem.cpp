/*
 * Implements the checked table from context to map and the service that switches maps through it.
 * ActionMaps refuses null maps when it is built, and the lookups and loops here rely on that when
 * they dereference entries unchecked.
 */
#include "Kelvora/Engine/Input/InputSystem.h"

#include <fmt/format.h>

namespace Kelvora::Engine::Input {

ActionMaps::ActionMaps(std::shared_ptr<ActionMapDictionary> maps) : m_maps(std::move(maps)) {
  // Tests the member, because the parameter has already been moved from.
  if (!m_maps) throw Zr::ArgumentNullException("maps");
  for (auto& [context, map] : *m_maps)
    if (!map)
      throw Zr::ArgumentNullException("maps",
                                      fmt::format("The action map of {0} is missing", ToString(context)));
}

Zr::Engine::Input::InputActionMap& ActionMaps::Get(ActionContext context) const {
  auto it = m_maps->find(context);
  if (it == m_maps->end())
    throw Zr::KeyNotFoundException(fmt::format("No action map for the context {0}", ToString(context)));
  return *it->second;
}

InputSystem::InputSystem(std::shared_ptr<ActionMaps> maps) : m_maps(std::move(maps)) {
  if (!m_maps) throw Zr::ArgumentNullException("maps");
}

std::vector<Zr::Engine::Input::InputActionMap*> InputSystem::Maps() const {
  std::vector<Zr::Engine::Input::InputActionMap*> result;
  // std::map iterates in key order, so Menu (0) comes before Gameplay (1) whatever order they were
  // inserted in.
  for (auto& entry : m_maps->Maps()) result.push_back(entry.second);
  return result;
}

void InputSystem::Enable(ActionContext context) { m_maps->Get(context).Enable(); }
void InputSystem::Disable(ActionContext context) { m_maps->Get(context).Disable(); }
void InputSystem::DisableAll() {
  for (auto& entry : m_maps->Maps()) entry.second->Disable();
}

}  // namespace Kelvora::Engine::Input
