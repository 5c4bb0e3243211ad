/*
 * Integer pair arithmetic that behaves the same on every input: sums, differences, products and
 * negation run on unsigned values and cast back, so overflow wraps instead of being undefined.
 * Division exists in a flooring and a truncating form, which differ only for inexact negative
 * quotients.
 */
#pragma once
// Integer grid coordinate.
#include <cstdint>
#include <string>

#include "simkit/FP.h"

namespace Simkit {

struct Int2 {
  int32_t x = 0;
  int32_t y = 0;

  friend constexpr bool operator==(Int2, Int2) = default;
  constexpr Int2 operator-() const {
    return {static_cast<int32_t>(0u - static_cast<uint32_t>(x)),
            static_cast<int32_t>(0u - static_cast<uint32_t>(y))};
  }

  // Quotient rounded toward negative infinity; a zero divisor is a DivideByZeroError.
  static constexpr int32_t FloorDiv(int32_t a, int32_t b) {
    if (b == 0) ThrowDivideByZero();
    // INT32_MIN / -1 does not fit in 32 bits, so this case negates with wraparound and leaves
    // INT32_MIN unchanged.
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    const int32_t q = a / b;
    // Steps down only when a remainder exists and the signs differ: -7 by 2 truncates to -3 and
    // becomes -4, while -6 by 2 stays -3.
    return ((a % b != 0) && ((a < 0) != (b < 0))) ? q - 1 : q;
  }
  static constexpr Int2 FloorDiv(Int2 a, int32_t b) { return {FloorDiv(a.x, b), FloorDiv(a.y, b)}; }

  // Both components must fit in 16 signed bits.
  constexpr int32_t ToIndex() const {
    // Masking x keeps a negative x's sign bits out of y's half: (-1, 2) packs to 0x0002FFFF.
    return static_cast<int32_t>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
  }
  static constexpr Int2 FromIndex(int32_t index) {
    // The int16_t cast restores x's sign (0xFFFF becomes -1), and the arithmetic shift keeps y's.
    return {static_cast<int16_t>(static_cast<uint32_t>(index) & 0xFFFFu), index >> 16};
  }
  // "(x, y)"
  std::string ToString() const { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
};

constexpr Int2 operator+(Int2 a, Int2 b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.x) + static_cast<uint32_t>(b.x)),
          static_cast<int32_t>(static_cast<uint32_t>(a.y) + static_cast<uint32_t>(b.y))};
}
constexpr Int2 operator-(Int2 a, Int2 b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.x) - static_cast<uint32_t>(b.x)),
          static_cast<int32_t>(static_cast<uint32_t>(a.y) - static_cast<uint32_t>(b.y))};
}
constexpr Int2 operator*(Int2 a, int32_t s) {
  // The low 32 bits of a product are the same for signed and unsigned operands, so negative
  // factors work.
  return {static_cast<int32_t>(static_cast<uint32_t>(a.x) * static_cast<uint32_t>(s)),
          static_cast<int32_t>(static_cast<uint32_t>(a.y) * static_cast<uint32_t>(s))};
}
// Truncates toward zero; a zero divisor is a DivideByZeroError.
constexpr Int2 operator/(Int2 a, int32_t s) {
  if (s == 0) ThrowDivideByZero();
  if (s == -1) return -a;
  // Here -7 by 2 gives -3, where FloorDiv gives -4.
  return {a.x / s, a.y / s};
}

}  // namespace Simkit
