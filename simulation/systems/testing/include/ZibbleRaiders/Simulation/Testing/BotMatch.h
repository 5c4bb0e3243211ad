#pragma once
// A match of bots only on an authored map: the line-up fills all 20 places and the bots play it
// to its result, for the bot tests and the step benchmark. Nothing is scripted: every player is
// a bot that writes its own input.

#include <cstdint>
#include <memory>
#include <string>

#include <simkit/Simkit.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation::Testing {

class BotMatch {
 public:
  static constexpr std::uint64_t AttackAndDefend = 2200;  // Maps/Quarry/AttackAndDefend
  static constexpr std::uint64_t TeamDeathmatch = 2201;   // Maps/Quarry/TeamDeathmatch
  static constexpr std::uint64_t Practice = 2100;         // Maps/Practice/Meadow
  static constexpr std::uint64_t ProvingGrounds = 2300;   // Maps/Proving/Grounds

  // contentDir holds simulation/ and maps/. A positive matchSeconds replaces the game modes'
  // authored match time (shorter runs for tests); 0 keeps it.
  BotMatch(const std::string& contentDir, std::uint64_t map, std::int32_t bots = 20,
           std::int32_t matchSeconds = 0);
  BotMatch(const BotMatch&) = delete;
  BotMatch& operator=(const BotMatch&) = delete;

  // A verified frame before the first tick, with no player yet.
  std::unique_ptr<Frame> MakeFrame();
  // One verified tick (predicted when the frame is not verified).
  void Step(Frame& frame);

  Simkit::AssetDB Assets;
  RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
};

}  // namespace ZibbleRaiders::Simulation::Testing
