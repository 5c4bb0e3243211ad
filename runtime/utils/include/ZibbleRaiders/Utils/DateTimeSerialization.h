#pragma once
// Date text for stored records. The text is culture-independent (ISO 8601, UTC, to the second),
// so a stored date reads back after the device language changes.
#include <chrono>
#include <string>
#include <string_view>

class DateTimeSerialization {
 public:
  using Date = std::chrono::sys_seconds;

  // "2026-12-26T06:33:21Z".
  static std::string DateToString(Date date);
  static std::string DateToString(std::chrono::system_clock::time_point date) {
    return DateToString(std::chrono::floor<std::chrono::seconds>(date));
  }
  // Reads "yyyy-MM-ddTHH:mm:ss" with an optional "Z" or "+hh:mm"/"-hh:mm" (no mark is UTC);
  // anything else gives ZeroDate(). Never throws.
  static Date StringToDate(std::string_view text) noexcept;
  // Year 1, January 1, 00:00:00.
  static Date ZeroDate() noexcept;
};
