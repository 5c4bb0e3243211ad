/*
 * Executes the command waiting in each player slot. Verified frames run them all, predicted frames
 * just those that declare themselves predicted; an empty slot fails the cast and is skipped.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerCommandsSystem.h>

#include <ZibbleRaiders/Simulation/Rules/Commands.h>

namespace ZibbleRaiders::Simulation {

void PlayerCommandsSystem::Update(Frame& frame) {
  const std::int32_t count = frame.Config().PlayerCount;
  for (std::int32_t slot = 0; slot < count; ++slot) {
    auto* command = dynamic_cast<IPlayerCommand*>(frame.GetPlayerCommand(slot));
    if (command == nullptr) continue;
    if (frame.IsVerified() || command->IsPredicted()) command->Execute(frame, PlayerRef::FromSlot(slot));
  }
}

}  // namespace ZibbleRaiders::Simulation
