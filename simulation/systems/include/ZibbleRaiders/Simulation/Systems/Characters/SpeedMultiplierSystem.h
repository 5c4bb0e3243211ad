#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Keeps the per-frame speed percentage that other systems add to: each update moves what was
// added to PreviousValue, and an entity that stops getting contributions loses the component.
class SpeedMultiplierSystem : public Simkit::SystemFiltered<SpeedMultiplier> {
 public:
  SpeedMultiplierSystem() : Simkit::SystemFiltered<SpeedMultiplier>("SpeedMultiplierSystem") {}
  void Update(Frame& frame, EntityRef entity, SpeedMultiplier* component) override;

  // Adds a percentage to this frame's accumulation; several producers in one frame add up.
  static void AddSpeedMultiplier(Frame& frame, EntityRef entity, FP additionalSpeedPercent);
};

}  // namespace ZibbleRaiders::Simulation
