#pragma once
// Money and experience sums are held in 64 bits and saturate into the 32-bit range instead of
// wrapping.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace ZibbleRaiders::EconomyDetail {

constexpr std::int32_t Saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

constexpr std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) { return Saturate(std::int64_t{a} + b); }

}  // namespace ZibbleRaiders::EconomyDetail
