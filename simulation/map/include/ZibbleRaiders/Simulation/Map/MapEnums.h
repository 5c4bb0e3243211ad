#pragma once
// The map's enumerations that the match model names too; the model adds its flag operators.
#include <cstdint>

namespace ZibbleRaiders::Simulation {

// Bit n stands for ground type n.
enum class TerrainTypeMask : int32_t {
  None = 0,
  Type0 = 1 << 0,
  Type1 = 1 << 1,
  Type2 = 1 << 2,
  Type3 = 1 << 3,
  Type4 = 1 << 4,
  Type5 = 1 << 5,
  Type6 = 1 << 6,
  Type7 = 1 << 7,
  Type8 = 1 << 8,
  Type9 = 1 << 9,
  Type10 = 1 << 10,
  Type11 = 1 << 11,
  Type12 = 1 << 12,
  Type13 = 1 << 13,
  Type14 = 1 << 14,
  Type15 = 1 << 15,
};

enum class AIMoveType : int32_t { Infantry = 0, Vehicle = 1, Count = 2 };

enum class AIWaypointLinkFlags : int32_t { None = 0, NoCost = 1 };

}  // namespace ZibbleRaiders::Simulation
