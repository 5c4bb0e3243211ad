#pragma once
// Integer-only maths on FP, identical on every platform.
//
// Accuracy (measured against long double over sweeps in the tests): Sin/Cos within 1 raw unit,
// Atan2/Acos/Asin within 2 raw units, Sqrt is the exact floor of the true root.
#include <cstdint>

#include "simkit/FP.h"

namespace Simkit {

namespace Detail {

// floor(sqrt(n)), digit by digit.
constexpr uint64_t ISqrt64(uint64_t n) {
  if (n == 0) return 0;
  int shift = (63 - __builtin_clzll(n)) & ~1;
  uint64_t bit = uint64_t{1} << shift;
  uint64_t res = 0;
  while (bit != 0) {
    const uint64_t t = res + bit;
    if (n >= t) {
      n -= t;
      res = (res >> 1) + bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  return res;
}

constexpr uint64_t ISqrt128(UInt128 n) {
  if ((n >> 64) == 0) return ISqrt64(static_cast<uint64_t>(n));
  const uint64_t hi = static_cast<uint64_t>(n >> 64);
  int shift = (127 - __builtin_clzll(hi)) & ~1;
  UInt128 bit = static_cast<UInt128>(1) << shift;
  UInt128 res = 0;
  while (bit != 0) {
    const UInt128 t = res + bit;
    if (n >= t) {
      n -= t;
      res = (res >> 1) + bit;
    } else {
      res >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<uint64_t>(res);
}

// Reciprocal square roots of the midpoints of [i/512, (i+1)/512), i in [128, 512), in Q62 (the
// low bits are not needed): the seeds of FPMath::ISqrt.
struct RsqrtSeedTable {
  uint64_t Q62[384];
};
inline constexpr RsqrtSeedTable kRsqrtSeeds = [] {
  RsqrtSeedTable t{};
  for (int i = 128; i < 512; ++i)
    t.Q62[i - 128] = ISqrt128((static_cast<UInt128>(1) << 126) / static_cast<unsigned>(2 * i + 1)) << 4;
  return t;
}();

// Q30 Taylor coefficients of sin(pi/2 * x), x in [0, 1].
constexpr int64_t kSinC1 = 1686629713, kSinC3 = -693598668, kSinC5 = 85569306, kSinC7 = -5026995,
                  kSinC9 = 172272, kSinC11 = -3864, kSinC13 = 61;

// Sine of a turn given as a Q64 fraction of a full turn; Q30 result.
constexpr int64_t SinTurnQ30(uint64_t turn) {
  const unsigned quadrant = static_cast<unsigned>(turn >> 62);
  uint64_t within = (turn << 2) >> 34;  // Q30 position inside the quadrant
  if (quadrant & 1u) within = (uint64_t{1} << 30) - within;
  const int64_t x = static_cast<int64_t>(within);
  const int64_t x2 = (x * x) >> 30;
  int64_t p = kSinC13;
  p = kSinC11 + ((p * x2) >> 30);
  p = kSinC9 + ((p * x2) >> 30);
  p = kSinC7 + ((p * x2) >> 30);
  p = kSinC5 + ((p * x2) >> 30);
  p = kSinC3 + ((p * x2) >> 30);
  p = kSinC1 + ((p * x2) >> 30);
  int64_t r = (p * x) >> 30;
  if (r > (int64_t{1} << 30)) r = int64_t{1} << 30;
  return (quadrant & 2u) ? -r : r;
}

constexpr int64_t Q30ToRaw(int64_t q30) { return (q30 + (int64_t{1} << 13)) >> 14; }

// Turn fraction of an angle: radians use 2^62/(2 pi), degrees 2^62/360, both Q62.
constexpr uint64_t TurnOfRadians(int64_t raw) {
  return static_cast<uint64_t>((static_cast<Int128>(raw) * 733972625820500307LL) >> 14);
}
constexpr uint64_t TurnOfDegrees(int64_t raw) {
  return static_cast<uint64_t>((static_cast<Int128>(raw) * 12810238940076078LL) >> 14);
}

constexpr int64_t kPiQ30 = 3373259426, kPiHalfQ30 = 1686629713, kPiQuarterQ30 = 843314857,
                  kTanPi8Q30 = 444758426;
// Q30 coefficients of atan(y) / y as a polynomial in y^2, fitted on |y| <= tan(pi/8)
// (Chebyshev nodes; error below 0.001 raw units before rounding).
constexpr int64_t kAtanC[] = {1073741804, -357908062, 214470077, -148697031, 85644781};

// atan2 of two values in the same scale; Q30 radians in [-pi, pi].
constexpr int64_t Atan2Q30(int64_t y, int64_t x) {
  if (y == 0 && x == 0) return 0;
  uint64_t ax = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  uint64_t ay = y < 0 ? 0 - static_cast<uint64_t>(y) : static_cast<uint64_t>(y);
  const bool swapped = ay > ax;
  uint64_t lo = swapped ? ax : ay;
  uint64_t hi = swapped ? ay : ax;
  while (hi >= (uint64_t{1} << 32)) {
    hi >>= 1;
    lo >>= 1;
  }
  // Above tan(pi/8) use atan(r) = pi/4 + atan((lo - hi) / (lo + hi)): one division either way.
  int64_t num = static_cast<int64_t>(lo), den = static_cast<int64_t>(hi);
  int64_t base = 0;
  if ((lo << 30) > static_cast<uint64_t>(kTanPi8Q30) * hi) {
    num = static_cast<int64_t>(lo) - static_cast<int64_t>(hi);
    den = static_cast<int64_t>(lo) + static_cast<int64_t>(hi);
    base = kPiQuarterQ30;
  }
  const int64_t r = (num * (int64_t{1} << 30)) / den;  // Q30, |r| <= tan(pi/8)
  const int64_t r2 = (r * r) >> 30;
  int64_t p = kAtanC[4];
  p = kAtanC[3] + ((p * r2) >> 30);
  p = kAtanC[2] + ((p * r2) >> 30);
  p = kAtanC[1] + ((p * r2) >> 30);
  p = kAtanC[0] + ((p * r2) >> 30);
  int64_t a = base + ((p * r) >> 30);
  if (swapped) a = kPiHalfQ30 - a;
  if (x < 0) a = kPiQ30 - a;
  if (y < 0) a = -a;
  return a;
}

}  // namespace Detail

struct FPMath {
  static constexpr FP Abs(FP v) { return v.RawValue < 0 ? -v : v; }
  // -1, 0 or 1.
  static constexpr FP Sign(FP v) {
    return v.RawValue > 0 ? FP::One : (v.RawValue < 0 ? FP::MinusOne : FP::Zero);
  }
  static constexpr int SignInt(FP v) { return v.RawValue > 0 ? 1 : (v.RawValue < 0 ? -1 : 0); }
  static constexpr FP Min(FP a, FP b) { return a < b ? a : b; }
  static constexpr FP Max(FP a, FP b) { return a > b ? a : b; }
  static constexpr FP Clamp(FP v, FP min, FP max) { return v < min ? min : (v > max ? max : v); }
  static constexpr FP Clamp01(FP v) { return Clamp(v, FP::Zero, FP::One); }

  // Half up: -1.5 rounds to -1, 1.5 to 2.
  static constexpr FP Round(FP v) {
    return FP::FromRaw(
        static_cast<int64_t>((static_cast<uint64_t>(v.RawValue) + 32768u) & ~uint64_t{0xFFFF}));
  }
  static constexpr FP Floor(FP v) {
    return FP::FromRaw(static_cast<int64_t>(static_cast<uint64_t>(v.RawValue) & ~uint64_t{0xFFFF}));
  }
  static constexpr FP Ceiling(FP v) {
    return FP::FromRaw(
        static_cast<int64_t>((static_cast<uint64_t>(v.RawValue) + 0xFFFFu) & ~uint64_t{0xFFFF}));
  }
  static constexpr int32_t RoundToInt(FP v) { return Round(v).AsInt(); }
  static constexpr int32_t FloorToInt(FP v) { return v.AsInt(); }
  static constexpr int32_t CeilToInt(FP v) { return Ceiling(v).AsInt(); }
  static constexpr FP Fraction(FP v) { return FP::FromRaw(v.RawValue & 0xFFFF); }
  // Remainder with the sign of the dividend (as operator%).
  static constexpr FP Modulo(FP a, FP b) { return a % b; }
  // a mod b in [0, b) for positive b.
  static constexpr FP Repeat(FP a, FP b) {
    FP m = a % b;
    return m.RawValue < 0 ? m + b : m;
  }

  static constexpr FP Lerp(FP a, FP b, FP t) { return a + (b - a) * Clamp01(t); }
  static constexpr FP LerpUnclamped(FP a, FP b, FP t) { return a + (b - a) * t; }
  // 0 when a == b.
  static constexpr FP InverseLerp(FP a, FP b, FP v) { return a == b ? FP::Zero : Clamp01((v - a) / (b - a)); }
  static constexpr FP InverseLerpUnclamped(FP a, FP b, FP v) { return a == b ? FP::Zero : (v - a) / (b - a); }
  static constexpr FP MoveTowards(FP current, FP target, FP maxDelta) {
    if (Abs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
  }
  // Signed shortest turn in degrees, in (-180, 180].
  static constexpr FP DeltaAngle(FP current, FP target) {
    FP d = Repeat(target - current, FP::FromInt(360));
    if (d > FP::FromInt(180)) d -= FP::FromInt(360);
    return d;
  }
  static constexpr FP MoveTowardsAngle(FP current, FP target, FP maxDelta) {
    const FP d = DeltaAngle(current, target);
    if (-maxDelta < d && d < maxDelta) return target;
    return current + Sign(d) * maxDelta;
  }

  // floor(sqrt(n)) of a raw integer, for code that works on raw squared lengths: the same
  // result as the digit loop without its chain of steps. A reciprocal square root seeded from a
  // table is sharpened by Newton steps, which take multiplications only, then stepped to the
  // exact floor. One step leaves about 17 good bits, within a step or two of roots below 2^17
  // (unit vectors, lengths of a few units); larger ones take two.
  static constexpr uint64_t ISqrt(uint64_t n) {
    using Detail::UInt128;
    if (n == 0) return 0;
    const int shift = __builtin_clzll(n) & ~1;
    const uint64_t m = n << shift;                          // in [2^62, 2^64): x = m / 2^64 lies in [1/4, 1)
    uint64_t y = Detail::kRsqrtSeeds.Q62[(m >> 55) - 128];  // about 1 / sqrt(x), Q62
    const int steps = n < (uint64_t{1} << 34) ? 1 : 2;
    for (int i = 0; i < steps; ++i) {
      const uint64_t yy = static_cast<uint64_t>((static_cast<UInt128>(y) * y) >> 64);    // y^2, Q60
      const uint64_t xyy = static_cast<uint64_t>((static_cast<UInt128>(m) * yy) >> 64);  // x y^2, Q60
      y = static_cast<uint64_t>((static_cast<UInt128>(y) * ((uint64_t{3} << 60) - xyy)) >>
                                61);  // y (3 - x y^2) / 2
    }
    // sqrt(m) = x y 2^32; the root of n is that over 2^(shift / 2), within a step or two.
    uint64_t r = static_cast<uint64_t>((static_cast<UInt128>(m) * y) >> 94) >> (shift / 2);
    while (static_cast<UInt128>(r) * r > n) --r;
    while (static_cast<UInt128>(r + 1) * (r + 1) <= n) ++r;
    return r;
  }
  static constexpr uint64_t ISqrt(Detail::UInt128 n) {
    return (n >> 64) == 0 ? ISqrt(static_cast<uint64_t>(n)) : Detail::ISqrt128(n);
  }

  // Exact floor of the square root; a negative argument is an ArgumentOutOfRangeError.
  static constexpr FP Sqrt(FP v) {
    if (v.RawValue < 0) ThrowArgumentOutOfRange("v", "Square root of a negative number");
    if (v.RawValue < (int64_t{1} << 48))
      return FP::FromRaw(static_cast<int64_t>(ISqrt(static_cast<uint64_t>(v.RawValue) << 16)));
    return FP::FromRaw(
        static_cast<int64_t>(Detail::ISqrt128(static_cast<Detail::UInt128>(v.RawValue) << 16)));
  }

  static constexpr FP Sin(FP radians) {
    return FP::FromRaw(Detail::Q30ToRaw(Detail::SinTurnQ30(Detail::TurnOfRadians(radians.RawValue))));
  }
  static constexpr FP Cos(FP radians) {
    return FP::FromRaw(
        Detail::Q30ToRaw(Detail::SinTurnQ30(Detail::TurnOfRadians(radians.RawValue) + (uint64_t{1} << 62))));
  }
  static constexpr FP SinDeg(FP degrees) {
    return FP::FromRaw(Detail::Q30ToRaw(Detail::SinTurnQ30(Detail::TurnOfDegrees(degrees.RawValue))));
  }
  static constexpr FP CosDeg(FP degrees) {
    return FP::FromRaw(
        Detail::Q30ToRaw(Detail::SinTurnQ30(Detail::TurnOfDegrees(degrees.RawValue) + (uint64_t{1} << 62))));
  }
  static constexpr void SinCos(FP radians, FP& s, FP& c) {
    const uint64_t t = Detail::TurnOfRadians(radians.RawValue);
    s = FP::FromRaw(Detail::Q30ToRaw(Detail::SinTurnQ30(t)));
    c = FP::FromRaw(Detail::Q30ToRaw(Detail::SinTurnQ30(t + (uint64_t{1} << 62))));
  }
  // Division by a zero cosine is a DivideByZeroError.
  static constexpr FP Tan(FP radians) {
    const uint64_t t = Detail::TurnOfRadians(radians.RawValue);
    const int64_t s = Detail::SinTurnQ30(t), c = Detail::SinTurnQ30(t + (uint64_t{1} << 62));
    if (c == 0) ThrowDivideByZero();
    return FP::FromRaw(static_cast<int64_t>((static_cast<Detail::Int128>(s) << 16) / c));
  }

  // Radians in (-pi, pi]; Atan2(0, 0) is 0.
  static constexpr FP Atan2(FP y, FP x) {
    return FP::FromRaw(Detail::Q30ToRaw(Detail::Atan2Q30(y.RawValue, x.RawValue)));
  }
  static constexpr FP Atan(FP v) { return Atan2(v, FP::One); }
  // Arguments are clamped to [-1, 1]; Acos in [0, pi], Asin in [-pi/2, pi/2].
  static constexpr FP Acos(FP v) {
    const int64_t x = Clamp(v, FP::MinusOne, FP::One).RawValue;
    const uint64_t sHi = Detail::ISqrt128(
        (static_cast<Detail::UInt128>((uint64_t{1} << 32) - static_cast<uint64_t>(x * x))) << 30);
    return FP::FromRaw(Detail::Q30ToRaw(Detail::Atan2Q30(static_cast<int64_t>(sHi), x << 15)));
  }
  static constexpr FP Asin(FP v) {
    const int64_t x = Clamp(v, FP::MinusOne, FP::One).RawValue;
    const uint64_t sHi = Detail::ISqrt128(
        (static_cast<Detail::UInt128>((uint64_t{1} << 32) - static_cast<uint64_t>(x * x))) << 30);
    return FP::FromRaw(Detail::Q30ToRaw(Detail::Atan2Q30(x << 15, static_cast<int64_t>(sHi))));
  }

  // Conversions with 32 and 48 extra bits of precision, better than multiplying by FP::Rad2Deg.
  static constexpr FP Rad2Deg(FP radians) {
    return FP::FromRaw(static_cast<int64_t>(
        (static_cast<Detail::Int128>(radians.RawValue) * 246083499208LL + (int64_t{1} << 31)) >> 32));
  }
  static constexpr FP Deg2Rad(FP degrees) {
    return FP::FromRaw(static_cast<int64_t>(
        (static_cast<Detail::Int128>(degrees.RawValue) * 4912665105575LL + (int64_t{1} << 47)) >> 48));
  }
};

}  // namespace Simkit
