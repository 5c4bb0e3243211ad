#pragma once
// The prototypes of the game-mode components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

class AttackAndDefendPrototype final : public GameComponentPrototype<AttackAndDefend> {
 public:
  ZR_PROTOTYPE_MEMBERS(AttackAndDefend, ZR_NO_SETTINGS);
  // The mode starts on the first point, so the list cannot be empty.
  void Validate() const;
};

#define ZR_SETTINGS_CapturePoint(X)   \
  X(std::int32_t, Index)              \
  X(std::string, Name)                \
  X(std::int32_t, AddedTimeOnCapture) \
  X(FP, Radius)                       \
  X(FP, Height)                       \
  X(FP, MaxCapturePoint)              \
  X(FP, CaptureRateLimit)             \
  X(FP, CaptureRatePerPlayer)         \
  X(FP, DefendRate)                   \
  X(FP, OvertimeCaptureLimit)         \
  X(FP, OvertimeCaptureRatePerPlayer) \
  X(FP, OvertimeDefendRate)
class CapturePointPrototype final : public GameComponentPrototype<CapturePoint> {
 public:
  ZR_PROTOTYPE_MEMBERS(CapturePoint, ZR_SETTINGS_CapturePoint);
  // Sizes, rates and the added time cannot be negative.
  void Validate() const;
};

ZR_PROTOTYPE(GameModeComponent);

ZR_PROTOTYPE(PlayerLink);

ZR_PROTOTYPE(ScoreConfiguration);

class ScoreOnKillPrototype final : public GameComponentPrototype<ScoreOnKill> {
 public:
  ZR_PROTOTYPE_MEMBERS(ScoreOnKill, ZR_NO_SETTINGS);
  // The kind indexes the score counts.
  void Validate() const;
};

ZR_PROTOTYPE(Team);

ZR_PROTOTYPE(TeamDeathmatch);

ZR_PROTOTYPE(TeamScoreVictory);

ZR_PROTOTYPE(Tutorial);

}  // namespace ZibbleRaiders::Simulation
