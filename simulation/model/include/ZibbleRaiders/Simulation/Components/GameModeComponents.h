/*
 * Records the phase and clock of a match, its scores, and which player, owner and team entities
 * belong to. GameModeComponent holds what is not tied to one mode, while AttackAndDefend,
 * TeamDeathmatch and Tutorial are components for single modes. Scores are kept as raw counts by
 * kind, and a ScoreConfig comes in only when a total is worked out. Team is what the inline team
 * queries read.
 */
#pragma once
// Components of the game mode, scoring, players and teams.

#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/FieldTable.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class GameModeConfig;
class ScoreConfig;

// The type is written Simulation::GameModeState because the member has the same name, which would
// otherwise hide the enumeration inside the struct.
#define ZR_FIELDS_GameModeComponent(X)                              \
  X(State, Simulation::GameModeState, GameModeState)                \
  X(State, std::int32_t, WinningTeamId)                             \
  X(Authored, AssetRef<Simulation::GameModeConfig>, GameModeConfig) \
  X(State, FP, TimeRemaining)
struct GameModeComponent {
  ZR_COMPONENT_FIELDS(GameModeComponent);

  // Never goes below zero.
  void UpdateTimeRemaining(Frame& frame);
};

// The list is held by handle and its entries live with the frame, which is why the methods below
// take one.
#define ZR_FIELDS_AttackAndDefend(X)                       \
  X(Authored, ListHandle<EntityRef>, CapturePointEntities) \
  X(State, EntityRef, CapturePointAtOvertime)              \
  X(State, EntityRef, CurrentCapturePoint)
struct AttackAndDefend {
  ZR_COMPONENT_FIELDS(AttackAndDefend);

  bool IsLastCapturePoint(Frame& frame, EntityRef capturePoint) const;
  std::int32_t GetCapturePointIndex(Frame& frame, EntityRef capturePoint) const;
  // Callers ask IsLastCapturePoint first: the last point has no next entry.
  EntityRef FindNextCapturePoint(Frame& frame) const;
};

// A marker without settings or state: only its presence on an entity says anything.
#define ZR_FIELDS_TeamDeathmatch(X) X(Padding, std::int32_t, Reserved)
struct TeamDeathmatch {
  ZR_COMPONENT_FIELDS(TeamDeathmatch);
};

#define ZR_FIELDS_Tutorial(X) X(Authored, EntityRef, CapturePoint)
struct Tutorial {
  ZR_COMPONENT_FIELDS(Tutorial);
};

#define ZR_FIELDS_TeamScoreVictory(X) X(Authored, std::int32_t, ScoreLimit)
struct TeamScoreVictory {
  ZR_COMPONENT_FIELDS(TeamScoreVictory);
};

#define ZR_FIELDS_ScoreConfiguration(X)                 \
  X(Authored, AssetRef<ScoreConfig>, PlayerScoreConfig) \
  X(Authored, AssetRef<ScoreConfig>, TeamScoreConfig)
struct ScoreConfiguration {
  ZR_COMPONENT_FIELDS(ScoreConfiguration);
};

struct ScoreData {
  static constexpr std::int32_t KindCount = static_cast<std::int32_t>(ScoreType::Count);

  // One slot for each kind, 17 in all: PointCaptured is slot 7 and AssistedSuicide, the last, is
  // slot 16. Count itself is one past the end.
  std::int32_t ScoreCounts[KindCount] = {};

  std::int32_t GetCount(ScoreType scoreType) const;
  // Zero without a config.
  std::int32_t CalculateTotalPoints(Frame& frame, AssetRef<ScoreConfig> scoreConfig) const;
  // For a caller that has already resolved the config; it needs no frame.
  static std::int32_t CalculateTotalPoints(const ScoreData& data, const ScoreConfig* scoreConfig);
};

#define ZR_FIELDS_ScoreComponent(X) X(State, ScoreData, Score)
struct ScoreComponent {
  ZR_COMPONENT_FIELDS(ScoreComponent);
};

#define ZR_FIELDS_ScoreOnKill(X) X(Authored, Simulation::ScoreType, ScoreType)
struct ScoreOnKill {
  ZR_COMPONENT_FIELDS(ScoreOnKill);
};

// Room for one player only, so storing another tag overwrites the earlier one.
#define ZR_FIELDS_KillAssist(X)    \
  X(State, std::int32_t, TagFrame) \
  X(State, EntityRef, Player)
struct KillAssist {
  ZR_COMPONENT_FIELDS(KillAssist);
};

// AttackerEntities is a number, not a list of entities. LastScoreUpdatedFrame is fixed point,
// unlike the integer TagFrame of KillAssist.
#define ZR_FIELDS_CapturePoint(X)          \
  X(State, CapturePointState, State)       \
  X(State, std::int32_t, AttackerEntities) \
  X(State, FP, CaptureProgress)            \
  X(State, FP, LastScoreUpdatedFrame)      \
  X(OwnPrototype, ComponentPrototypeRef, Prototype)
struct CapturePoint {
  ZR_COMPONENT_FIELDS(CapturePoint);
};

#define ZR_FIELDS_Player(X) X(State, EntityRef, ControlledCharacter)
struct Player {
  ZR_COMPONENT_FIELDS(Player);
};

// A PlayerRef, not an entity, whereas OwnerPlayer in Owner and Player in KillAssist are entity
// references.
#define ZR_FIELDS_PlayerLink(X) X(Authored, PlayerRef, Player)
struct PlayerLink {
  ZR_COMPONENT_FIELDS(PlayerLink);
};

#define ZR_FIELDS_Owner(X)         \
  X(State, EntityRef, OwnerEntity) \
  X(State, EntityRef, OwnerPlayer)
struct Owner {
  ZR_COMPONENT_FIELDS(Owner);
};

// GetTeamId returns 0 both for a TeamId of 0 and for an entity without this component;
// TryGetTeamId tells them apart.
#define ZR_FIELDS_Team(X) X(Authored, std::int32_t, TeamId)
struct Team {
  ZR_COMPONENT_FIELDS(Team);
};

#define ZR_FIELDS_TeamEntity(X) X(Padding, std::int32_t, Reserved)
struct TeamEntity {
  ZR_COMPONENT_FIELDS(TeamEntity);
};

}  // namespace ZibbleRaiders::Simulation
