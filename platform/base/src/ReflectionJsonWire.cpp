// Wire forms of the JSON filling: naming strategies, member paths in errors, ordered output,
// containers and date-times. Leaf values (numbers, text, enums) go through the plain Read and
// Write, so both forms share one set of range and kind rules.
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Zr/ReflectionJson.h"

namespace Zr::Json {

namespace {

// Pairs the option-aware functions of one registered type. Read and Write look here before trying
// any built-in form, so a registered codec takes precedence even for a class or a date-time.
struct OptionsCodec {
  OptionsReadFn read;
  OptionsWriteFn write;
};
// The map is a function-local static, so it exists by the first registration, even one made while
// other globals are still being constructed. It has no lock: finish registering before other
// threads start to read or write.
std::unordered_map<TypeId, OptionsCodec>& OptionsCodecs() {
  static std::unordered_map<TypeId, OptionsCodec> codecs;
  return codecs;
}
// The pointer stays valid while more codecs are added, because an unordered_map does not move its
// elements when it grows and nothing here erases them. Registering the same type again changes the
// pair it points to.
const OptionsCodec* FindCodec(TypeId type) {
  auto& codecs = OptionsCodecs();
  auto it = codecs.find(type);
  return it == codecs.end() ? nullptr : &it->second;
}

// An error that already carries the path of the member that failed.
ZR_DECLARE_EXCEPTION(MemberFormatException, FormatException)

// The path of the value being read, for error messages ("deals.x.items[2].def_id").
thread_local std::string t_path;

// Adds one step to the thread's path and cuts it off again by length, also when an exception
// unwinds. Steps must therefore end in the reverse order of their creation, which holds as long as
// they are plain locals.
class PathStep {
 public:
  explicit PathStep(std::string_view step) : m_mark(t_path.size()) { t_path += step; }
  ~PathStep() { t_path.resize(m_mark); }
  PathStep(const PathStep&) = delete;
  PathStep& operator=(const PathStep&) = delete;

