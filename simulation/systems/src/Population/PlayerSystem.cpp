#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>

namespace ZibbleRaiders::Simulation {

void PlayerSystem::Update(Frame& /*frame*/) {}

void PlayerSystem::OnPlayerConnected(Frame& /*frame*/, PlayerRef /*player*/) {}

void PlayerSystem::OnPlayerDisconnected(Frame& /*frame*/, PlayerRef /*player*/) {}

void PlayerSystem::GetSelfEntities(Frame& frame, EntityRef playerEntity, UnsafeList<EntityRef>& set) {
  Player player{};
  if (!frame.TryGet<Player>(playerEntity, player) || !frame.Exists(player.ControlledCharacter)) return;
  set.Add(player.ControlledCharacter);
  Character character{};
  if (frame.TryGet<Character>(player.ControlledCharacter, character) && frame.Exists(character.PilotedVehicle))
    set.Add(character.PilotedVehicle);
}

}  // namespace ZibbleRaiders::Simulation
