#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Sums player scores into team scores.
class TeamScoreSystem : public Simkit::SystemSignalsOnly,
                        public ISignalPlayerScoreUpdated,
                        public ISignalResetMap {
 public:
  TeamScoreSystem() : Simkit::SystemSignalsOnly("TeamScoreSystem") {}
  void PlayerScoreUpdated(Frame& frame, EntityRef playerEntity, ScoreType scoreType, std::int32_t prevScore,
                          std::int32_t currentScore) override;
  void ResetMap(Frame& frame) override;
};

}  // namespace ZibbleRaiders::Simulation
