#include <ZibbleRaiders/Simulation/Systems/Modes/KillAssistSystem.h>

namespace ZibbleRaiders::Simulation {

void KillAssistSystem::Update(Frame& /*frame*/) {}

void KillAssistSystem::TagTarget(Frame& frame, EntityRef target, EntityRef player) {
  frame.Set<KillAssist>(target, KillAssist{frame.Number(), player});
}

}  // namespace ZibbleRaiders::Simulation
