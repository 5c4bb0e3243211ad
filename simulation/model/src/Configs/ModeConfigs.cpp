/*
 * Reads the game mode and score configs and answers the questions asked of them: which teams
 * exist, who opposes whom, what an event scores and which statistic key it has. The
 * attack-and-defend variants build on the plain ones, both when reading, where the shared reader
 * runs first, and when scoring, where unhandled types fall back to the base. Score types and
 * statistic keys are converted through a single table indexed by the enum value.
 */
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>

#include <array>
#include <string>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

// An unknown id gives a default-constructed value rather than an error, so the result alone does
// not prove that the team exists. If an id is listed twice, the first entry wins.
TeamSettingsData GameModeConfig::GetTeamSettings(std::int32_t teamId) const {
  for (const auto& t : m_teamSettings)
    if (t.TeamId == teamId) return t;
  return {};
}

// Keeps the order of the settings, and keeps a neutral team or a repeated id if one is listed.
std::vector<std::int32_t> GameModeConfig::GetTeamIds() const {
  std::vector<std::int32_t> ids(m_teamSettings.size(), 0);
  for (std::size_t i = 0; i < m_teamSettings.size(); ++i) ids[i] = m_teamSettings[i].TeamId;
  return ids;
}

// Returns the first listed team that is neither neutral nor the given one. With teams 0, 1 and 2,
// where 0 is neutral, 1 gives 2 and 2 gives 1. With a third team 3, both 2 and 3 give 1, so the
// answer is only mutual between two teams. It throws when no other team is left.
std::int32_t GameModeConfig::GetOppositeTeamId(std::int32_t teamId) const {
  for (const auto& t : m_teamSettings)
    if (t.TeamId != NeutralTeamId && t.TeamId != teamId) return t.TeamId;
  throw ArgumentError("Can't find opposite team. TeamId: " + std::to_string(teamId));
}

std::int32_t ScoreConfig::GetScorePoints(ScoreType type) const {
  switch (type) {
    case ScoreType::Kill:
      return Kill;
    case ScoreType::Revive:
      return Revive;
    case ScoreType::VehicleDestroyed:
      return VehicleDestroyed;
    case ScoreType::Damage:
      return Damage;
    case ScoreType::Repair:
      return Repair;
    case ScoreType::VehicleKillAssist:
      return VehicleKillAssist;
    case ScoreType::MeleeKill:
      return MeleeKill;
    case ScoreType::BuildingComplete:
      return BuildingComplete;
    case ScoreType::Healing:
      return Healing;
    case ScoreType::UtilityDestroyed:
      return UtilityDestroyed;
    case ScoreType::HazardKill:
      return HazardKill;
    case ScoreType::AssistedSuicide:
      return AssistedSuicide;
    // The attack-and-defend types end up here too, so a plain ScoreConfig gives nothing for them.
    default:
      return 0;
  }
}

std::int32_t AttackAndDefendScoreConfig::GetScorePoints(ScoreType type) const {
  switch (type) {
    case ScoreType::CapturingPoint:
      return CapturingPoint;
    case ScoreType::DefendingPoint:
      return DefendingPoint;
    case ScoreType::PointCaptured:
      return PointCaptured;
    case ScoreType::ObjectiveKill:
      return ObjectiveKill;
    default:
      // The qualified call is needed: without ScoreConfig:: this method would call itself without
      // end.
      return ScoreConfig::GetScorePoints(type);
  }
}

namespace {
// The position of a key is the numeric value of its ScoreType, so a new type needs its key at the
// same place. Too many keys fail to compile, but too few leave empty strings at the end, and
// swapped ones go unnoticed.
const std::array<std::string, static_cast<std::size_t>(ScoreType::Count)>& StatStrings() {
  // Being static, the table is built once and outlives each call, which lets GetStatString return
  // a reference into it.
  static const std::array<std::string, static_cast<std::size_t>(ScoreType::Count)> table = {
      "stat.kill",
      "stat.revive",
      "stat.vehicle_destroyed",
      "stat.damage",
      "stat.repair",
      "stat.capturing_point",
      "stat.defending_point",
      "stat.point_captured",
      "stat.objective_kill",
      "stat.vehicle_kill_assist",
      "stat.meleekill",
      "stat.building_complete",
      "stat.healing",
      "stat.death",
      "stat.utility_destroyed",
      "stat.hazard_kill",
      "stat.assisted_suicide"};
  return table;
}
}  // namespace

const std::string& ScoreConfig::GetStatString(ScoreType type) {
  // Compared as a signed number so that a negative value is caught before it is used as an index.
  // Count itself is refused as well.
  const auto index = static_cast<std::int32_t>(type);
  if (index < 0 || index >= static_cast<std::int32_t>(ScoreType::Count))
    throw KeyNotFoundError("No statistic key for score type " + std::to_string(index));
  return StatStrings()[static_cast<std::size_t>(index)];
}

// The reverse of GetStatString, by linear search for an exact match. An unknown key gives Count,
// which callers must test for, since GetStatString throws on it.
ScoreType ScoreConfig::GetScoreType(std::string_view key) {
  const auto& table = StatStrings();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == key) return static_cast<ScoreType>(i);
  return ScoreType::Count;
}

