/*
 * Forwards the input contexts' requests to the engine world, the UI event system and the session
 * runner. SessionInputGame copies the runner's local slots once, and a position in that copy is
 * the local index. LocalIndexOf turns a player slot into it and SendCommand turns it back: with
 * slots {2, 5}, slot 5 has index 1.
 */
#include "ZibbleRaiders/InputPolling/InputContextPorts.h"

#include <Engine/UI/EventSystem.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <simkit/Session.h>

namespace ZibbleRaiders::InputPolling {

double EngineInputContextEnvironment::Time() const { return m_world.Time().Time; }

int EngineInputContextEnvironment::ScreenWidth() const { return m_world.ScreenWidth(); }

void EngineInputContextEnvironment::SetDragThreshold(int pixels) {
  if (m_events != nullptr) m_events->SetDragThreshold(static_cast<float>(pixels));
}

SessionInputGame::SessionInputGame(Simkit::SessionRunner& runner)
    : m_runner(runner), m_slots(runner.LocalPlayers()) {}

std::vector<Simkit::PlayerRef> SessionInputGame::LocalPlayers() const {
  std::vector<Simkit::PlayerRef> players;
  players.reserve(m_slots.size());
  for (int32_t slot : m_slots) players.push_back(Simkit::PlayerRef::FromSlot(slot));
  return players;
}

bool SessionInputGame::IsLocalPlayer(Simkit::PlayerRef player) const {
  // Validity is tested first, so Slot() is not asked of an invalid reference. The runner answers
  // here, not the copied list.
  return player.IsValid() && m_runner.IsLocalPlayer(player.Slot());
}

Simkit::Frame* SessionInputGame::Verified() const { return m_runner.Verified(); }

Simkit::Frame* SessionInputGame::Predicted() const { return m_runner.Predicted(); }

void SessionInputGame::SendCommand(int32_t localSlot, Simkit::DeterministicCommand& command) {
  // An index outside the copy, such as the -1 of LocalIndexOf, drops the command silently.
  if (localSlot < 0 || localSlot >= static_cast<int32_t>(m_slots.size())) return;
  m_runner.SendCommand(m_slots[static_cast<size_t>(localSlot)], command);
}

Simulation::InteractionData SessionInputGame::CheckInteraction(Simkit::Frame& frame,
                                                               Simkit::EntityRef character) {
  return Simulation::InteractHelper::CheckInteraction(frame, character);
}

int32_t SessionInputGame::LocalIndexOf(int32_t playerSlot) const {
  for (size_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i] == playerSlot) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace ZibbleRaiders::InputPolling
