/*
 * Sums the speed percentages added to an entity between updates, then publishes the sum in
 * PreviousValue and starts a new one.
 */
#include <ZibbleRaiders/Simulation/Systems/Characters/SpeedMultiplierSystem.h>

namespace ZibbleRaiders::Simulation {

void SpeedMultiplierSystem::Update(Frame& frame, EntityRef entity, SpeedMultiplier* component) {
  // Removed only when both are undefined, that is, after an update passed with nothing added.
  if (component->AdditionalSpeedPercent == SpeedMultiplier::Undefined() &&
      component->PreviousValue == SpeedMultiplier::Undefined()) {
    frame.Remove<SpeedMultiplier>(entity);
    return;
  }
  component->PreviousValue = component->AdditionalSpeedPercent;
  component->AdditionalSpeedPercent = SpeedMultiplier::Undefined();
}

void SpeedMultiplierSystem::AddSpeedMultiplier(Frame& frame, EntityRef entity, FP additionalSpeedPercent) {
  if (additionalSpeedPercent == FP::Zero || !frame.Exists(entity)) return;
  if (!frame.Has<SpeedMultiplier>(entity)) frame.Add<SpeedMultiplier>(entity);
  SpeedMultiplier* multiplier = frame.GetPointer<SpeedMultiplier>(entity);
  // The marker must become 0 before adding, so that 10 and then 20 give 30.
  if (multiplier->AdditionalSpeedPercent == SpeedMultiplier::Undefined())
    multiplier->AdditionalSpeedPercent = FP::Zero;
  multiplier->AdditionalSpeedPercent = multiplier->AdditionalSpeedPercent + additionalSpeedPercent;
}

}  // namespace ZibbleRaiders::Simulation
