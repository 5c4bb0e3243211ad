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

void RegisterGameModePrototypes(Simkit::Json::AssetLoader& loader) {
  ZR_GAME_MODE_PROTOTYPES(ZR_REGISTER_PROTOTYPE)
}

}  // namespace ZibbleRaiders::Simulation
