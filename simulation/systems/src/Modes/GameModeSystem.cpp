#include <ZibbleRaiders/Simulation/Systems/Modes/GameModeSystem.h>

namespace ZibbleRaiders::Simulation {

void GameModeSystem::Update(Frame& /*frame*/, EntityRef /*entity*/, GameModeComponent* /*component*/) {}

void GameModeSystem::CapturePointStateChanged(Frame& /*frame*/, EntityRef /*entity*/,
                                              CapturePointState /*nextState*/) {}

void GameModeSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void GameModeSystem::ResetMap(Frame& /*frame*/) {}

void GameModeSystem::OnRemoved(Frame& frame, EntityRef /*entity*/, AttackAndDefend* component) {
  if (component->CapturePointEntities.IsValid()) frame.FreeList(component->CapturePointEntities);
}

void GameModeSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, GameModeComponent* /*component*/) {}

}  // namespace ZibbleRaiders::Simulation