namespace {

// Also reads the shared part of the team deathmatch and attack-and-defend configs, so a check
// added here applies to all three.
void ReadGameMode(const FieldReader& r, GameModeConfig& a) {
  ZR_READ(GameMode);
  ZR_READ(AutoRestartMatch);
  ZR_READ(StartTimeLimit);
  ZR_READ(MatchTimeLimit);
  ZR_READ(WinLoseTimeLimit);
  ZR_READ(EndTimeLimit);
  ZR_READ(RoomOpenTimeLeftSeconds);
  ZR_READ(HealthRegenerationDelay);
  ZR_READ(HealthRegenerationUpdateTime);
  ZR_READ(HealthRegenerationPercent);
  ZR_READ(TeamCount);
  ZR_READ(TeamAssignment);
  ZR_READ(m_displayName);
  ZR_READ(m_localizationKey);
  ZR_READ(m_icon);
  r.Array("m_teamSettings", a.m_teamSettings, [](const FieldReader& e, TeamSettingsData& team) {
    e("TeamName", team.TeamName);
    e("TeamId", team.TeamId);
  });
  RequireNotNegative(a.StartTimeLimit, "StartTimeLimit", "it is a time");
  RequireNotNegative(a.MatchTimeLimit, "MatchTimeLimit", "it is a time");
  RequireNotNegative(a.WinLoseTimeLimit, "WinLoseTimeLimit", "it is a time");
  RequireNotNegative(a.EndTimeLimit, "EndTimeLimit", "it is a time");
  RequireNotNegative(a.HealthRegenerationDelay, "HealthRegenerationDelay", "it is a time");
  RequireNotNegative(a.HealthRegenerationUpdateTime, "HealthRegenerationUpdateTime", "it is a time");
  // Both ends are allowed: 1 and 30 pass, 0 and 31 throw.
  if (a.TeamCount < 1 || a.TeamCount > 30)
    throw Simkit::FormatError("Member \"TeamCount\": " + std::to_string(a.TeamCount) + " is not 1..30");
  // An enum variable can hold a number that names no enumerator, so the range is checked on the
  // integer: 0 to 2 pass, 3 throws.
  const auto strategy = static_cast<std::int32_t>(a.TeamAssignment);
  if (strategy < 0 || strategy > 2)
    throw Simkit::FormatError("Member \"TeamAssignment\": " + std::to_string(strategy) +
                              " is no assignment strategy");
  // The attack-and-defend states read their team ids from the attack-and-defend config.
  if (a.GameMode == GameMode::AttackAndDefend && dynamic_cast<const AttackAndDefendConfig*>(&a) == nullptr)
    throw Simkit::FormatError("Member \"GameMode\": attack and defend (2) needs an AttackAndDefendConfig");
}

void ReadAttackAndDefend(const FieldReader& r, AttackAndDefendConfig& a) {
  // The config is passed on as its base type but stays an AttackAndDefendConfig, so the
  // dynamic_cast in ReadGameMode accepts it.
  ReadGameMode(r, a);
  ZR_READ(AttackingTeamId);
  ZR_READ(DefendingTeamId);
  RequirePositive(a.AttackingTeamId, "AttackingTeamId", "team 0 is neutral");
  RequirePositive(a.DefendingTeamId, "DefendingTeamId", "team 0 is neutral");
  // Teams 1 and 2 pass, 2 and 2 throw. The sides must differ because each is identified by its
  // team id alone.
  if (a.AttackingTeamId == a.DefendingTeamId)
    throw Simkit::FormatError("Member \"DefendingTeamId\": " + std::to_string(a.DefendingTeamId) +
                              " is also the attacking team");
}

void ReadScore(const FieldReader& r, ScoreConfig& a) {
  ZR_READ(Kill);
  ZR_READ(Revive);
  ZR_READ(VehicleDestroyed);
  ZR_READ(Repair);
  ZR_READ(Damage);
  ZR_READ(VehicleKillAssist);
  ZR_READ(BuildingComplete);
  ZR_READ(MeleeKill);
  ZR_READ(Healing);
  ZR_READ(UtilityDestroyed);
  ZR_READ(HazardKill);
  ZR_READ(AssistedSuicide);
  ZR_READ(AssistTagDuration);
  RequireNotNegative(a.AssistTagDuration, "AssistTagDuration", "it is a time");
}

// Base and added members are read through the same reader, so they lie side by side in one JSON
// object.
void ReadAttackAndDefendScore(const FieldReader& r, AttackAndDefendScoreConfig& a) {
  ReadScore(r, a);
  ZR_READ(CapturingPoint);
  ZR_READ(DefendingPoint);
  ZR_READ(PointCaptured);
  ZR_READ(ObjectiveKill);
  ZR_READ(CapturingAndDefendingScoreUpdateTime);
  RequireNotNegative(a.CapturingAndDefendingScoreUpdateTime, "CapturingAndDefendingScoreUpdateTime",
                     "it is a time");
}

}  // namespace

void RegisterModeConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<GameModeConfig>(loader, "GameModeConfig", ReadGameMode);
  // ReadGameMode takes a GameModeConfig&, and a pointer to it does not convert to one taking
  // TeamDeathmatchConfig&, so a lambda without captures bridges the two.
  RegisterConfig<TeamDeathmatchConfig>(
      loader, "TeamDeathmatchConfig",
      [](const FieldReader& r, TeamDeathmatchConfig& a) { ReadGameMode(r, a); });
  RegisterConfig<AttackAndDefendConfig>(loader, "AttackAndDefendConfig", ReadAttackAndDefend);
  RegisterConfig<ScoreConfig>(loader, "ScoreConfig", ReadScore);
  RegisterConfig<AttackAndDefendScoreConfig>(loader, "AttackAndDefendScoreConfig", ReadAttackAndDefendScore);
}

}  // namespace ZibbleRaiders::Simulation
