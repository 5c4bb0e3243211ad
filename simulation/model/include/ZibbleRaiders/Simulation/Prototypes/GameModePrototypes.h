#pragma once
// The prototypes of the game-mode components (see ComponentPrototype.h).

#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/ComponentPrototype.h>

namespace ZibbleRaiders::Simulation {

ZR_PROTOTYPE(AttackAndDefend);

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
ZR_PROTOTYPE_WITH_SETTINGS(CapturePoint);

ZR_PROTOTYPE(GameModeComponent);

ZR_PROTOTYPE(PlayerLink);

ZR_PROTOTYPE(ScoreConfiguration);

ZR_PROTOTYPE(ScoreOnKill);

ZR_PROTOTYPE(Team);

ZR_PROTOTYPE(TeamDeathmatch);

ZR_PROTOTYPE(TeamScoreVictory);

ZR_PROTOTYPE(Tutorial);

}  // namespace ZibbleRaiders::Simulation
