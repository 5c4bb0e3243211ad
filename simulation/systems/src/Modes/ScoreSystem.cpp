#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void ScoreSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void ScoreSystem::PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

void ScoreSystem::ResetMap(Frame& /*frame*/) {}

void ScoreSystem::AddPlayerScore(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t count) {
  ScoreComponent* score = nullptr;
  const auto type = static_cast<std::int32_t>(scoreType);
  if (count == 0 || type < 0 || type >= ScoreData::KindCount || !frame.TryGetPointer(playerEntity, score)) return;
  const std::int32_t previous = score->Score.ScoreCounts[type];
  score->Score.ScoreCounts[type] += count;
  const ScoreData copy = score->Score;
  std::int32_t team = 0;
  if (!TryGetTeamId(frame, playerEntity, team)) return;
  frame.Events().Raise<EventPlayerScoreUpdated>(playerEntity, team, copy, scoreType, count);
  frame.Signal(&ISignalPlayerScoreUpdated::PlayerScoreUpdated, playerEntity, scoreType, previous,
               copy.ScoreCounts[type]);
}

EntityRef ScoreSystem::ResolveKillScore(Frame& frame, const DamageInfo& damageInfo) {
  KillAssist assist{};
  if (GetTeamId(frame, damageInfo.TargetEntity) == 0 || !frame.TryGet<KillAssist>(damageInfo.TargetEntity, assist) ||
      !frame.Exists(assist.Player))
    return EntityRef::None;
  AddPlayerScore(frame, assist.Player, ScoreType::Kill, 1);
  return assist.Player;
}

}  // namespace ZibbleRaiders::Simulation
