/*
 * Translates match and character happenings into calls on AnalyticsManager. Creating the local
 * character stores its loadout and restarts a clock that Update advances; destroying it reports
 * that loadout with the time played. Room and match reports are built from the facts passed in,
 * and without a manager nothing is reported.
 */
#include "ZibbleRaiders/Analytics/AnalyticsTrackingSystem.h"

#include "Engine/World.h"

namespace ZibbleRaiders::Systems {

std::string AnalyticsTrackingSystem::MatchResult(const MatchFacts& match) {
  // Tested first, so a match without a winner gives "no winner" even when the local team is
  // unknown. With winner 2, team 2 gives "win", team 1 "lose", and team 0 or none "-".
  if (match.WinningTeamId == 0) return "no winner";
  if (!match.LocalTeamId || *match.LocalTeamId == 0) return "-";
  return match.WinningTeamId == *match.LocalTeamId ? "win" : "lose";
}

void AnalyticsTrackingSystem::Update() { m_timeSinceSpawn += GetWorld().Time().DeltaTime; }

void AnalyticsTrackingSystem::OnGameStarted(const MatchFacts& match) {
  if (m_analyticsManager)
    m_analyticsManager->RoomJoined(GameModeName(match), GameType(match), MapName(match), match.RoomName);
}

void AnalyticsTrackingSystem::OnGameModeStateChanged(std::int32_t nextState, const MatchFacts& match) {
  // Other states are ignored, so a match is reported only on entering WinLose.
  if (nextState != WinLose || !m_analyticsManager) return;
  const std::string state = "CapturePoint: " + match.CurrentCapturePoint.value_or("");
  m_analyticsManager->MatchEnded(GameModeName(match), GameType(match), MapName(match),
                                 std::to_string(match.LocalTeamId.value_or(0)), MatchResult(match),
                                 match.RoomName, match.LocalScore, state);
}

void AnalyticsTrackingSystem::OnLocalCharacterCreated(const CharacterFacts& character) {
  m_timeSinceSpawn = 0.0f;
  m_className = character.ClassName.empty() ? "None" : character.ClassName;
  m_weaponName = character.WeaponName.empty() ? "None" : character.WeaponName;
  m_utilityName = character.UtilityName.empty() ? "None" : character.UtilityName;
}

void AnalyticsTrackingSystem::OnLocalCharacterDestroyed(const std::string& mapName) {
  if (!m_analyticsManager) return;
  // Part seconds are cut off: 59.9 is sent as 59.
  m_analyticsManager->ClassPlaytime(m_className, m_weaponName, m_utilityName,
                                    static_cast<std::int32_t>(m_timeSinceSpawn),
                                    mapName.empty() ? std::string("Unknown") : mapName);
}

void AnalyticsTrackingSystem::Reflect(Zr::ClassBuilder<AnalyticsTrackingSystem>& c) {
  c.Name("ZibbleRaiders.Systems.AnalyticsTrackingSystem")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&AnalyticsTrackingSystem::m_analyticsManager>("m_analyticsManager");
}

}  // namespace ZibbleRaiders::Systems
