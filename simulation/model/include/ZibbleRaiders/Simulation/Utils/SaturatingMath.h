#pragma once
// Fixed-point and damage arithmetic that saturates instead of wrapping: no authored factor or
// stack of modifiers may turn a hit into a heal or overflow a health value, and far-off aim
// geometry cannot wrap into a near miss. For values that fit, each helper gives exactly what the
// plain fixed-point expression gives.

#include <cstdint>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

struct SaturatingMath {
  using Int128 = Simkit::Detail::Int128;

  static constexpr std::int32_t ClampToInt32(Int128 v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
  }
  static constexpr FP ClampToFP(Int128 raw) {
    if (raw > INT64_MAX) return FP::MaxValue;
    if (raw < INT64_MIN) return FP::MinValue;
    return FP::FromRaw(static_cast<std::int64_t>(raw));
  }
  // a * b rounded to nearest, as FP multiplies, held at the ends of the range.
  static constexpr FP Multiply(FP a, FP b) {
    return ClampToFP((static_cast<Int128>(a.RawValue) * b.RawValue + 32768) >> 16);
  }
  // a / b truncated as FP divides; a zero divisor gives the end of the range in a's direction.
  static constexpr FP Divide(FP a, FP b) {
    if (b.RawValue == 0) return a.RawValue < 0 ? FP::MinValue : (a.RawValue > 0 ? FP::MaxValue : FP::Zero);
    return ClampToFP(static_cast<Int128>(a.RawValue) * 65536 / b.RawValue);
  }
  // ceil(factor * amount).
  static constexpr std::int32_t CeilMul(FP factor, std::int32_t amount) {
    const Int128 raw = static_cast<Int128>(factor.RawValue) * amount;
    return ClampToInt32((raw + 65535) >> 16);
  }
  // round(factor * amount), half up.
  static constexpr std::int32_t RoundMul(FP factor, std::int32_t amount) {
    const Int128 raw = static_cast<Int128>(factor.RawValue) * amount;
    return ClampToInt32((raw + 32768) >> 16);
  }
  // round(percent * amount / 100), half up; the division truncates as FP's does.
  static constexpr std::int32_t RoundPercent(FP percent, std::int32_t amount) {
    const Int128 raw = static_cast<Int128>(percent.RawValue) * amount / 100;
    return ClampToInt32((raw + 32768) >> 16);
  }
  static constexpr std::int32_t Add(std::int32_t a, std::int32_t b) {
    return ClampToInt32(static_cast<Int128>(a) + b);
  }
};

}  // namespace ZibbleRaiders::Simulation
