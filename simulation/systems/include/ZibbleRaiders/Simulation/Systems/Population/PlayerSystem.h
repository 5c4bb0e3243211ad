#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Creates the player entity of a connected slot and removes it when the slot disconnects.
class PlayerSystem : public Simkit::SystemPerFrame,
                     public Simkit::ISignalOnPlayerConnected,
                     public Simkit::ISignalOnPlayerDisconnected {
 public:
  PlayerSystem() : Simkit::SystemPerFrame("PlayerSystem") {}
  void Update(Frame& frame) override;
  void OnPlayerConnected(Frame& frame, PlayerRef player) override;
  void OnPlayerDisconnected(Frame& frame, PlayerRef player) override;
};

}  // namespace ZibbleRaiders::Simulation
