#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Decides when each weapon activates: on press, while held, on release or periodically.
class WeaponActivationSystem : public Simkit::SystemPerFrame {
 public:
  WeaponActivationSystem() : Simkit::SystemPerFrame("WeaponActivationSystem") {}
  void Update(Frame& frame) override;

  // Whether a loadout item's weapon is aiming or shooting.
  static bool IsLoadoutItemActive(Frame& frame, EntityRef itemEntity);
};

}  // namespace ZibbleRaiders::Simulation
