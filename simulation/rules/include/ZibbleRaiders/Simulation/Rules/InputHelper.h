#pragma once

#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Reads the input that drives an entity, a human player's or a bot's.
struct InputHelper {
  static bool TryGetInputPtr(Frame& frame, EntityRef playerEntity, Input*& input);
  // All zero when the entity has no input.
  static Input GetInput(Frame& frame, EntityRef playerEntity);
  static Input GetOwnerInput(Frame& frame, EntityRef entity);
  static Input GetOwnerInput(Frame& frame, EntityRef entity, EntityRef& playerEntity);
};

}  // namespace ZibbleRaiders::Simulation
