#pragma once
// Finding a player slot's entities. Commands, helpers and systems all need it, so it is not a
// system's own.

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// The first player entity whose PlayerLink names the slot.
bool FindPlayerEntity(Frame& frame, PlayerRef player, EntityRef& entity);
// Bots' player entities have no PlayerLink.
bool IsHumanPlayerEntity(Frame& frame, EntityRef playerEntity);
// The character the slot's player entity controls, or none.
EntityRef FindPlayerCharacter(Frame& frame, PlayerRef player);

}  // namespace ZibbleRaiders::Simulation
