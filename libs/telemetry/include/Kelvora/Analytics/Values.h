#pragma once
// The value kinds of telemetry that the standard library lacks: an exact decimal number and a
// date-time that knows whether it is UTC, local or unspecified.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kelvora::Analytics::Values {

// An exact decimal: a 96-bit coefficient, a sign and a decimal scale of 0 to 28 (value =
// coefficient / 10^scale). The scale is kept: 1.50 and 1.5 are equal in value but written apart.
class Decimal {
 public:
  static constexpr int MaxScale = 28;

  Decimal() = default;
  Decimal(std::int64_t value);  // NOLINT: integers convert exactly

  // The double rounded to 15 significant digits, without trailing fractional zeros; throws
  // Zr::ArgumentOutOfRangeException for a value that is not a number, infinite, or beyond the
  // decimal range.
  static Decimal FromDouble(double value);
  // "-12.3400": the scale is the number of fractional digits written. Throws Zr::FormatException.
  static Decimal Parse(std::string_view text);

  // Rounded to `decimals` fractional digits, halves to even; a value with fewer digits is unchanged.
  Decimal Round(int decimals) const;

  // The digits the decimal holds, with a point only when the scale is not 0 ("0.0042", "12").
  std::string ToString() const;
  // The JSON number form: as ToString, always with a decimal point ("12.0").
  std::string ToJson() const;
  double ToDouble() const;
  float ToFloat() const { return static_cast<float>(ToDouble()); }

  int Scale() const noexcept { return m_scale; }
  bool IsNegative() const noexcept { return m_negative && !IsZero(); }
  bool IsZero() const noexcept { return m_lo == 0 && m_hi == 0; }

  // Same value and same scale.
  friend bool operator==(const Decimal& a, const Decimal& b) noexcept {
    return a.m_lo == b.m_lo && a.m_hi == b.m_hi && a.m_scale == b.m_scale && a.IsNegative() == b.IsNegative();
  }

 private:
  // The coefficient as two 64-bit halves (only the low 96 bits are used).
  std::uint64_t m_lo = 0;
  std::uint64_t m_hi = 0;
  std::uint8_t m_scale = 0;
  bool m_negative = false;
  friend struct DecimalAccess;
};

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

// A point in time in 100-nanosecond ticks, with its kind. A UTC or local value holds the UTC
// instant (a local one also its offset from UTC at that instant); an unspecified value holds wall
// clock fields as if they were UTC.
struct DateTime {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  using TimePoint = std::chrono::time_point<std::chrono::system_clock, Ticks>;

  TimePoint Time{};
  DateTimeKind Kind = DateTimeKind::Unspecified;
  std::chrono::minutes Offset{0};

  static DateTime Utc(std::chrono::system_clock::time_point instant);
  // The instant in the device's time zone.
  static DateTime Local(std::chrono::system_clock::time_point instant);
  static DateTime Unspecified(TimePoint wallClock);
  // 0001-01-01T00:00:00, unspecified: the empty date.
  static DateTime Zero();

  // ISO 8601: date, "T", time, a fraction only when it is not zero, then "Z" (UTC), "+hh:mm"
  // (local) or nothing (unspecified).
  std::string ToIso8601() const;
};

}  // namespace Kelvora::Analytics::Values
