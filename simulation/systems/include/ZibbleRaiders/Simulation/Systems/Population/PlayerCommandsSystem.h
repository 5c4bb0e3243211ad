#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Runs the player commands delivered with this tick.
class PlayerCommandsSystem : public Simkit::SystemPerFrame {
 public:
  PlayerCommandsSystem() : Simkit::SystemPerFrame("PlayerCommandsSystem") {}
  // Runs each slot's command of this tick; spawn requests only on verified frames.
  void Update(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
