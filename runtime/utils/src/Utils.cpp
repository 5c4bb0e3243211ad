/*
 * Turns numbers, registered objects and dates into text and back. JsonHelper passes its work to
 * one shared JsonTextService: the service throws on bad input, and DeserializeObject turns that
 * into a log entry and a null result. The date functions report bad text through their result
 * instead, with ZeroDate standing for failure.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ZibbleRaiders/Utils/DateTimeSerialization.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "ZibbleRaiders/Utils/JsonHelper.h"
#include "Zr/Log.h"
#include "Zr/ReflectionJson.h"

namespace ZibbleRaiders::Utils {

namespace Extensions {
std::string ExtensionMethods::Format(std::int32_t value) {
  // Through 64 bits so that the smallest int has a magnitude.
  std::int64_t v = value;
  bool negative = v < 0;
  std::string digits = std::to_string(negative ? -v : v);
  std::string out;
  // Room for the digits, the separators and a sign: 1234567 reserves 7 + 2 + 1 = 10.
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits left make whole groups of three. For 1234567 that is at i =
    // 1 (6 left) and i = 4 (3 left); i > 0 keeps 123456 from starting with a space.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

std::string ExtensionMethods::TrimTrailingDigits(std::string_view input) {
  std::size_t end = input.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(input[end - 1]))) --end;
  return std::string(input.substr(0, end));
}
}  // namespace Extensions

namespace Services {
std::string JsonTextService::Serialize(Zr::TypeId type, const void* value) {
  nlohmann::json out;
  Zr::Json::Write(type, value, out);
  return out.dump();
}

Zr::ObjectPtr JsonTextService::Deserialize(std::string_view text, Zr::TypeId type) {
  // Checked before parsing, so a null type is reported as such even when the text is malformed
  // too.
  if (!type) throw Zr::ArgumentNullException("type");
  nlohmann::json data;
  try {
    data = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // nlohmann's messages quote the text they read; only the position is kept.
    throw Zr::FormatException(fmt::format("Malformed JSON at byte {0}", e.byte));
  } catch (const nlohmann::json::exception&) {
    // A number beyond the range of a double ("1e999").
    throw Zr::FormatException("JSON number out of range");
  }
  // Null is a valid result, not an error, and is settled before an object is created.
  if (data.is_null()) return nullptr;
  Zr::ObjectPtr object(type->CreateDefault(), type);
  try {
    Zr::Json::Read(type, object.Get(), data);
  } catch (const nlohmann::json::exception&) {
    // Translated so that a mismatch reaches callers as the same exception kind as malformed text,
    // naming the type but not the value.
    throw Zr::FormatException(fmt::format("JSON does not fit type '{0}'", type));
  }
  return object;
}
}  // namespace Services

Services::IJsonService& JsonHelper::Json() {
  // Built on the first call and shared by later ones, so the returned reference stays valid
  // between calls.
  static Services::JsonTextService s_json;
  return s_json;
}

// The result is a view into the caller's text, which must outlive it. Text of nothing but
// whitespace gives an empty view.
std::string_view JsonHelper::Trim(std::string_view text) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

Zr::ObjectPtr JsonHelper::DeserializeObject(std::string_view text, Zr::TypeId type) {
  // The text itself never reaches the log: it may hold a stored record.
  try {
    // The JSON text "null" also returns null from here, but without a log entry.
    return Json().Deserialize(Trim(text), type);
  } catch (const Zr::Exception& e) {
    Zr::LogError(fmt::format("Cannot deserialize to type {0}: {1}", type, e.Message()));
  } catch (const nlohmann::json::exception&) {
    // The library's own message is left out because it can quote the input. This handler must
    // stand before the std::exception one, which would otherwise catch it.
    Zr::LogError(fmt::format("Cannot deserialize to type {0}: malformed JSON", type));
  } catch (const std::exception&) {
    Zr::LogError(fmt::format("Cannot deserialize to type {0}", type));
  }
  return nullptr;
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.Utils", {&Zr::BaseModule()},
      [](Zr::ModuleBuilder& m) { m.Class<Services::IJsonService>().Class<Services::JsonTextService>(); });
}

}  // namespace ZibbleRaiders::Utils

using Date = DateTimeSerialization::Date;

std::string DateTimeSerialization::DateToString(Date date) {
  // floor rounds towards the past, so the time of day is not negative before 1970 either: one
  // second before the epoch gives the previous day and 23:59:59.
  auto days = std::chrono::floor<std::chrono::days>(date);
  std::chrono::year_month_day ymd{days};
  std::chrono::hh_mm_ss<std::chrono::seconds> time{date - days};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

// Also the failure result of StringToDate, so a caller compares with it to detect bad text.
Date DateTimeSerialization::ZeroDate() noexcept {
  return std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};
}

namespace {
// Takes exactly `digits` decimal digits off the front, with no sign or blanks allowed. On failure
// s is left as it was, but out may hold a partial number.
bool ReadNumber(std::string_view& s, std::size_t digits, int& out) {
  if (s.size() < digits) return false;
  out = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  s.remove_prefix(digits);
  return true;
}
bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}
}  // namespace

Date DateTimeSerialization::StringToDate(std::string_view s) noexcept {
  int y, mo, d, h, mi, se;
  // Each step consumes its part of s, and || stops at the first failure, so the order here is the
  // text format itself.
  if (!ReadNumber(s, 4, y) || !Expect(s, '-') || !ReadNumber(s, 2, mo) || !Expect(s, '-') ||
      !ReadNumber(s, 2, d) || !Expect(s, 'T') || !ReadNumber(s, 2, h) || !Expect(s, ':') ||
      !ReadNumber(s, 2, mi) || !Expect(s, ':') || !ReadNumber(s, 2, se))
    return ZeroDate();
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // ok() rejects month 13 or 30 February but accepts year 0, hence the separate test on y. Hour 24
  // and second 60 are refused too.
  if (!ymd.ok() || y < 1 || h > 23 || mi > 59 || se > 59) return ZeroDate();
  int offsetMinutes = 0;
  if (!s.empty()) {
    // Z and a missing suffix both leave the offset at 0, which means UTC.
    if (s == "Z") {
    } else if (s.front() == '+' || s.front() == '-') {
      int sign = s.front() == '+' ? 1 : -1;
      s.remove_prefix(1);
      int oh, om;
      if (!ReadNumber(s, 2, oh) || !Expect(s, ':') || !ReadNumber(s, 2, om) || !s.empty() || oh > 23 ||
          om > 59)
        return ZeroDate();
      // An offset is how far local time is ahead of UTC, so it is subtracted below: 08:33:21+02:00
      // has 120 minutes and becomes 06:33:21.
      offsetMinutes = sign * (oh * 60 + om);
    } else {
      return ZeroDate();
    }
  }
  const Date date = std::chrono::sys_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} +
                    std::chrono::seconds{se} - std::chrono::minutes{offsetMinutes};
  // The offset may move the time out of the years DateToString can write (1 to 9999).
  const int year =
      static_cast<int>(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(date)}.year());
  // 0001-01-01T00:30:00+01:00 passes the checks on its fields but lands in year 0, so it is caught
  // only here.
  if (year < 1 || year > 9999) return ZeroDate();
  return date;
}
