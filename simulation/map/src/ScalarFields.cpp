/*
 * Samples ground properties of the map onto grids and keeps progressively smoother copies of them.
 * Values are written for a range first, then the blur derives level k + 1 from level k, so
 * smoothing has to follow sampling. The blurred range widens with each level, since a changed
 * sample influences more neighbours the further it is blurred.
 */
#include "ZibbleRaiders/Simulation/Map/ScalarFields.h"

#include <simkit/Profiler.h>

#include "ZibbleRaiders/Simulation/Map/Noise.h"
#include "ZibbleRaiders/Simulation/Map/TerrainPalette.h"
#include "ZibbleRaiders/Simulation/Map/ZRMap.h"

namespace ZibbleRaiders::Simulation {

FPScalarField::FPScalarField(int32_t width, int32_t height, int32_t levels)
    : Width(width), Height(height), Levels(levels) {
  if (width < 1 || height < 1)
    Simkit::ThrowArgumentOutOfRange("width", "A scalar field needs at least one sample per side");
  if (levels < 1) Simkit::ThrowArgumentOutOfRange("levels", "A scalar field needs at least one level");
  // Widened before multiplying, so large sides don't overflow 32 bits.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  Values.assign(static_cast<size_t>(levels), std::vector<FP>(n, FP::Zero));
  Temp.assign(n, FP::Zero);
}

// Grows the range in place and clamps it to the grid: with Width 10 and r 2, x from 1 to 8 becomes
// 0 to 9.
void FPScalarField::Expand(Int2& min, Int2& max, int32_t r) const {
  min.x = min.x - r < 0 ? 0 : min.x - r;
  min.y = min.y - r < 0 ? 0 : min.y - r;
  max.x = max.x + r > Width - 1 ? Width - 1 : max.x + r;
  max.y = max.y + r > Height - 1 ? Height - 1 : max.y + r;
}

void FPScalarField::Smooth(Int2 min, Int2 max) {
  const size_t w = static_cast<size_t>(Width);
  for (int32_t k = 0; k + 1 < Levels; ++k) {
    // The growth adds up over the levels: ten levels take nine passes and reach 18 samples beyond
    // the original range before clamping. The caller's range is untouched, as min and max are
    // copies.
    Expand(min, max, 2);
    const std::vector<FP>& src = Values[static_cast<size_t>(k)];
    std::vector<FP>& dst = Values[static_cast<size_t>(k) + 1];
    for (int32_t y = min.y; y <= max.y; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      for (int32_t x = min.x; x <= max.x; ++x) {
        const size_t i = row + static_cast<size_t>(x);
        const int64_t c = src[i].RawValue;
        // At the border the centre stands in for the missing neighbour, so the divisor stays 3: a
        // row of raw 0, 3, 6 becomes 1, 3, 5.
        const int64_t l = x > 0 ? src[i - 1].RawValue : c;
        const int64_t r = x < Width - 1 ? src[i + 1].RawValue : c;
        Temp[i] = FP::FromRaw((l + c + r) / 3);
      }
    }
    // Row y also reads row y + 1 of Temp, so the horizontal pass must finish first.
    for (int32_t y = min.y; y <= max.y; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      for (int32_t x = min.x; x <= max.x; ++x) {
        const size_t i = row + static_cast<size_t>(x);
        const int64_t c = Temp[i].RawValue;
        const int64_t u = y > 0 ? Temp[i - w].RawValue : c;
        const int64_t d = y < Height - 1 ? Temp[i + w].RawValue : c;
        dst[i] = FP::FromRaw((u + c + d) / 3);
      }
    }
  }
}

TerrainScalarFields::TerrainScalarFields(int32_t width, int32_t height)
    : Smoothness(width, height, 3),
      Heightmap(width, height, 10),
      Noisemap(width, height, 10),
      FogHeight(width, height, 10) {}

void TerrainScalarFields::UpdateValues(Int2 min, Int2 max, const ZRMap& map, const TerrainPalette& palette) {
  {
    Simkit::ProfilerSample sample("TerrainScalarFields.UpdateValues");
    auto ground = [&](int32_t x, int32_t y) -> const TerrainGroundType& {
      return palette.GetGroundType(map.GetGroundTypeIndex(x, y));
    };
    Smoothness.SetValues(min, max,
                         [&](int32_t x, int32_t y) { return FP::FromInt(ground(x, y).Smoothness); });
    Heightmap.SetValues(min, max, [&](int32_t x, int32_t y) { return ground(x, y).Height; });
    Noisemap.SetValues(min, max, [&](int32_t x, int32_t y) {
      const TerrainGroundType& g = ground(x, y);
      return FPPerlinNoise::Noise3D(g.NoiseScale * x, g.NoiseScale * y, FP::Zero) * g.NoiseHeight;
    });
    FogHeight.SetValues(min, max, [&](int32_t x, int32_t y) { return ground(x, y).FogHeight; });
  }
  Simkit::ProfilerSample sample("TerrainScalarFields.Smooth");
  Smoothness.Smooth(min, max);
  Heightmap.Smooth(min, max);
  Noisemap.Smooth(min, max);
  FogHeight.Smooth(min, max);
}

}  // namespace ZibbleRaiders::Simulation
