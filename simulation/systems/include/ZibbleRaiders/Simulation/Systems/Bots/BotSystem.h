#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

// Chooses each bot's behaviour and writes the bot's input.
class BotSystem : public Simkit::SystemPerFrame, public ISignalGameModeStateChanged {
 public:
  BotSystem() : Simkit::SystemPerFrame("BotSystem") {}
  void Update(Frame& frame) override;
  void GameModeStateChanged(Frame& frame, GameModeState nextState) override;

  // Frees a place for a joining human by removing one bot player; false when there is none.
  static bool TryRemoveBotPlayer(Frame& frame);
};

}  // namespace ZibbleRaiders::Simulation
