#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ZRMap;
class TerrainPalette;

// Spawns the map's entities, destroys what falls below the map and applies the damage of harmful
// ground.
class ZRMapSystem : public Simkit::SystemPerFrame {
 public:
  static constexpr FP UnderMapHeight = FP::FromRaw(-25 * 65536);
  static constexpr std::int32_t DamageTickInterval = 5;

  ZRMapSystem() : Simkit::SystemPerFrame("ZRMapSystem") {}
  // Without a map the system switches itself off for the match.
  void OnInit(Frame& frame) override;
  void Update(Frame& frame) override;

  static void InitMap(Frame& frame, const ZRMap& map);
  static void KillEntitiesUnderMap(Frame& frame);
  static void UpdateGroundDamagePerSecond(Frame& frame, const ZRMap& map, const TerrainPalette& palette);
};

}  // namespace ZibbleRaiders::Simulation
