#pragma once
// A scripted fire fight of 20 players on the full map (two lines of ten, every class), for the
// determinism tests and the step benchmark: the match schedule with its map, players that join
// and spawn through the game's own systems, then stand in their lines. Each player slot plays
// scripted input: the weapon held in bursts, the utility now and then, an enemy picked by its
// aim-target id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <simkit/Simkit.h>

#include <ZibbleRaiders/Simulation/Core.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation::Testing {

class FireFight {
 public:
  static constexpr std::int32_t PlayerCount = 20;

  // contentDir holds simulation/ and maps/.
  explicit FireFight(const std::string& contentDir);
  FireFight(const FireFight&) = delete;
  FireFight& operator=(const FireFight&) = delete;

  // A verified frame with the players, their soldiers and their loadouts, before the first tick.
  std::unique_ptr<Frame> MakeFrame();
  // Writes every slot's scripted input for the frame's next tick; `guess` changes it the way a
  // misprediction would.
  void ScriptInput(Frame& frame, bool guess = false) const;
  // One tick with scripted input.
  void Step(Frame& frame, bool guess = false);

  Simkit::AssetDB Assets;
  RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
  // The soldiers' aim-target ids by slot, as the client would send them.
  std::vector<std::uint16_t> AimIds;
};

}  // namespace ZibbleRaiders::Simulation::Testing
