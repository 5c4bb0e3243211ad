#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>

namespace ZibbleRaiders::Simulation {

void ScoreSystem::EntityDied(Frame& /*frame*/, DamageInfo& /*damageInfo*/) {}

void ScoreSystem::PlayerEntityCreated(Frame& /*frame*/, EntityRef /*playerEntity*/) {}

void ScoreSystem::ResetMap(Frame& /*frame*/) {}

void ScoreSystem::AddPlayerScore(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t count) {
  ScoreComponent* score = nullptr;
  if (count == 0 || !frame.TryGetPointer<ScoreComponent>(playerEntity, score)) return;
  const auto index = static_cast<std::int32_t>(scoreType);
  if (index < 0 || index >= ScoreData::KindCount) return;
  std::int32_t& counter = score->Score.ScoreCounts[index];
  const std::int32_t previous = counter;
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(count));
  const ScoreData copy = score->Score;
  const std::int32_t current = counter;
  std::int32_t team = 0;
  if (!TryGetTeamId(frame, playerEntity, team)) return;
  frame.Events().Raise<EventPlayerScoreUpdated>(playerEntity, team, copy, scoreType, count);
  frame.Signal(&ISignalPlayerScoreUpdated::PlayerScoreUpdated, playerEntity, scoreType, previous, current);
}

}  // namespace ZibbleRaiders::Simulation
