/*
 * Sizes a frame for this game's globals and per-player input, and gives bounds-checked access to
 * one player's input; both overloads end in the slot version, so a PlayerRef gets the same range
 * check.
 */
#include <ZibbleRaiders/Simulation/FrameLayout.h>

namespace ZibbleRaiders::Simulation {

Simkit::FrameConfig MakeFrameConfig() {
  Simkit::FrameConfig config;
  config.GlobalsSize = sizeof(FrameGlobals);
  config.InputSize = sizeof(Input);
  config.PlayerCount = Input::MaxCount;
  return config;
}

Input& GetPlayerInput(Frame& frame, std::int32_t slot) {
  if (slot < 0 || slot >= Input::MaxCount)
    Simkit::ThrowArgumentOutOfRange("player", "Player slot out of range");
  return *frame.GetInput<Input>(slot);
}

Input& GetPlayerInput(Frame& frame, PlayerRef player) { return GetPlayerInput(frame, player.Slot()); }

}  // namespace ZibbleRaiders::Simulation
