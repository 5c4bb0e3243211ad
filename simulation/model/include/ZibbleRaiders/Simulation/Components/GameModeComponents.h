#pragma once
// Components of the game mode, scoring, players and teams.

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>

namespace ZibbleRaiders::Simulation {

class GameModeConfig;
class ScoreConfig;

struct GameModeComponent {
  Simulation::GameModeState GameModeState{};
  std::int32_t WinningTeamId = 0;
  AssetRef<Simulation::GameModeConfig> GameModeConfig{};
  FP TimeRemaining{};

  // Never goes below zero.
  void UpdateTimeRemaining(Frame& frame);
};

struct AttackAndDefend {
  ListHandle<EntityRef> CapturePointEntities{};
  EntityRef CapturePointAtOvertime{};
  EntityRef CurrentCapturePoint{};

  bool IsLastCapturePoint(Frame& frame, EntityRef capturePoint) const;
  std::int32_t GetCapturePointIndex(Frame& frame, EntityRef capturePoint) const;
  // Callers ask IsLastCapturePoint first: the last point has no next entry.
  EntityRef FindNextCapturePoint(Frame& frame) const;
};

struct TeamDeathmatch {
  std::int32_t Reserved = 0;
};

struct Tutorial {
  EntityRef CapturePoint{};
};

struct TeamScoreVictory {
  std::int32_t ScoreLimit = 0;
};

struct ScoreConfiguration {
  AssetRef<ScoreConfig> PlayerScoreConfig{};
  AssetRef<ScoreConfig> TeamScoreConfig{};
};

struct ScoreData {
  static constexpr std::int32_t KindCount = static_cast<std::int32_t>(ScoreType::Count);

  std::int32_t ScoreCounts[KindCount] = {};

  std::int32_t GetCount(ScoreType scoreType) const;
  // Zero without a config.
  std::int32_t CalculateTotalPoints(Frame& frame, AssetRef<ScoreConfig> scoreConfig) const;
  static std::int32_t CalculateTotalPoints(const ScoreData& data, const ScoreConfig* scoreConfig);
};

struct ScoreComponent {
  ScoreData Score{};
};

struct ScoreOnKill {
  Simulation::ScoreType ScoreType{};
};

struct KillAssist {
  std::int32_t TagFrame = 0;
  EntityRef Player{};
};

struct CapturePoint {
  CapturePointState State{};
  std::int32_t AttackerEntities = 0;
  FP CaptureProgress{};
  FP LastScoreUpdatedFrame{};
  ComponentPrototypeRef Prototype{};
};

struct Player {
  EntityRef ControlledCharacter{};
};

struct PlayerLink {
  PlayerRef Player{};
};

struct Owner {
  EntityRef OwnerEntity{};
  EntityRef OwnerPlayer{};
};

struct Team {
  std::int32_t TeamId = 0;
};

struct TeamEntity {
  std::int32_t Reserved = 0;
};

}  // namespace ZibbleRaiders::Simulation
