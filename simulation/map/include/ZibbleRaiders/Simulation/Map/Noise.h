#pragma once
// Deterministic noise of the terrain: improved Perlin noise in 32-bit integer arithmetic and
// four 32 x 32 tiles of blue noise.
#include <cstdint>

#include "ZibbleRaiders/Simulation/Map/MapCore.h"

namespace ZibbleRaiders::Simulation {

struct FPPerlinNoise {
  // The reference permutation written twice, so hashes may index past 255.
  static const int32_t p[512];
  // Fade curve 6t^5 - 15t^4 + 10t^3 in 12-bit fixed point, f[i] = floor(4096 fade(i / 256)).
  static const int32_t f[256];

  // Coordinates are the low 32 bits of the raw values (16 fractional bits), so they must stay
  // within +-32768; the result is a raw value of roughly -1 to 1.
  static FP Noise3D(FP x, FP y, FP z) {
    return FP::FromRaw(Noise3D(static_cast<int32_t>(x.RawValue), static_cast<int32_t>(y.RawValue),
                               static_cast<int32_t>(z.RawValue)));
  }
  static int32_t Noise3D(int32_t x, int32_t y, int32_t z);
};

struct BlueNoise {
  static const uint8_t R[1024];
  static const uint8_t G[1024];
  static const uint8_t B[1024];
  static const uint8_t A[1024];

  // Non-negative coordinates; the tile repeats every 32 points.
  static uint8_t Get(const uint8_t* table, int32_t x, int32_t y) { return table[(x & 31) + 32 * (y & 31)]; }
  static uint8_t GetR(int32_t x, int32_t y) { return Get(R, x, y); }
  static uint8_t GetG(int32_t x, int32_t y) { return Get(G, x, y); }
  static uint8_t GetB(int32_t x, int32_t y) { return Get(B, x, y); }
  static uint8_t GetA(int32_t x, int32_t y) { return Get(A, x, y); }
  // min + (max - min) * value / 255, the division truncating toward zero.
  static FP Scale(uint8_t value, FP min, FP max) {
    return min + ((max - min) * static_cast<int64_t>(value)) / int64_t{255};
  }
  static FP GetRange(const uint8_t* table, int32_t x, int32_t y, FP min, FP max) {
    return Scale(Get(table, x, y), min, max);
  }
};

}  // namespace ZibbleRaiders::Simulation
