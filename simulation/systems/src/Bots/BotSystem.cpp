#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Population/PlayerSystem.h>

namespace ZibbleRaiders::Simulation {

void BotSystem::Update(Frame& /*frame*/) {}

void BotSystem::GameModeStateChanged(Frame& /*frame*/, GameModeState /*nextState*/) {}

bool BotSystem::TryRemoveBotPlayer(Frame& frame) {
  // The team to thin out: the forced one, else the one with more bots (team 2 on a tie).
  std::int32_t team = GetRuntimeConfig(frame).ForcedPlayerTeam;
  if (team == 0) {
    std::int32_t bots1 = 0, bots2 = 0;
    for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
      const std::int32_t t = GetTeamId(frame, entity);
      bots1 += t == 1 ? 1 : 0;
      bots2 += t == 2 ? 1 : 0;
    }
    if (bots1 == 0 && bots2 == 0) return false;
    team = bots1 > bots2 ? 1 : 2;
  }
  // Preference: a bot without a character, then a downed one, then the first.
  EntityRef chosen[3] = {};
  for (auto [entity, player, bot] : frame.Filter<Player, Bot>()) {
    if (GetTeamId(frame, entity) != team) continue;
    const Character* character = frame.Find<Character>(player->ControlledCharacter);
    const std::int32_t rank =
        !frame.Exists(player->ControlledCharacter) ? 0 : (character != nullptr && character->State == CharacterState::Downed ? 1 : 2);
    if (!chosen[rank].IsValid()) chosen[rank] = entity;
  }
  for (const EntityRef bot : chosen)
    if (bot.IsValid()) {
      PlayerSystem::RemovePlayerEntity(frame, bot);
      return true;
    }
  return false;
}

}  // namespace ZibbleRaiders::Simulation
