#pragma once
// Watches a match for telemetry: the room joined when the game starts, the end of the match when
// the game mode reaches WinLose, and the play time of each life of the local character. It takes
// plain facts from the match adapter, which reads them from the simulation's frames and events
// (the game-mode configuration's display name, the map's display name, the local player's team,
// score and class, the current capture point), so it depends on no simulation type.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <Engine/GameObject.h>
#include <Kelvora/DependencyInjection/IInject.h>

#include "ZibbleRaiders/Analytics/AnalyticsManager.h"

namespace ZibbleRaiders::Systems {

// What the tracker needs to know of the match at one moment (the verified frame, or the event's).
struct MatchFacts {
  std::string GameModeName;  // empty: the game-mode configuration was not found
  std::string PlayTypeName;  // "PracticeMatch", "JoinRandomRoom", ...
  std::int32_t MatchmakingPool = 0;
  std::string MapName;                             // empty: no map definition for the frame's map
  std::string RoomName;                            // "Offline" in offline play
  std::int32_t WinningTeamId = 0;                  // 0: no winner
  std::optional<std::int32_t> LocalTeamId;         // none: the local player is not alive or has no team
  std::int32_t LocalScore = 0;                     // the local player's total points; 0 without a score
  std::optional<std::string> CurrentCapturePoint;  // the current capture point's prototype name
};

// The local character's class and equipment; empty names stay "None".
struct CharacterFacts {
  std::string ClassName, WeaponName, UtilityName;
};

class AnalyticsTrackingSystem final : public Zr::Engine::Behaviour,
                                      public Kelvora::DependencyInjection::IInject {
 public:
  static constexpr std::int32_t WinLose = 3;  // GameModeState.WinLose

  void OnGameStarted(const MatchFacts& match);
  void OnGameModeStateChanged(std::int32_t nextState, const MatchFacts& match);
  void OnLocalCharacterCreated(const CharacterFacts& character);
  void OnLocalCharacterDestroyed(const std::string& mapName);

  // "win", "lose", "no winner" or "-".
  static std::string MatchResult(const MatchFacts& match);
  static std::string MapName(const MatchFacts& match) {
    return match.MapName.empty() ? "Unknown" : match.MapName;
  }
  static std::string GameModeName(const MatchFacts& match) {
    return match.GameModeName.empty() ? "N/A" : match.GameModeName;
  }
  static std::string GameType(const MatchFacts& match) {
    return match.PlayTypeName + " " + std::to_string(match.MatchmakingPool);
  }

  float TimeSinceSpawn() const noexcept { return m_timeSinceSpawn; }

  static void Reflect(Zr::ClassBuilder<AnalyticsTrackingSystem>& c);

 protected:
  void Update() override;

 private:
  std::shared_ptr<Managers::AnalyticsManager> m_analyticsManager;
  float m_timeSinceSpawn = 0.0f;
  std::string m_className = "None", m_weaponName = "None", m_utilityName = "None";
};

}  // namespace ZibbleRaiders::Systems
