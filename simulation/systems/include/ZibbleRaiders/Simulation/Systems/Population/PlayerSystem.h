#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

namespace ZibbleRaiders::Simulation {

// Creates the player entity of a connected slot and removes it when the slot disconnects.
class PlayerSystem : public Simkit::SystemPerFrame,
                     public Simkit::ISignalOnPlayerConnected,
                     public Simkit::ISignalOnPlayerDisconnected {
 public:
  // Player entities a match holds at most: one per input slot.
  static constexpr std::int32_t MaxPlayerEntities = 20;

  PlayerSystem() : Simkit::SystemPerFrame("PlayerSystem") {}
  // Leaves the weapons of remote players out of predicted frames.
  void Update(Frame& frame) override;
  void OnPlayerConnected(Frame& frame, PlayerRef player) override;
  void OnPlayerDisconnected(Frame& frame, PlayerRef player) override;

  // A player entity, linked to the slot when one is given (bots have none).
  static EntityRef CreatePlayerEntity(Frame& frame, PlayerRef player = PlayerRef::None);
  static void RemovePlayerEntity(Frame& frame, EntityRef playerEntity);
  // Everything the player entity owns: its character, weapons, projectiles, deployables.
  static void DestroyAllOwnedEntities(Frame& frame, EntityRef ownerPlayer);
  // The player's character and the vehicle it sits in: what its own queries must ignore.
  static void GetSelfEntities(Frame& frame, EntityRef playerEntity, UnsafeList<EntityRef>& entities);
  static void CullRemoteOwnedEntities(Frame& frame);
};

}  // namespace ZibbleRaiders::Simulation
