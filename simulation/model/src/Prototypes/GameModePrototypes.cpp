/*
 * Generates Materialize for the game mode components and registers their JSON readers from one
 * X-macro list, and checks the authored values of three of them. ReadPrototype calls Validate once
 * the members are filled, so a bad value throws while content loads rather than during a tick.
 */
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>

#include "Prototypes/Materialization.h"

namespace ZibbleRaiders::Simulation {

#define ZR_GAME_MODE_PROTOTYPES(X) \
  X(AttackAndDefend)               \
  X(CapturePoint)                  \
  X(GameModeComponent)             \
  X(PlayerLink)                    \
  X(ScoreConfiguration)            \
  X(ScoreOnKill)                   \
  X(Team)                          \
  X(TeamDeathmatch)                \
  X(TeamScoreVictory)              \
  X(Tutorial)

ZR_GAME_MODE_PROTOTYPES(ZR_DEFINE_PROTOTYPE)

void AttackAndDefendPrototype::Validate() const {
  if (CapturePointEntities.empty())
    throw Simkit::FormatError(
        "Member \"CapturePointEntities\": the list is empty; the mode starts on its first point");
  // Only the lower bound can be tested here, because the number of entities in the map is not at
  // hand.
  for (const std::int32_t index : CapturePointEntities)
    RequireNotNegative(index, "CapturePointEntities", "it is an index into the map's entities");
}

void CapturePointPrototype::Validate() const {
  RequireNotNegative(AddedTimeOnCapture, "AddedTimeOnCapture", "it is a time");
  // Pairing each value with its name lets one loop do the checks and still name the failing
  // member; a new size or rate needs just a row.
  const struct {
    FP value;
    const char* name;
  } magnitudes[] = {{Radius, "Radius"},
                    {Height, "Height"},
                    {MaxCapturePoint, "MaxCapturePoint"},
                    {CaptureRateLimit, "CaptureRateLimit"},
                    {CaptureRatePerPlayer, "CaptureRatePerPlayer"},
                    {DefendRate, "DefendRate"},
                    {OvertimeCaptureLimit, "OvertimeCaptureLimit"},
                    {OvertimeCaptureRatePerPlayer, "OvertimeCaptureRatePerPlayer"},
                    {OvertimeDefendRate, "OvertimeDefendRate"}};
  for (const auto& m : magnitudes) RequireNotNegative(m.value, m.name, "it is a size or a rate");
}

void ScoreOnKillPrototype::Validate() const {
  const auto kind = static_cast<std::int32_t>(ScoreType);
  // Kinds run from 0 to KindCount - 1, so KindCount itself is rejected.
  if (kind < 0 || kind >= ScoreData::KindCount)
    throw Simkit::FormatError("Member \"ScoreType\": " + std::to_string(kind) + " names no score kind");
}

void RegisterGameModePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_GAME_MODE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
