#pragma once
// JSON conversion of registered types: numbers, text, booleans, enums (member name, ignoring
// case, or number) and registered classes by their serialised fields. Other field types can be
// taught with RegisterCodec.
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Zr/Reflection.h"

namespace Zr::Json {

using ReadFn = void (*)(TypeId type, void* address, const nlohmann::json& value);
using WriteFn = void (*)(TypeId type, const void* address, nlohmann::json& out);

// Reads `value` into the object of `type` at `address`; throws FormatException when the value
// does not fit the type.
void Read(TypeId type, void* address, const nlohmann::json& value);
// Writes the object of `type` at `address` into `out`.
void Write(TypeId type, const void* address, nlohmann::json& out);
// Overwrites the serialised fields of `object` (of exactly `type`) named by the keys of `data`,
// which must be a JSON object; other keys are ignored.
void Overwrite(TypeId type, void* object, const nlohmann::json& data);
// The same from JSON text; throws FormatException on malformed text.
void OverwriteFromText(TypeId type, void* object, std::string_view text);
// Teaches the conversion of one more type (main thread, at start-up).
void RegisterCodec(TypeId type, ReadFn read, WriteFn write);

}  // namespace Zr::Json

// --- Wire forms ---------------------------------------------------------------------------------
// Bodies that travel to and from services: member names from a naming strategy, JSON text kept
// in field order, standard containers, date-times. The same number-range and kind checks as
// above apply; a value that does not fit is a FormatException naming the member's path
// ("items[2].def_id"), never the value.

namespace Zr::Json {

enum class Naming {
  AsDeclared,  // the field's registered name
  SnakeCase,   // "PriceIapProductId" -> "price_iap_product_id"
};

struct Options {
  Naming Names = Naming::AsDeclared;
  // Reading: a member without an exact match is matched ignoring letter case.
  bool IgnoreCase = false;
  // Reading: JSON null leaves text and containers empty and a class as constructed (optional and
  // shared_ptr fields always take null as absent). Otherwise null fits only those two.
  bool NullIsAbsent = false;
  // Writing: enumerations as their numbers instead of their member names.
  bool EnumsAsNumbers = false;
  // Reading: when set, a member (or element) whose value cannot be read is reported here and
  // skipped, and reading goes on; otherwise the first such value throws.
  std::function<void(const std::string& message)> OnError{};

  // The form of service bodies: names by `names`, names matched ignoring case as a fallback,
  // null as absent, enumerations as numbers.
  static Options Wire(Naming names) {
    Options o;
    o.Names = names;
    o.IgnoreCase = true;
    o.NullIsAbsent = true;
    o.EnumsAsNumbers = true;
    return o;
  }
};

// The member name of a field under `naming` (ASCII letters and digits; other characters are kept
// and end a word).
std::string MemberName(std::string_view fieldName, Naming naming);

// Reads `value` into the object of `type` at `address` under `options`.
void Read(TypeId type, void* address, const nlohmann::json& value, const Options& options);
// Writes the object of `type` at `address`; objects keep their fields' order.
void Write(TypeId type, const void* address, nlohmann::ordered_json& out, const Options& options);
// Reads JSON text; false (object untouched) when the text is JSON null. Malformed text is a
// FormatException naming the type, never quoting the text.
bool ReadText(TypeId type, void* address, std::string_view text, const Options& options);
// JSON text of the object; `indent` < 0 writes it on one line.
std::string WriteText(TypeId type, const void* address, const Options& options, int indent = -1);

// A new T read from `text`; null when the text is JSON null.
template <class T>
std::shared_ptr<T> FromText(std::string_view text, const Options& options = {}) {
  auto value = std::make_shared<T>();
  if (!ReadText(TypeOf<T>(), value.get(), text, options)) return nullptr;
  return value;
}
template <class T>
std::string ToText(const T& value, const Options& options = {}, int indent = -1) {
  return WriteText(TypeOf<T>(), &value, options, indent);
}

// Conversions that take the options along (containers of registered types).
using OptionsReadFn = void (*)(TypeId type, void* address, const nlohmann::json& value,
                               const Options& options);
using OptionsWriteFn = void (*)(TypeId type, const void* address, nlohmann::ordered_json& out,
                                const Options& options);
// Teaches one more type; the plain Read and Write above use it too, with default options.
void RegisterCodec(TypeId type, OptionsReadFn read, OptionsWriteFn write);

// Date-times (std::chrono::sys_time of seconds, milliseconds, microseconds or nanoseconds, in UTC)
// are ISO 8601 text: read with "Z", an offset or no designator (taken as UTC), written in UTC with
// "Z" and a fraction only when it is not zero.

// Teaches the conversion of a standard container type and of the containers inside it, once at
// start-up: std::vector (JSON array), std::map and std::unordered_map with text or integer keys
// (JSON object; integer keys as decimal text), std::optional and std::shared_ptr (null when absent;
// a shared polymorphic object is written with the fields of its registered dynamic type, and read
// as the declared type).
template <class C>
void RegisterContainer();

namespace detail {
bool IsNull(const nlohmann::json& value);
// The length of an array; FormatException naming `container` when `value` is not one.
std::size_t ArraySize(const nlohmann::json& value, TypeId container);
// Reads element `index` of `array` into `address`; false when it failed and OnError skipped it.
bool ReadElement(TypeId type, void* address, const nlohmann::json& array, std::size_t index,
                 const Options& options);
// Calls `entry` for each member of an object; FormatException naming `container` when `value` is
// not one.
void ForEachMember(const nlohmann::json& value, TypeId container,
                   const std::function<void(const std::string& key, const nlohmann::json& entry)>& entry);
// Reads the entry `key` of an object into `address`; false when it failed and OnError skipped it.
bool ReadEntry(TypeId type, void* address, const nlohmann::json& value, const std::string& key,
               const Options& options);
// Runs `read` for the key of an entry so that a bad key is reported like a bad value.
bool ReadKey(const std::string& key, const Options& options, const std::function<void()>& read);
void SetNull(nlohmann::ordered_json& out);
void SetArray(nlohmann::ordered_json& out);
void SetObject(nlohmann::ordered_json& out);
nlohmann::ordered_json& Append(nlohmann::ordered_json& array);
nlohmann::ordered_json& Member(nlohmann::ordered_json& object, const std::string& key);
[[noreturn]] void BadKey(TypeId keyType);

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
constexpr bool IsContainer =
    IsVector<T>::value || IsOptional<T>::value || IsShared<T>::value || IsMap<T>::value;

template <class C>
struct ElementOf {
  using Type = void;
};
template <class T>
struct ElementOf<std::optional<T>> {
  using Type = T;
};
template <class T>
struct ElementOf<std::shared_ptr<T>> {
  using Type = T;
};
template <class T, class A>
struct ElementOf<std::vector<T, A>> {
  using Type = T;
};
template <class K, class V, class C, class A>
struct ElementOf<std::map<K, V, C, A>> {
  using Type = V;
};
template <class K, class V, class H, class E, class A>
struct ElementOf<std::unordered_map<K, V, H, E, A>> {
  using Type = V;
};

template <class K>
K ParseKey(const std::string& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return key;
  } else {
    static_assert(std::is_integral_v<K> && !std::is_same_v<K, bool>, "map keys are text or integers");
    K value{};
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (key.empty() || ec != std::errc() || end != key.data() + key.size()) BadKey(TypeOf<K>());
    return value;
  }
}
template <class K>
std::string KeyText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>)
    return key;
  else
    return std::to_string(key);
}

