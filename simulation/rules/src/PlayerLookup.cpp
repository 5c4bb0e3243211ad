/*
 * Scans entities holding both Player and PlayerLink for the one linked to a given player, and from
 * that entity reads the character the player controls.
 */
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>

#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>

namespace ZibbleRaiders::Simulation {

bool FindPlayerEntity(Frame& frame, PlayerRef player, EntityRef& entity) {
  auto filter = frame.Filter<Player, PlayerLink>();
  EntityRef e;
  Player* p = nullptr;
  PlayerLink* link = nullptr;
  while (filter.Next(e, p, link))
    if (link->Player == player) {
      entity = e;
      return true;
    }
  // The output is written on failure too, so a caller's earlier value does not survive a miss.
  entity = EntityRef::None;
  return false;
}

bool IsHumanPlayerEntity(Frame& frame, EntityRef playerEntity) {
  return frame.Has<Player>(playerEntity) && frame.Has<PlayerLink>(playerEntity);
}

EntityRef FindPlayerCharacter(Frame& frame, PlayerRef player) {
  EntityRef playerEntity{};
  if (!FindPlayerEntity(frame, player, playerEntity)) return EntityRef::None;
  return frame.Get<Player>(playerEntity).ControlledCharacter;
}

}  // namespace ZibbleRaiders::Simulation
