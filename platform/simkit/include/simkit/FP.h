#pragma once
// 64-bit fixed-point number with 16 fractional bits: the only real number of the simulation.
//
// Products round to nearest (add 0x8000, shift right 16) as through a 128-bit intermediate;
// quotients truncate toward zero; FP * int is exact, FP / int truncates. Every overflow wraps
// through unsigned arithmetic, so no operation is undefined behaviour. Division by zero (and
// modulo by zero) raises DivideByZeroError.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "simkit/Errors.h"

namespace Simkit {

#if !defined(__SIZEOF_INT128__)
#error \
    "The simulation kit needs a 64-bit target (arm64 or x86-64): its products round through 128-bit integers."
#endif

namespace Detail {
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
constexpr int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Exact decimal text to the nearest raw value (ties away from zero). Accepts an optional sign,
// digits with an optional '.', an optional exponent ("1e-5") and digit separators ('\'', used by
// literals only). Exact for up to 30 significant digits. Returns false on malformed text or
// overflow.
constexpr bool ParseDecimal(std::string_view s, int64_t& raw, bool allowSeparators = false) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  UInt128 mant = 0;
  int sig = 0;
  int exp10 = 0;
  bool anyDigit = false;
  bool dot = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'' && allowSeparators) continue;
    if (c == '.') {
      if (dot) return false;
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    anyDigit = true;
    if (sig < 30) {
      if (mant != 0 || c != '0') ++sig;
      mant = mant * 10 + static_cast<unsigned>(c - '0');
      if (dot) --exp10;
    } else if (!dot) {
      ++exp10;  // dropped integer digit still scales
    }
  }
  if (!anyDigit) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      eneg = s[i] == '-';
      ++i;
    }
    int e = 0;
    bool anyE = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      anyE = true;
      if (e < 10000) e = e * 10 + (s[i] - '0');
    }
    if (!anyE) return false;
    exp10 += eneg ? -e : e;
  }
  if (i != s.size()) return false;
  constexpr UInt128 limit = static_cast<UInt128>(1) << 63;  // magnitude limit of a raw value
  UInt128 num = mant << 16;
  UInt128 result = 0;
  if (mant == 0) {
    result = 0;
  } else if (exp10 >= 0) {
    for (int k = 0; k < exp10; ++k) {
      if (num > limit) return false;
      num *= 10;
    }
    result = num;
  } else {
    const int k = -exp10;
    if (k > 38) {
      result = 0;
    } else {
      UInt128 den = 1;
      for (int j = 0; j < k; ++j) den *= 10;
      result = num / den;
      const UInt128 rem = num % den;
      if (rem >= den - rem) ++result;
    }
  }
  if (result > limit || (result == limit && !neg)) return false;
  raw = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(result))
            : static_cast<int64_t>(static_cast<uint64_t>(result));
  return true;
}
}  // namespace Detail

struct FP {
  int64_t RawValue;

  static constexpr int Precision = 16;
  static constexpr int64_t RawOne = 65536;

  static constexpr FP FromRaw(int64_t raw) { return FP{raw}; }
  static constexpr FP FromInt(int64_t value) {
    return FP{static_cast<int64_t>(static_cast<uint64_t>(value) << 16)};
  }
  // Nearest raw value of decimal text ("0.1" is raw 6554); FormatError on malformed text.
  static FP FromString(std::string_view text);
  static bool TryParse(std::string_view text, FP& out) {
    int64_t raw = 0;
    if (!Detail::ParseDecimal(text, raw)) return false;
    out = FP{raw};
    return true;
  }

  // Integer part rounded toward negative infinity.
  constexpr int32_t AsInt() const { return static_cast<int32_t>(RawValue >> 16); }
  constexpr int64_t AsLong() const { return RawValue >> 16; }
  // Decimal text with up to five fractional digits, for logs and diagnostics.
  std::string ToString() const;

  constexpr FP operator-() const { return FP{Detail::WrapSub(0, RawValue)}; }
  constexpr FP operator+() const { return *this; }
  constexpr FP& operator+=(FP o) {
    RawValue = Detail::WrapAdd(RawValue, o.RawValue);
    return *this;
  }
  constexpr FP& operator-=(FP o) {
    RawValue = Detail::WrapSub(RawValue, o.RawValue);
    return *this;
  }
  constexpr FP& operator*=(FP o);
  constexpr FP& operator/=(FP o);
  constexpr FP& operator%=(FP o);
  constexpr FP& operator*=(int64_t o) {
    RawValue = Detail::WrapMul(RawValue, o);
    return *this;
  }
  constexpr FP& operator/=(int64_t o);

