/*
 * Implements a decimal number, held as an integer coefficient with a scale and a sign, and a
 * date-time with a kind and an offset, with the text forms of both. Decimal arithmetic runs in
 * 128-bit integers, and DecimalAccess::Make packs the result into the fields after checking its
 * size. Numbers are turned back into text by placing the point in the coefficient's digits. A
 * local DateTime keeps the instant and its offset apart and joins them when it is printed.
 */
#include "Kelvora/Analytics/Values.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "Zr/Exceptions.h"

namespace Kelvora::Analytics::Values {

__extension__ typedef unsigned __int128 U128;

namespace {
// The largest 96-bit value, 79228162514264337593543950335. The spare 32 bits of U128 leave room to
// multiply by ten before the limit is checked.
constexpr U128 kMaxCoefficient = (static_cast<U128>(1) << 96) - 1;

U128 Pow10(int n) {
  U128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

std::string Digits(U128 v) {
  // The loop below would give an empty string for zero, and ToString needs at least one digit.
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

// `v` / 10^n rounded half to even.
U128 DivideRounded(U128 v, int n) {
  // n must be at least 1, as both callers ensure: 10^n is then even and half is exact. With n = 1,
  // 25 leaves 5 over an even 2 and stays 2, while 35 leaves 5 over an odd 3 and becomes 4.
  const U128 div = Pow10(n);
  U128 q = v / div;
  const U128 r = v % div, half = div / 2;
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  return q;
}
}  // namespace

struct DecimalAccess {
  static U128 Coefficient(const Decimal& d) { return (static_cast<U128>(d.m_hi) << 64) | d.m_lo; }
  static Decimal Make(U128 coefficient, int scale, bool negative) {
    if (coefficient > kMaxCoefficient)
      throw Zr::ArgumentOutOfRangeException("Value was either too large or too small for a Decimal.");
    Decimal d;
    d.m_lo = static_cast<std::uint64_t>(coefficient);
    d.m_hi = static_cast<std::uint64_t>(coefficient >> 64);
    d.m_scale = static_cast<std::uint8_t>(scale);
    // Zero never carries a sign, so "-0.00" parses to a value that prints as "0.00".
    d.m_negative = negative && coefficient != 0;
    return d;
  }
};

Decimal::Decimal(std::int64_t value) {
  const bool negative = value < 0;
  // Negating the smallest int64 directly would overflow. Adding 1 first makes it
  // -9223372036854775807, which can be negated, and the 1 is added back in 128 bits.
  const U128 magnitude = negative ? static_cast<U128>(-(value + 1)) + 1 : static_cast<U128>(value);
  *this = DecimalAccess::Make(magnitude, 0, negative);
}

Decimal Decimal::FromDouble(double value) {
  // NaN and infinity have to go before the formatting below, which would give text without digits
  // or an exponent.
  if (!std::isfinite(value) || std::fabs(value) >= 7.9228162514264337593543950335e28)
    throw Zr::ArgumentOutOfRangeException("Value was either too large or too small for a Decimal.");
  if (value == 0) return Decimal();
  // 15 significant digits: "d.dddddddddddddde+XX".
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  U128 coefficient = 0;
  const char* p = text;
  // Anything but a digit is skipped, so the separator may be whatever the locale prints. 0.1 gives
  // "1.00000000000000e-01": coefficient 10^14, exponent -1 and scale 15, which the trimming below
  // cuts to 1 with scale 1.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') coefficient = coefficient * 10 + static_cast<U128>(*p - '0');
  const int exponent = std::atoi(p + 1);
  int scale = 14 - exponent;
  // The number is larger than its 15 digits show, so the missing zeros are multiplied in: 1e20 has
  // scale -6, and 10^14 times 10^6 gives 10^20.
  if (scale < 0) {
    coefficient *= Pow10(-scale);
    scale = 0;
  } else if (scale > MaxScale) {
    coefficient = DivideRounded(coefficient, scale - MaxScale);
    scale = MaxScale;
  }
  while (scale > 0 && coefficient % 10 == 0) {
    coefficient /= 10;
    --scale;
  }
  if (coefficient == 0) scale = 0;
  return DecimalAccess::Make(coefficient, scale, value < 0);
}

Decimal Decimal::Parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  U128 coefficient = 0;
  int scale = 0, digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // A second point falls through to the digit check and is refused. ".5" and "5." both pass,
    // since one digit anywhere is enough.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') throw Zr::FormatException(fmt::format("'{0}' is not a decimal number", text));
    coefficient = coefficient * 10 + static_cast<U128>(c - '0');
    ++digits;
    if (point) ++scale;
    // Checking after each digit keeps the coefficient from overflowing 128 bits on long input. Too
    // many decimals are an error here, not rounded away.
    if (coefficient > kMaxCoefficient || scale > MaxScale)
      throw Zr::FormatException(fmt::format("'{0}' does not fit a decimal", text));
  }
  if (digits == 0) throw Zr::FormatException(fmt::format("'{0}' is not a decimal number", text));
  return DecimalAccess::Make(coefficient, scale, negative);
}

Decimal Decimal::Round(int decimals) const {
  // Negative counts act as 0, and a value with few enough decimals comes back as it is: 1.5
  // rounded to 3 places stays 1.5, without added zeros.
  if (decimals < 0) decimals = 0;
  if (m_scale <= decimals) return *this;
  return DecimalAccess::Make(DivideRounded(DecimalAccess::Coefficient(*this), m_scale - decimals), decimals,
                             m_negative);
}

std::string Decimal::ToString() const {
  const std::string digits = Digits(DecimalAccess::Coefficient(*this));
  const std::size_t scale = m_scale;
  std::string out;
  if (IsNegative()) out += '-';
  if (scale == 0) {
    out += digits;
  } else if (digits.size() <= scale) {
    // Zeros fill the gap between point and digits: coefficient 5 with scale 3 gives "0.005". In
    // the branch below, 12345 with scale 2 gives "123.45".
    out += "0.";
    out.append(scale - digits.size(), '0');
    out += digits;
  } else {
    out.append(digits, 0, digits.size() - scale);
    out += '.';
    out.append(digits, digits.size() - scale, std::string::npos);
  }
  return out;
}

// Whole numbers get ".0" so that they read as fractional numbers in JSON: 5 becomes 5.0.
std::string Decimal::ToJson() const { return m_scale == 0 ? ToString() + ".0" : ToString(); }

double Decimal::ToDouble() const { return std::strtod(ToString().c_str(), nullptr); }

// --- DateTime -------------------------------------------------------------------------------------

DateTime DateTime::Utc(std::chrono::system_clock::time_point instant) {
  return {std::chrono::time_point_cast<Ticks>(instant), DateTimeKind::Utc, std::chrono::minutes(0)};
}

DateTime DateTime::Local(std::chrono::system_clock::time_point instant) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is in seconds east of UTC and holds for this instant, daylight saving included. The
  // time itself is stored unshifted.
  return {std::chrono::time_point_cast<Ticks>(instant), DateTimeKind::Local,
          std::chrono::minutes(local.tm_gmtoff / 60)};
}

