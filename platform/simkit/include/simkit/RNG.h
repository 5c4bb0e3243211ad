#pragma once
// Deterministic random generator: PCG32 (64-bit LCG state, XSH-RR output) with a fixed
// increment. Every helper takes exactly one 32-bit draw. Ranges map a draw by
// (draw * range) >> 32, so no helper loops.
#include <cstdint>

#include "simkit/FP.h"

namespace Simkit {

struct RNGSession {
  uint64_t State = 0;

  static constexpr uint64_t Multiplier = 6364136223846793005ULL;
  static constexpr uint64_t Increment = 1442695040888963407ULL;

  constexpr RNGSession() = default;
  explicit constexpr RNGSession(int64_t seed) { Reset(seed); }
  constexpr void Reset(int64_t seed) {
    State = 0;
    Step();
    State += static_cast<uint64_t>(seed);
    Step();
  }

  constexpr uint32_t NextUInt() {
    const uint64_t old = State;
    Step();
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    const uint32_t rot = static_cast<uint32_t>(old >> 59);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  // [min, max); min when max <= min.
  constexpr int32_t Next(int32_t min, int32_t max) {
    const uint32_t draw = NextUInt();
    if (max <= min) return min;
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int32_t>(min + static_cast<int64_t>((draw * range) >> 32));
  }
  // [min, max]; min when max < min.
  constexpr int32_t NextInclusive(int32_t min, int32_t max) {
    const uint32_t draw = NextUInt();
    if (max < min) return min;
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
    return static_cast<int32_t>(min + static_cast<int64_t>((draw * range) >> 32));
  }
  // [0, 1): the upper 16 bits of a draw.
  constexpr FP NextFP() { return FP::FromRaw(NextUInt() >> 16); }
  // [min, max); min when max <= min.
  constexpr FP Next(FP min, FP max) {
    const uint32_t draw = NextUInt();
    if (max <= min) return min;
    const Detail::UInt128 range = static_cast<uint64_t>(max.RawValue) - static_cast<uint64_t>(min.RawValue);
    return min + FP::FromRaw(static_cast<int64_t>((range * draw) >> 32));
  }
  // [min, max]; min when max < min.
  constexpr FP NextInclusive(FP min, FP max) {
    const uint32_t draw = NextUInt();
    if (max < min) return min;
    const Detail::UInt128 range = static_cast<Detail::UInt128>(static_cast<uint64_t>(max.RawValue) -
                                                               static_cast<uint64_t>(min.RawValue)) +
                                  1;
    return min + FP::FromRaw(static_cast<int64_t>((range * draw) >> 32));
  }
  friend constexpr bool operator==(RNGSession, RNGSession) = default;

 private:
  constexpr void Step() { State = State * Multiplier + Increment; }
};

}  // namespace Simkit