  friend constexpr bool operator==(FP, FP) = default;
  friend constexpr auto operator<=>(FP, FP) = default;

  static const FP Zero, One, Two, Half, MinusOne, Epsilon, SmallTolerance, MaxValue, MinValue, Pi, PiHalf,
      PiQuarter, PiTimes2, Rad2Deg, Deg2Rad;
};

constexpr FP operator+(FP a, FP b) { return FP{Detail::WrapAdd(a.RawValue, b.RawValue)}; }
constexpr FP operator-(FP a, FP b) { return FP{Detail::WrapSub(a.RawValue, b.RawValue)}; }
namespace Detail {
// The rounded product through 128 bits, for products that do not fit in 64.
[[gnu::cold]] constexpr int64_t MulWide(int64_t a, int64_t b) {
  return static_cast<int64_t>((static_cast<Int128>(a) * b + 32768) >> 16);
}
}  // namespace Detail

constexpr FP operator*(FP a, FP b) {
  // Nearly every product and its rounding fit in 64 bits, where they are worked out without the
  // 128-bit steps, which lengthen the dependency chains of the solver; the overflow checks keep
  // every result the same.
  int64_t p = 0, q = 0;
  if (__builtin_mul_overflow(a.RawValue, b.RawValue, &p) || __builtin_add_overflow(p, int64_t{32768}, &q))
      [[unlikely]]
    return FP{Detail::MulWide(a.RawValue, b.RawValue)};
  return FP{q >> 16};
}
constexpr FP operator/(FP a, FP b) {
  if (b.RawValue == 0) ThrowDivideByZero();
  // Common case: a << 16 fits in 64 bits.
  constexpr int64_t lim = int64_t{1} << 47;
  if (a.RawValue > -lim && a.RawValue < lim) {
    if (b.RawValue == -1) return FP{-(a.RawValue * 65536)};
    return FP{(a.RawValue * 65536) / b.RawValue};
  }
  const Detail::Int128 n = static_cast<Detail::Int128>(a.RawValue) * 65536;
  return FP{static_cast<int64_t>(n / b.RawValue)};
}
// Remainder with the sign of the dividend.
constexpr FP operator%(FP a, FP b) {
  if (b.RawValue == 0) ThrowDivideByZero();
  if (b.RawValue == -1) return FP{0};
  return FP{a.RawValue % b.RawValue};
}
constexpr FP operator*(FP a, int64_t b) { return FP{Detail::WrapMul(a.RawValue, b)}; }
constexpr FP operator*(int64_t a, FP b) { return FP{Detail::WrapMul(a, b.RawValue)}; }
constexpr FP operator*(FP a, int32_t b) { return a * static_cast<int64_t>(b); }
constexpr FP operator*(int32_t a, FP b) { return static_cast<int64_t>(a) * b; }
constexpr FP operator/(FP a, int64_t b) {
  if (b == 0) ThrowDivideByZero();
  if (b == -1) return -a;
  return FP{a.RawValue / b};
}
constexpr FP operator/(FP a, int32_t b) { return a / static_cast<int64_t>(b); }

constexpr FP& FP::operator*=(FP o) { return *this = *this * o; }
constexpr FP& FP::operator/=(FP o) { return *this = *this / o; }
constexpr FP& FP::operator%=(FP o) { return *this = *this % o; }
constexpr FP& FP::operator/=(int64_t o) { return *this = *this / o; }

inline constexpr FP FP::Zero{0};
inline constexpr FP FP::One{65536};
inline constexpr FP FP::Two{131072};
inline constexpr FP FP::Half{32768};
inline constexpr FP FP::MinusOne{-65536};
inline constexpr FP FP::Epsilon{1};
inline constexpr FP FP::SmallTolerance{66};
inline constexpr FP FP::MaxValue{INT64_MAX};
inline constexpr FP FP::MinValue{INT64_MIN};
inline constexpr FP FP::Pi{205887};
inline constexpr FP FP::PiHalf{102944};
inline constexpr FP FP::PiQuarter{51472};
inline constexpr FP FP::PiTimes2{411775};
inline constexpr FP FP::Rad2Deg{3754936};
inline constexpr FP FP::Deg2Rad{1144};

inline namespace FPLiterals {
// 0.1_fp is raw 6554; the literal text is converted exactly at compile time.
consteval FP operator""_fp(const char* text) {
  int64_t raw = 0;
  if (!Detail::ParseDecimal(std::string_view(text), raw, true)) throw "invalid fixed-point literal";
  return FP{raw};
}
}  // namespace FPLiterals

}  // namespace Simkit
