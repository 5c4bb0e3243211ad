#pragma once
// Game modes, teams and score tables.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

struct TeamSettingsData {
  std::string TeamName;
  std::int32_t TeamId = 0;
};

class GameModeConfig : public AssetObject {
 public:
  static constexpr std::int32_t NeutralTeamId = 0;

  Simulation::GameMode GameMode{};
  bool AutoRestartMatch = false;
  FP StartTimeLimit{};
  FP MatchTimeLimit{};
  FP WinLoseTimeLimit{};
  FP EndTimeLimit{};
  std::int32_t RoomOpenTimeLeftSeconds = 120;
  FP HealthRegenerationDelay = FP::FromInt(4);
  FP HealthRegenerationUpdateTime = FP::FromRaw(6554);  // 0.1
  FP HealthRegenerationPercent = FP::FromInt(1);
  std::int32_t TeamCount = 2;
  TeamAssignmentStrategy TeamAssignment{};
  std::string m_displayName;
  std::string m_localizationKey;
  Presentation m_icon;
  std::vector<TeamSettingsData> m_teamSettings;

  const std::string& DisplayName() const { return m_displayName; }
  const std::string& LocalizationKey() const { return m_localizationKey; }
  const Presentation& Icon() const { return m_icon; }

  // The first entry with that id, or an empty entry.
  TeamSettingsData GetTeamSettings(std::int32_t teamId) const;
  std::vector<std::int32_t> GetTeamIds() const;
  // The first other non-neutral team; an argument error when there is none.
  std::int32_t GetOppositeTeamId(std::int32_t teamId) const;
};

class TeamDeathmatchConfig : public GameModeConfig {};

class AttackAndDefendConfig : public GameModeConfig {
 public:
  std::int32_t AttackingTeamId = 1;
  std::int32_t DefendingTeamId = 2;
};

class ScoreConfig : public AssetObject {
 public:
  std::int32_t Kill = 100;
  std::int32_t Revive = 200;
  std::int32_t VehicleDestroyed = 100;
  std::int32_t Repair = 1;
  std::int32_t Damage = 1;
  std::int32_t VehicleKillAssist = 50;
  std::int32_t BuildingComplete = 200;
  std::int32_t MeleeKill = 100;
  std::int32_t Healing = 1;
  std::int32_t UtilityDestroyed = 50;
  std::int32_t HazardKill = 100;
  std::int32_t AssistedSuicide = 100;
  FP AssistTagDuration = FP::FromInt(3);

  virtual std::int32_t GetScorePoints(ScoreType type) const;
  // The statistic key of a kind; a kind without a key is an error.
  static const std::string& GetStatString(ScoreType type);
  // Exact match only; Count when no key matches.
  static ScoreType GetScoreType(std::string_view key);
};

class AttackAndDefendScoreConfig : public ScoreConfig {
 public:
  std::int32_t CapturingPoint = 50;
  std::int32_t DefendingPoint = 50;
  std::int32_t PointCaptured = 100;
  std::int32_t ObjectiveKill = 200;
  FP CapturingAndDefendingScoreUpdateTime = FP::FromInt(3);

  std::int32_t GetScorePoints(ScoreType type) const override;
};

}  // namespace ZibbleRaiders::Simulation