 private:
  std::size_t m_mark;
};

// Runs `read` at the current path step: a plain format error gets the path; with OnError set the
// error is reported and false returned, so the caller skips the value.
template <class F>
bool Guarded(const Options& options, F&& read) {
  try {
    read();
    return true;
  } catch (const MemberFormatException& e) {
    // This handler has to come before the one for FormatException, its base class. Otherwise each
    // outer level would wrap the message again with its own, shorter path.
    if (!options.OnError) throw;
    options.OnError(e.Message());
    return false;
  } catch (const FormatException& e) {
    // The steps below this level have already unwound, but the caller's own step is still alive,
    // so t_path names the value that failed. That is why callers create the PathStep before
    // calling Guarded.
    MemberFormatException wrapped(fmt::format("Member '{0}': {1}", t_path, e.Message()));
    if (!options.OnError) throw wrapped;
    options.OnError(wrapped.Message());
    return false;
  }
}

// Folds only the ASCII letters A to Z; other bytes, including those of UTF-8 sequences, must match
// exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The exact name wins over one that differs in case, so with both "ID" and "id" present, "id" is
// found for "id". The fallback scans in the sorted key order of nlohmann::json and takes the first
// match, not the first in the text.
const nlohmann::json* FindMember(const nlohmann::json& data, const std::string& name, bool ignoreCase) {
  if (auto it = data.find(name); it != data.end()) return &*it;
  if (!ignoreCase) return nullptr;
  for (auto it = data.begin(); it != data.end(); ++it)
    if (EqualsIgnoreCase(it.key(), name)) return &*it;
  return nullptr;
}

// --- date-times ---

[[noreturn]] void BadDate(TypeId type) {
  throw FormatException(fmt::format("Value is not an ISO 8601 date-time for '{0}'", type.FullName()));
}

// Reads exactly `count` digits and leaves `out` untouched on failure. The callers ask for two or
// four digits, so the int cannot overflow.
bool Digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// "yyyy-MM-ddTHH:mm:ss[.fraction][Z|+hh:mm|-hh:mm]" -> seconds and nanoseconds since the epoch (UTC).
bool ParseIso(std::string_view s, std::int64_t& seconds, std::int64_t& nanos) {
  int year, month, day, hour, minute, second;
  // The length test sits before the first direct index: 19 characters are the shortest full form,
  // and the short-circuit keeps s[4] to s[16] from being read in shorter text.
  if (!Digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !Digits(s, 5, 2, month) || s[7] != '-' ||
      !Digits(s, 8, 2, day) || s[10] != 'T' || !Digits(s, 11, 2, hour) || s[13] != ':' ||
      !Digits(s, 14, 2, minute) || s[16] != ':' || !Digits(s, 17, 2, second))
    return false;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() refuses days that the month does not have, such as 30 February. A second of 60 is
  // refused too, so leap seconds do not parse.
  if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  std::size_t pos = 19;
  nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are consumed but dropped, which keeps nanos below one second and
      // cuts finer fractions instead of rounding them.
      if (digits < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return false;
    // Scales a short fraction up to nanoseconds: ".25" gives 25 after two digits, and seven more
    // multiplications make it 250000000.
    for (std::size_t d = digits; d < 9; ++d) nanos *= 10;
  }
  // Text without a designator keeps the offset 0 and so counts as UTC, not as local time.
  std::int64_t offset = 0;
  if (pos < s.size() && s[pos] == 'Z') {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    // The bound on pos + 3 is tested before the colon is indexed, as the text may end right after
    // the hour digits.
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return false;
    offset = (s[pos] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
    pos += 6;
  }
  // Whatever is left after the designator makes the whole text invalid.
  if (pos != s.size()) return false;
  const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  // The offset is subtracted because local time runs ahead of UTC by that amount: 08:33:21+02:00
  // has an offset of 7200 and becomes 06:33:21. Dates before 1970 have negative days and give
  // negative seconds.
  seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  return true;
}

// Turns ISO text into ticks of Duration. The target is assigned only after parsing and the range
// check, so a failure leaves the old value in place.
template <class Duration>
void ReadTime(TypeId type, void* address, const nlohmann::json& value) {
  if (!value.is_string())
    throw FormatException(fmt::format("Cannot read '{0}' from JSON {1}", type.FullName(), value.type_name()));
  std::int64_t seconds = 0, nanos = 0;
  if (!ParseIso(value.get_ref<const std::string&>(), seconds, nanos)) BadDate(type);
  using Ratio = typename Duration::period;
  constexpr std::int64_t perSecond = Ratio::den / Ratio::num;  // 1, 1e3, 1e6 or 1e9
  // The spare second leaves room for the fraction added below. With nanosecond ticks the limit is
  // 9223372035 seconds either side of 1970, which is why early years fit only coarser clocks.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / perSecond - 1;
  if (seconds > limit || seconds < -limit)
    throw FormatException(fmt::format("Value is out of the range of '{0}'", type.FullName()));
  // The division cuts the fraction to whole ticks: 123456700 ns become 123456 microseconds. The
  // nanoseconds are counted forward from the second, so they are added for times before 1970 as
  // well.
  const std::int64_t ticks = seconds * perSecond + nanos / (1'000'000'000 / perSecond);
  *static_cast<std::chrono::sys_time<Duration>*>(address) = std::chrono::sys_time<Duration>(Duration(ticks));
}

template <class Duration>
void WriteTime(const void* address, nlohmann::ordered_json& out) {
  using namespace std::chrono;
  const auto time = *static_cast<const sys_time<Duration>*>(address);
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970. One second
  // before the epoch gives 1969-12-31 and 23:59:59 rather than 1970-01-01 and minus one second.
  const auto day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss<Duration> clock(time - day);
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if constexpr (!std::is_same_v<Duration, seconds>) {
    using Ratio = typename Duration::period;
    constexpr int width = Ratio::den == 1000 ? 3 : Ratio::den == 1'000'000 ? 6 : 9;
    const auto fraction = clock.subseconds().count();
    if (fraction != 0) {
      // Padding to the full width keeps leading zeros: 5 ms become "005". Trailing zeros then go,
      // so 500000 microseconds end as ".5". A zero fraction never gets here, so a digit always
      // remains.
      std::string digits = fmt::format("{:0{}}", fraction, width);
      digits.erase(digits.find_last_not_of('0') + 1);
      text += '.';
      text += digits;
    }
  }
  text += 'Z';
  out = std::move(text);
}

// Handles both directions: a non-null `in` means read, otherwise `out` must be set. False means
// that the type is not this clock's time point, which lets AnyTime try the next precision.
template <class Duration>
bool TimeCodec(TypeId type, void* address, const nlohmann::json* in, nlohmann::ordered_json* out) {
  if (type != TypeOf<std::chrono::sys_time<Duration>>()) return false;
  if (in)
    ReadTime<Duration>(type, address, *in);
  else
    WriteTime<Duration>(address, *out);
  return true;
}
bool AnyTime(TypeId type, void* address, const nlohmann::json* in, nlohmann::ordered_json* out) {
  using namespace std::chrono;
  return TimeCodec<seconds>(type, address, in, out) || TimeCodec<milliseconds>(type, address, in, out) ||
         TimeCodec<microseconds>(type, address, in, out) || TimeCodec<nanoseconds>(type, address, in, out);
}

// --- the walk ---

void ReadClass(TypeId type, void* object, const nlohmann::json& data, const Options& options) {
  if (!data.is_object())
    throw FormatException(fmt::format("Cannot read '{0}' from JSON {1}", type.FullName(), data.type_name()));
  // The walk follows the type's members, not the JSON, so unknown keys are ignored and errors come
  // in member order.
  for (const BoundMember& m : type->Members(MemberKind::Serialized)) {
    const std::string name = MemberName(m.Member->Name, options.Names);
    const nlohmann::json* value = FindMember(data, name, options.IgnoreCase);
    // A missing member keeps the value the object already had, so constructor defaults survive.
    if (!value) continue;
    PathStep step(t_path.empty() ? name : "." + name);
    Guarded(options, [&] { Read(m.Member->Type, m.Address(object, type), *value, options); });
  }
}

// Starts from an empty object, so a class without members writes {}. Each slot from out[...] is
// filled at once, because adding a key to an ordered_json can move the earlier entries. A computed
// value's temporary lives until its Write call has returned.
void WriteClass(TypeId type, const void* address, nlohmann::ordered_json& out, const Options& options) {
  out = nlohmann::ordered_json::object();
  void* object = const_cast<void*>(address);
  for (const BoundMember& m : type->Members(MemberKind::Serialized))
    Write(m.Member->Type, m.Address(object, type), out[MemberName(m.Member->Name, options.Names)], options);
  // Computed values are written after the fields; reading never looks at them.
  for (const BoundMember& m : type->Members(MemberKind::Computed))
    Write(m.Member->Type, m.Compute(address, type).get(), out[MemberName(m.Member->Name, options.Names)],
          options);
}

// The plain Read and Write reach registered containers through these, with default options.
void PlainRead(TypeId type, void* address, const nlohmann::json& value) {
  if (const OptionsCodec* codec = FindCodec(type)) codec->read(type, address, value, Options{});
}
void PlainWrite(TypeId type, const void* address, nlohmann::json& out) {
  // The codec writes only ordered JSON, so its result is built apart and then converted; the keys
  // end up in sorted order.
  nlohmann::ordered_json ordered;
  if (const OptionsCodec* codec = FindCodec(type)) codec->write(type, address, ordered, Options{});
  out = nlohmann::json(ordered);
}

}  // namespace

// Walks the name once, remembering only the kind of the last character, and lowers ASCII capitals
// as it goes. Naming values other than AsDeclared take this path.
std::string MemberName(std::string_view fieldName, Naming naming) {
  if (naming == Naming::AsDeclared) return std::string(fieldName);
  // Word boundaries: a capital after a lower-case letter or digit, and the last capital of a run
  // when a lower-case letter follows ("XMLReader" -> "xml_reader").
  enum class State { Start, Upper, LowerOrDigit };
  std::string out;
  out.reserve(fieldName.size() + 4);
  State state = State::Start;
  for (std::size_t i = 0; i < fieldName.size(); ++i) {
    const char c = fieldName[i];
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lowerOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (upper) {
      // In "XMLReader" the R follows a capital and has a lower-case letter after it, so it gets
      // the underscore while M and L do not. In "SHA512Hash" the H gets one because a digit
      // precedes it.
      const bool nextLower = i + 1 < fieldName.size() && fieldName[i + 1] >= 'a' && fieldName[i + 1] <= 'z';
      if (state == State::LowerOrDigit || (state == State::Upper && nextLower)) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
      state = State::Upper;
    } else if (lowerOrDigit) {
      out += c;
      state = State::LowerOrDigit;
    } else {
      // An underscore or other character resets the state, so a capital after it gets no second
      // underscore: "refresh_Token" becomes "refresh_token".
      out += c;
      state = State::Start;
    }
  }
  return out;
}

// Registers the type twice: here for calls with options, and with the plain overload, whose
// entries lead back to the same codec. A later registration replaces the earlier one.
void RegisterCodec(TypeId type, OptionsReadFn read, OptionsWriteFn write) {
  if (!type) throw ArgumentNullException("type");
  OptionsCodecs()[type] = {read, write};
  RegisterCodec(type, &PlainRead, &PlainWrite);
}

// The order of the tests is the rule. Codecs come first so that containers decide about null
// themselves, and date-times come before the null rule, so null is an error for a bare time point
// even with NullIsAbsent.
void Read(TypeId type, void* address, const nlohmann::json& value, const Options& options) {
  if (!type) throw ArgumentNullException("type");
  if (const OptionsCodec* codec = FindCodec(type)) {
    codec->read(type, address, value, options);
    return;
  }
  if (AnyTime(type, address, &value, nullptr)) return;
  if (options.NullIsAbsent && value.is_null()) {
    if (type == TypeOf<std::string>()) {
      // With NullIsAbsent, null empties a string, whereas a class object below is left exactly as
      // it was.
      static_cast<std::string*>(address)->clear();
      return;
    }
    if (type->IsClass()) return;
  }
  if (type->IsClass()) {
    ReadClass(type, address, value, options);
    return;
  }
  Read(type, address, value);
}

void Write(TypeId type, const void* address, nlohmann::ordered_json& out, const Options& options) {
  if (!type) throw ArgumentNullException("type");
  if (const OptionsCodec* codec = FindCodec(type)) {
    codec->write(type, address, out, options);
    return;
  }
  // Dropping const is harmless here: with a null `in`, the time codecs only read from the address.
  if (AnyTime(type, const_cast<void*>(address), nullptr, &out)) return;
  if (type->IsClass()) {
    WriteClass(type, address, out, options);
    return;
  }
  if (type->IsEnum() && options.EnumsAsNumbers) {
    out = type->ReadEnum(address);
    return;
  }
  nlohmann::json plain;
  Write(type, address, plain);
  out = nlohmann::ordered_json(plain);
}

// Returns false for the text null without touching the object. The top-level Read is not guarded,
// so a root of the wrong kind throws without a member path, even when OnError is set.
bool ReadText(TypeId type, void* address, std::string_view text, const Options& options) {
  if (!type) throw ArgumentNullException("type");
  nlohmann::json data = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (data.is_discarded())
    throw FormatException(fmt::format("Malformed JSON for type '{0}'", type.FullName()));
  if (data.is_null()) return false;
  // Reading may be nested, for instance when a codec calls ReadText. The inner text starts with an
  // empty path, and Restore puts the outer one back on success and on error, so the outer steps'
  // marks still fit.
  const std::string outer = std::exchange(t_path, std::string());
  struct Restore {
    const std::string& outer;
    ~Restore() { t_path = outer; }
  } restore{outer};
  Read(type, address, data, options);
  return true;
}

std::string WriteText(TypeId type, const void* address, const Options& options, int indent) {
  nlohmann::ordered_json out;
  Write(type, address, out, options);
  // Invalid UTF-8 in a text field is replaced rather than thrown at the caller mid-request.
  return out.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace detail {

bool IsNull(const nlohmann::json& value) { return value.is_null(); }

std::size_t ArraySize(const nlohmann::json& value, TypeId container) {
  if (!value.is_array())
    throw FormatException(
        fmt::format("Cannot read '{0}' from JSON {1}", container.FullName(), value.type_name()));
  return value.size();
}

// The caller must keep index below ArraySize, since indexing a const array does no range check.
// False means that OnError took the error and the element may be only partly filled or untouched.
bool ReadElement(TypeId type, void* address, const nlohmann::json& array, std::size_t index,
                 const Options& options) {
  PathStep step(fmt::format("[{0}]", index));
  return Guarded(options, [&] { Read(type, address, array[index], options); });
}

// Visits the entries in the sorted key order of nlohmann::json, not in the order of the text.
void ForEachMember(const nlohmann::json& value, TypeId container,
                   const std::function<void(const std::string& key, const nlohmann::json& entry)>& entry) {
  if (!value.is_object())
    throw FormatException(
        fmt::format("Cannot read '{0}' from JSON {1}", container.FullName(), value.type_name()));
  for (auto it = value.begin(); it != value.end(); ++it) entry(it.key(), *it);
}

bool ReadEntry(TypeId type, void* address, const nlohmann::json& value, const std::string& key,
               const Options& options) {
  PathStep step(fmt::format("[{0}]", key));
  return Guarded(options, [&] { Read(type, address, value, options); });
}

// Uses the same step form as ReadEntry, so a bad key and a bad value are reported under the same
// path.
bool ReadKey(const std::string& key, const Options& options, const std::function<void()>& read) {
  PathStep step(fmt::format("[{0}]", key));
  return Guarded(options, read);
}

void SetNull(nlohmann::ordered_json& out) { out = nullptr; }
void SetArray(nlohmann::ordered_json& out) { out = nlohmann::ordered_json::array(); }
void SetObject(nlohmann::ordered_json& out) { out = nlohmann::ordered_json::object(); }
// The returned reference is valid only until the next Append, which may move the elements; fill it
// before adding another.
nlohmann::ordered_json& Append(nlohmann::ordered_json& array) { return array.emplace_back(); }
nlohmann::ordered_json& Member(nlohmann::ordered_json& object, const std::string& key) { return object[key]; }
// The message names only the key type. Thrown inside ReadKey, it gets the key itself from the path
// step.
void BadKey(TypeId keyType) {
  throw FormatException(fmt::format("Key is not a valid '{0}'", keyType.FullName()));
}

}  // namespace detail

}  // namespace Zr::Json
