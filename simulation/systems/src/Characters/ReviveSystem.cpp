/*
 * Sends one revive signal for its target, then destroys its own entity even if the target is gone,
 * so each revive entity acts in a single update.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/ReviveSystem.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void ReviveSystem::Update(Frame& frame, EntityRef entity, ReviveTarget* component, TargetReference* target) {
  if (frame.Exists(target->TargetEntity))
    frame.Signal(&ISignalReviveCharacter::ReviveCharacter, GetOwningPlayer(frame, entity),
                 GetOwningEntity(frame, entity), target->TargetEntity, component->ReviveHealthPercent);
  frame.Destroy(entity);
}

}  // namespace ZibbleRaiders::Simulation
