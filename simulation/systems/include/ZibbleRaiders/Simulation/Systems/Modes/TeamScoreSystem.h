#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class ScoreConfig;

// Sums player scores into team scores, on verified frames only: predicted frames carry the last
// verified totals. One entity per team holds its counts, made on the team's first score.
class TeamScoreSystem : public Simkit::SystemSignalsOnly,
                        public ISignalPlayerScoreUpdated,
                        public ISignalResetMap {
 public:
  TeamScoreSystem() : Simkit::SystemSignalsOnly("TeamScoreSystem") {}

  static const ScoreConfig* GetTeamScoreConfig(Frame& frame);
  // Null without the team's entity.
  static ScoreComponent* GetTeamScoreComponent(Frame& frame, std::int32_t teamId);
  static ScoreComponent* GetOrAddTeamScoreComponent(Frame& frame, std::int32_t teamId);
  // Points with the team score table; 0 without the team's entity or a table.
  static std::int32_t GetTeamScore(Frame& frame, std::int32_t teamId);
  // teamId -1 on a tie for the top, without team entities, or when every team has 0 points.
  static void GetTeamWithHighestScore(Frame& frame, std::int32_t& teamId, std::int32_t& highestScore);

  void PlayerScoreUpdated(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t prevScore,
                          std::int32_t currentScore) override;
  void ResetMap(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
