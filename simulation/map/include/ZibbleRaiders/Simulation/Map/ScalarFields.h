#pragma once
// Multi-level grids of fixed-point samples over the map's grid points: level 0 holds the
// authored values, every further level is the one below blurred once (a separable 3 x 3 box).
#include <cstdint>
#include <vector>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

class ZRMap;
class TerrainPalette;

class FPScalarField {
 public:
  // Zero-filled; levels must be at least 1 and the sizes at least 1 (ArgumentOutOfRangeError).
  FPScalarField(int32_t width, int32_t height, int32_t levels = 10);

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Levels = 0;
  std::vector<std::vector<FP>> Values;
  std::vector<FP> Temp;

  // Reads and writes outside the field land on the nearest border sample.
  int32_t GetIndex(int32_t x, int32_t y) const {
    const int32_t cx = x < 0 ? 0 : (x >= Width ? Width - 1 : x);
    const int32_t cy = y < 0 ? 0 : (y >= Height ? Height - 1 : y);
    return cx + Width * cy;
  }
  // Level above the top reads the top level; a negative level reads level 0.
  FP GetValue(int32_t level, int32_t x, int32_t y) const {
    const int32_t l = level < 0 ? 0 : (level >= Levels ? Levels - 1 : level);
    return Values[static_cast<size_t>(l)][static_cast<size_t>(GetIndex(x, y))];
  }
  // Level 0 over min..max (inclusive, y outer, x inner).
  template <class F>
  void SetValues(Int2 min, Int2 max, F&& getValue) {
    std::vector<FP>& level0 = Values[0];
    for (int32_t y = min.y; y <= max.y; ++y)
      for (int32_t x = min.x; x <= max.x; ++x) level0[static_cast<size_t>(GetIndex(x, y))] = getValue(x, y);
  }
  // Grows the region by r on every side, clamped to the field.
  void Expand(Int2& min, Int2& max, int32_t r) const;
  // Recomputes every level above 0 over the region, grown by 2 per level.
  void Smooth(Int2 min, Int2 max);
};

class TerrainScalarFields {
 public:
  TerrainScalarFields(int32_t width, int32_t height);

  FPScalarField Smoothness;  // 3 levels
  FPScalarField Heightmap;   // 10 levels
  FPScalarField Noisemap;    // 10 levels
  FPScalarField FogHeight;   // 10 levels

  // Level 0 of all four from the ground types of the map's grid points over min..max, then the
  // blurs. Every ground-type index of the map must index the palette's ground types.
  void UpdateValues(Int2 min, Int2 max, const ZRMap& map, const TerrainPalette& palette);
};

}  // namespace ZibbleRaiders::Simulation
