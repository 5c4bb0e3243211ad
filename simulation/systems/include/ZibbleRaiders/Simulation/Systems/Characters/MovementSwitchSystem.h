#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Moving platforms that travel between their off and on positions as they are disabled and
// enabled.
class MovementSwitchSystem : public Simkit::SystemPerFrame {
 public:
  MovementSwitchSystem() : Simkit::SystemPerFrame("MovementSwitchSystem") {}
  void Update(Frame& frame) override;

  static void UpdatePosition(Frame& frame, EntityRef entity, Transform3D& transform,
                             const MovementSwitch& movement, bool forward);
  static void ResetVelocity(Frame& frame, EntityRef entity);
};

}  // namespace ZibbleRaiders::Simulation
