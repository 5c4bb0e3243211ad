#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>

#include <array>
#include <string>

namespace ZibbleRaiders::Simulation {

TeamSettingsData GameModeConfig::GetTeamSettings(std::int32_t teamId) const {
  for (const auto& t : m_teamSettings)
    if (t.TeamId == teamId) return t;
  return {};
}

std::vector<std::int32_t> GameModeConfig::GetTeamIds() const {
  std::vector<std::int32_t> ids(m_teamSettings.size(), 0);
  for (std::size_t i = 0; i < m_teamSettings.size(); ++i) ids[i] = m_teamSettings[i].TeamId;
  return ids;
}

std::int32_t GameModeConfig::GetOppositeTeamId(std::int32_t teamId) const {
  for (const auto& t : m_teamSettings)
    if (t.TeamId != NeutralTeamId && t.TeamId != teamId) return t.TeamId;
  throw ArgumentError("Can't find opposite team. TeamId: " + std::to_string(teamId));
}

std::int32_t ScoreConfig::GetScorePoints(ScoreType type) const {
  switch (type) {
    case ScoreType::Kill: return Kill;
    case ScoreType::Revive: return Revive;
    case ScoreType::VehicleDestroyed: return VehicleDestroyed;
    case ScoreType::Damage: return Damage;
    case ScoreType::Repair: return Repair;
    case ScoreType::VehicleKillAssist: return VehicleKillAssist;
    case ScoreType::MeleeKill: return MeleeKill;
    case ScoreType::BuildingComplete: return BuildingComplete;
    case ScoreType::Healing: return Healing;
    case ScoreType::UtilityDestroyed: return UtilityDestroyed;
    case ScoreType::HazardKill: return HazardKill;
    case ScoreType::AssistedSuicide: return AssistedSuicide;
    default: return 0;
  }
}

std::int32_t AttackAndDefendScoreConfig::GetScorePoints(ScoreType type) const {
  switch (type) {
    case ScoreType::CapturingPoint: return CapturingPoint;
    case ScoreType::DefendingPoint: return DefendingPoint;
    case ScoreType::PointCaptured: return PointCaptured;
    case ScoreType::ObjectiveKill: return ObjectiveKill;
    default: return ScoreConfig::GetScorePoints(type);
  }
}

namespace {
const std::array<std::string, static_cast<std::size_t>(ScoreType::Count)>& StatStrings() {
  static const std::array<std::string, static_cast<std::size_t>(ScoreType::Count)> table = {
      "stat.kill",          "stat.revive",        "stat.vehicle_destroyed",   "stat.damage",
      "stat.repair",        "stat.capturing_point", "stat.defending_point",   "stat.point_captured",
      "stat.objective_kill", "stat.vehicle_kill_assist", "stat.meleekill",    "stat.building_complete",
      "stat.healing",       "stat.death",         "stat.utility_destroyed",   "stat.hazard_kill",
      "stat.assisted_suicide"};
  return table;
}
}  // namespace

const std::string& ScoreConfig::GetStatString(ScoreType type) {
  const auto index = static_cast<std::int32_t>(type);
  if (index < 0 || index >= static_cast<std::int32_t>(ScoreType::Count))
    throw KeyNotFoundError("No statistic key for score type " + std::to_string(index));
  return StatStrings()[static_cast<std::size_t>(index)];
}

ScoreType ScoreConfig::GetScoreType(std::string_view key) {
  const auto& table = StatStrings();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == key) return static_cast<ScoreType>(i);
  return ScoreType::Count;
}

}  // namespace ZibbleRaiders::Simulation
