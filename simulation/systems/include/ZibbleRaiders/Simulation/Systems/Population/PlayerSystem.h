#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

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

  // The player's controlled character and the vehicle it pilots: what the player's own queries
  // must ignore.
  static void GetSelfEntities(Frame& frame, EntityRef playerEntity, UnsafeList<EntityRef>& set);
};

}  // namespace ZibbleRaiders::Simulation
