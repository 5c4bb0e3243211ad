/*
 * Keeps one player entity per connected player and removes what that player owns on disconnect.
 * Creation and removal announce themselves through signals, which TeamManagementSystem uses to
 * assign and release teams. The per-frame update decides which weapons are culled during
 * prediction.
 */
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>

#include <string>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/PlayerLookup.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

namespace ZibbleRaiders::Simulation {

void PlayerSystem::Update(Frame& frame) { CullRemoteOwnedEntities(frame); }

void PlayerSystem::OnPlayerConnected(Frame& frame, PlayerRef player) {
  EntityRef existing{};
  // A repeated connect for the same player changes nothing.
  if (FindPlayerEntity(frame, player, existing)) return;
  // A full match first tries to give up a bot. The count is read again afterwards, because the
  // removal may not have freed a place.
  if (frame.Count<Player>() >= GetRuntimeConfig(frame).MaxPlayerCount) BotSystem::TryRemoveBotPlayer(frame);
  if (frame.Count<Player>() >= MaxPlayerEntities)
    throw Simkit::InvalidOperationError(
        "Too many players! MaxPlayerCount: " + std::to_string(frame.PlayerCount()) +
        " Player Component Count: " + std::to_string(frame.Count<Player>()));
  CreatePlayerEntity(frame, player);
}

void PlayerSystem::OnPlayerDisconnected(Frame& frame, PlayerRef player) {
  EntityRef entity{};
  if (FindPlayerEntity(frame, player, entity)) RemovePlayerEntity(frame, entity);
}

EntityRef PlayerSystem::CreatePlayerEntity(Frame& frame, PlayerRef player) {
  const EntityRef entity = frame.Create();
  frame.Add<Player>(entity);
  // A reference that is not valid gets a player entity without a PlayerLink, and the culling below
  // then leaves its weapons alone.
  if (player.IsValid() && player.Slot() < MaxPlayerEntities)
    frame.Add<PlayerLink>(entity, PlayerLink{player});
  frame.Events().Raise<EventPlayerEntityCreated>(entity);
  frame.Signal(&ISignalPlayerEntityCreated::PlayerEntityCreated, entity);
  return entity;
}

void PlayerSystem::RemovePlayerEntity(Frame& frame, EntityRef playerEntity) {
  // The order matters: listeners of the first signal still find the owned entities, and listeners
  // of the second still find the player entity. TeamManagementSystem reads the Team component in
  // that second step, so the player must be destroyed last.
  frame.Signal(&ISignalPlayerEntityPreDestroy::PlayerEntityPreDestroy, playerEntity);
  DestroyAllOwnedEntities(frame, playerEntity);
  frame.Signal(&ISignalPlayerEntityDestroyed::PlayerEntityDestroyed, playerEntity);
  frame.Events().Raise<EventPlayerEntityDestroyed>(playerEntity);
  frame.Destroy(playerEntity);
}

void PlayerSystem::DestroyAllOwnedEntities(Frame& frame, EntityRef ownerPlayer) {
  for (auto [entity, owner] : frame.Filter<Owner>())
    if (owner->OwnerPlayer == ownerPlayer && !frame.IsDestroyPending(entity)) frame.Destroy(entity);
}

// Appends to the list without clearing it: nothing, the character, or the character followed by
// the vehicle it pilots.
void PlayerSystem::GetSelfEntities(Frame& frame, EntityRef playerEntity, UnsafeList<EntityRef>& entities) {
  Player player{};
  if (!frame.TryGet<Player>(playerEntity, player) || !frame.Exists(player.ControlledCharacter)) return;
  entities.Add(player.ControlledCharacter);
  Character character{};
  if (frame.TryGet<Character>(player.ControlledCharacter, character) &&
      frame.Exists(character.PilotedVehicle))
    entities.Add(character.PilotedVehicle);
}

void PlayerSystem::CullRemoteOwnedEntities(Frame& frame) {
  // Verified frames must simulate everything, so they drop the cull marks. Other frames cull
  // weapons whose owner is linked to a player who is not local.
  if (frame.IsVerified()) {
    frame.ClearCulled();
    return;
  }
  for (auto [entity, weapon, owner] : frame.Filter<Weapon, Owner>()) {
    PlayerLink link{};
    if (frame.TryGet<PlayerLink>(owner->OwnerPlayer, link) && link.Player.IsValid() &&
        !frame.IsPlayerLocal(link.Player.Slot()))
      frame.Cull(entity);
  }
}

}  // namespace ZibbleRaiders::Simulation