template <class C>
void ReadContainer(TypeId type, void* address, const nlohmann::json& value, const Options& options) {
  C& target = *static_cast<C*>(address);
  if constexpr (IsOptional<C>::value || IsShared<C>::value) {
    using T = typename ElementOf<C>::Type;
    (void)type;
    if (IsNull(value)) {
      target = C{};
      return;
    }
    T item{};
    Read(TypeOf<T>(), &item, value, options);
    if constexpr (IsOptional<C>::value)
      target = std::move(item);
    else
      target = std::make_shared<T>(std::move(item));
  } else {
    if (options.NullIsAbsent && IsNull(value)) {
      target = C{};
      return;
    }
    C items;
    if constexpr (IsVector<C>::value) {
      using T = typename C::value_type;
      const std::size_t n = ArraySize(value, type);
      items.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        T item{};
        if (ReadElement(TypeOf<T>(), &item, value, i, options)) items.push_back(std::move(item));
      }
    } else {
      using K = typename C::key_type;
      using V = typename C::mapped_type;
      ForEachMember(value, type, [&](const std::string& key, const nlohmann::json& entry) {
        K k{};
        if (!ReadKey(key, options, [&] { k = ParseKey<K>(key); })) return;
        V item{};
        if (ReadEntry(TypeOf<V>(), &item, entry, key, options))
          items.insert_or_assign(std::move(k), std::move(item));
      });
    }
    target = std::move(items);
  }
}

template <class C>
void WriteContainer(TypeId, const void* address, nlohmann::ordered_json& out, const Options& options) {
  const C& source = *static_cast<const C*>(address);
  if constexpr (IsOptional<C>::value || IsShared<C>::value) {
    using T = typename ElementOf<C>::Type;
    if (!source) {
      SetNull(out);
    } else if constexpr (IsShared<C>::value && std::is_polymorphic_v<T>) {
      // A shared object is written with the fields of its own registered kind.
      const ObjectPtr object = ObjectPtr::From(source);
      Write(object.Type(), object.Get(), out, options);
    } else {
      Write(TypeOf<T>(), &*source, out, options);
    }
  } else if constexpr (IsVector<C>::value) {
    using T = typename C::value_type;
    SetArray(out);
    for (const auto& item : source) {
      if constexpr (std::is_same_v<T, bool>) {
        const bool bit = item;  // std::vector<bool> hands out proxies
        Write(TypeOf<bool>(), &bit, Append(out), options);
      } else {
        Write(TypeOf<T>(), &item, Append(out), options);
      }
    }
  } else {
    using V = typename C::mapped_type;
    SetObject(out);
    for (const auto& [key, item] : source) Write(TypeOf<V>(), &item, Member(out, KeyText(key)), options);
  }
}

}  // namespace detail

template <class C>
void RegisterContainer() {
  static_assert(detail::IsContainer<C>, "RegisterContainer: not a supported container");
  using Inner = typename detail::ElementOf<C>::Type;
  if constexpr (detail::IsContainer<Inner>) RegisterContainer<Inner>();
  RegisterCodec(TypeOf<C>(), &detail::ReadContainer<C>, &detail::WriteContainer<C>);
}

}  // namespace Zr::Json
