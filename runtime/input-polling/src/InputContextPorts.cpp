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

int32_t SessionInputGame::LocalPlayerSlotCount() const {
  return static_cast<int32_t>(m_runner.LocalPlayers().size());
}

std::vector<Simkit::PlayerRef> SessionInputGame::LocalPlayers() const {
  std::vector<Simkit::PlayerRef> players;
  for (int32_t slot : m_runner.LocalPlayers()) players.push_back(Simkit::PlayerRef::FromSlot(slot));
  return players;
}

bool SessionInputGame::IsLocalPlayer(Simkit::PlayerRef player) const {
  return player.IsValid() && m_runner.IsLocalPlayer(player.Slot());
}

Simkit::Frame* SessionInputGame::Verified() const { return m_runner.Verified(); }

Simkit::Frame* SessionInputGame::Predicted() const { return m_runner.Predicted(); }

void SessionInputGame::SendCommand(int32_t localSlot, Simkit::DeterministicCommand& command) {
  const std::vector<int32_t> slots = m_runner.LocalPlayers();
  if (localSlot < 0 || localSlot >= static_cast<int32_t>(slots.size())) return;
  m_runner.SendCommand(slots[static_cast<size_t>(localSlot)], command);
}

Simulation::InteractionData SessionInputGame::CheckInteraction(Simkit::Frame& frame,
                                                               Simkit::EntityRef character) {
  return Simulation::InteractHelper::CheckInteraction(frame, character);
}

int32_t SessionInputGame::LocalIndexOf(int32_t playerSlot) const {
  const std::vector<int32_t> slots = m_runner.LocalPlayers();
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i] == playerSlot) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace ZibbleRaiders::InputPolling