DateTime DateTime::Unspecified(TimePoint wallClock) {
  return {wallClock, DateTimeKind::Unspecified, std::chrono::minutes(0)};
}

DateTime DateTime::Zero() {
  return Unspecified(std::chrono::time_point_cast<Ticks>(
      std::chrono::sys_days(std::chrono::year(1) / std::chrono::January / 1)));
}

std::string DateTime::ToIso8601() const {
  using namespace std::chrono;
  const TimePoint wall = Kind == DateTimeKind::Local ? Time + Offset : Time;
  // floor goes to the earlier day for times before 1970 too, so inDay is never negative.
  const auto day = floor<days>(wall);
  const year_month_day ymd(day);
  const Ticks inDay = wall - day;
  const auto h = duration_cast<hours>(inDay);
  const auto m = duration_cast<minutes>(inDay - h);
  const auto s = duration_cast<seconds>(inDay - h - m);
  const std::int64_t fraction = (inDay - h - m - s).count();
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                 h.count(), m.count(), s.count());
  // The fraction is padded to seven digits before its trailing zeros go, so 1200000 ends as ".12".
  // It is not zero here, so the trimming stops at a digit.
  if (fraction != 0) {
    std::string f = fmt::format("{:07}", fraction);
    while (f.back() == '0') f.pop_back();
    text += "." + f;
  }
  if (Kind == DateTimeKind::Utc) {
    text += "Z";
  } else if (Kind == DateTimeKind::Local) {
    const auto total = Offset.count();
    // Splitting the absolute value keeps the minus sign out of the minutes: -90 gives "-01:30".
    const auto a = total < 0 ? -total : total;
    text += fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', a / 60, a % 60);
  }
  return text;
}

}  // namespace Kelvora::Analytics::Values
