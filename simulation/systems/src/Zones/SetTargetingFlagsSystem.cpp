#include <ZibbleRaiders/Simulation/Systems/Zones/SetTargetingFlagsSystem.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>

namespace ZibbleRaiders::Simulation {

// Runs late in the frame, so targeting sees this frame's marks in the next one.
void SetTargetingFlagsSystem::Update(Frame& frame) {
  for (auto [entity, aimTarget] : frame.Filter<AimTarget>()) {
    (void)entity;
    aimTarget->PerFrameDisabledFlags = TargetingFlags::None;
    aimTarget->PerFrameEnabledFlags = TargetingFlags::None;
  }
  for (auto [entity, flags, reference] : frame.Filter<SetTargetingFlags, TargetReference>()) {
    (void)entity;
    AimTarget* target = nullptr;
    if (!frame.TryGetPointer<AimTarget>(reference->TargetEntity, target)) continue;
    target->PerFrameEnabledFlags |= flags->EnableFlags;
    target->PerFrameDisabledFlags |= flags->DisableFlags;
  }
}

}  // namespace ZibbleRaiders::Simulation
