/*
 * Keeps team totals on one entity per team, built up from the changes that player score signals
 * report instead of summing the players. A team's entity appears with its first score and is
 * destroyed on a map reset. Points are recalculated from the stored counts through the team score
 * config whenever a total is needed.
 */
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation {

// Prefers the ScoreConfiguration singleton, even if its asset is not found. Without the singleton
// it uses the default score config from the simulation settings.
const ScoreConfig* TeamScoreSystem::GetTeamScoreConfig(Frame& frame) {
  ScoreConfiguration* configuration = nullptr;
  if (frame.TryGetSingleton<ScoreConfiguration>(configuration))
    return frame.FindAsset(configuration->TeamScoreConfig);
  const auto* runtime = static_cast<const RuntimeConfig*>(frame.Context().RuntimeConfig);
  const SimulationConfig* settings =
      runtime == nullptr ? nullptr : frame.FindAsset(runtime->SimulationConfig);
  return settings == nullptr ? nullptr : frame.FindAsset(settings->DefaultScoreConfig);
}

ScoreComponent* TeamScoreSystem::GetTeamScoreComponent(Frame& frame, std::int32_t teamId) {
  for (auto [entity, tag, team, score] : frame.Filter<TeamEntity, Team, ScoreComponent>())
    if (team->TeamId == teamId) return score;
  return nullptr;
}

// The new entity needs all three components, since the lookup filters on them and would otherwise
// create another one at the next score.
ScoreComponent* TeamScoreSystem::GetOrAddTeamScoreComponent(Frame& frame, std::int32_t teamId) {
  if (ScoreComponent* score = GetTeamScoreComponent(frame, teamId)) return score;
  const EntityRef entity = frame.Create();
  frame.Add<TeamEntity>(entity);
  frame.Add<Team>(entity, Team{teamId});
  frame.Add<ScoreComponent>(entity);
  return frame.GetPointer<ScoreComponent>(entity);
}

std::int32_t TeamScoreSystem::GetTeamScore(Frame& frame, std::int32_t teamId) {
  const ScoreComponent* score = GetTeamScoreComponent(frame, teamId);
  return score == nullptr ? 0 : ScoreData::CalculateTotalPoints(score->Score, GetTeamScoreConfig(frame));
}

// Returns -1 for a tie at the top or when nobody is above zero. Totals of 5, 8 and 8 lead to team
// -1 with a highest score of 8; a later 9 would take the lead.
void TeamScoreSystem::GetTeamWithHighestScore(Frame& frame, std::int32_t& teamId,
                                              std::int32_t& highestScore) {
  teamId = -1;
  highestScore = 0;
  const ScoreConfig* config = GetTeamScoreConfig(frame);
  for (auto [entity, tag, team, score] : frame.Filter<TeamEntity, Team, ScoreComponent>()) {
    const std::int32_t points = ScoreData::CalculateTotalPoints(score->Score, config);
    if (points > highestScore) {
      highestScore = points;
      teamId = team->TeamId;
    } else if (points == highestScore) {
      teamId = -1;
    }
  }
}

void TeamScoreSystem::PlayerScoreUpdated(Frame& frame, EntityRef playerEntity, ScoreType scoreType,
                                         std::int32_t prevScore, std::int32_t currentScore) {
  // Team counters, their event and their signal change only on frames that are not predicted.
  if (frame.IsPredicted()) return;
  const auto kind = static_cast<std::int32_t>(scoreType);
  if (kind < 0 || kind >= ScoreData::KindCount) return;
  const std::int32_t teamId = GetTeamId(frame, playerEntity);
  ScoreComponent* score = GetOrAddTeamScoreComponent(frame, teamId);
  std::int32_t& counter = score->Score.ScoreCounts[kind];
  // Adds just the difference, so a change from 4 to 6 adds 2. Unsigned arithmetic keeps that right
  // even when the player's counter has wrapped between the two values.
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                      static_cast<std::uint32_t>(currentScore) -
                                      static_cast<std::uint32_t>(prevScore));
  const std::int32_t total = ScoreData::CalculateTotalPoints(score->Score, GetTeamScoreConfig(frame));
  frame.Events().Raise<EventTeamScoreUpdated>(teamId, total);
  frame.Signal(&ISignalTeamScoreUpdated::TeamScoreUpdated, teamId, total);
}

void TeamScoreSystem::ResetMap(Frame& frame) {
  for (auto [entity, tag] : frame.Filter<TeamEntity>()) frame.Destroy(entity);
}

}  // namespace ZibbleRaiders::Simulation
