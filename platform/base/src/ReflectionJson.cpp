/*
 * Converts objects to and from JSON, choosing the conversion from their TypeId at run time. Read
 * and Write try the same steps in the same order: a registered codec, text, the scalar types,
 * enums and finally classes. Classes recurse: Read hands them to Overwrite, which calls Read for
 * each serialised field present in the data, and Write calls itself for each field. A type that
 * fits no step throws NotSupportedException.
 */
#include "Zr/ReflectionJson.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace Zr::Json {

namespace {
struct Codec {
  ReadFn read;
  WriteFn write;
};
std::unordered_map<TypeId, Codec>& Codecs() {
  static std::unordered_map<TypeId, Codec> codecs;
  return codecs;
}

[[noreturn]] void Mismatch(TypeId type, const nlohmann::json& value) {
  throw FormatException(fmt::format("Cannot read '{0}' from JSON {1}", type.FullName(), value.type_name()));
}
[[noreturn]] void OutOfRange(TypeId type) {
  throw FormatException(fmt::format("Value is out of the range of '{0}'", type.FullName()));
}

// False means only that `type` is not T, so the next type can be tried; a value that does not fit
// throws instead. Kinds are not converted: 1 is no bool, and 3.0 is no integer.
template <class T>
bool ReadNumber(TypeId type, void* address, const nlohmann::json& value) {
  if (type != TypeOf<T>()) return false;
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) Mismatch(type, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) Mismatch(type, value);
    // JSON numbers are compared as double, which can exceed T: 1e39 is beyond float's maximum of
    // about 3.4e38.
    if (std::abs(value.get<double>()) > static_cast<double>(std::numeric_limits<T>::max())) OutOfRange(type);
  } else {
    if (!value.is_number_integer()) Mismatch(type, value);
    // get<T>() would wrap silently (300 into a byte, -1 into an unsigned).
    const bool fits = value.is_number_unsigned() ? std::in_range<T>(value.get<std::uint64_t>())
                                                 : std::in_range<T>(value.get<std::int64_t>());
    if (!fits) OutOfRange(type);
  }
  *static_cast<T*>(address) = value.get<T>();
  return true;
}
template <class T>
bool WriteNumber(TypeId type, const void* address, nlohmann::json& out) {
  if (type != TypeOf<T>()) return false;
  out = *static_cast<const T*>(address);
  return true;
}

// The fold stops at the first T that matches and gives false when `type` is none of them.
template <class... T>
bool ReadAny(TypeId type, void* address, const nlohmann::json& value) {
  return (ReadNumber<T>(type, address, value) || ...);
}
template <class... T>
bool WriteAny(TypeId type, const void* address, nlohmann::json& out) {
  return (WriteNumber<T>(type, address, out) || ...);
}
// One list serves both directions, so reading and writing cover the same scalar types.
#define ZR_JSON_SCALARS                                                                                    \
  bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t, \
      std::uint64_t, float, double
}  // namespace

// A second registration for a type replaces the first. Codecs are looked up before the other
// steps, so one can also take over a built-in conversion.
void RegisterCodec(TypeId type, ReadFn read, WriteFn write) { Codecs()[type] = {read, write}; }

void Read(TypeId type, void* address, const nlohmann::json& value) {
  if (!type) throw ArgumentNullException("type");
  if (auto it = Codecs().find(type); it != Codecs().end()) {
    it->second.read(type, address, value);
    return;
  }
  if (type == TypeOf<std::string>()) {
    if (!value.is_string()) Mismatch(type, value);
    *static_cast<std::string*>(address) = value.get<std::string>();
    return;
  }
  if (ReadAny<ZR_JSON_SCALARS>(type, address, value)) return;
  if (type->IsEnum()) {
    std::int64_t v = 0;
    // A number need not belong to a named member; it only has to fit the underlying type.
    if (value.is_number_integer()) {
      // A number the underlying type cannot hold would wrap into another member.
      const bool fits = value.is_number_unsigned() ? type->EnumHoldsUnsigned(value.get<std::uint64_t>())
                                                   : type->EnumHoldsSigned(value.get<std::int64_t>());
      if (!fits) OutOfRange(type);
      v = value.get<std::int64_t>();
    } else if (!value.is_string() || !type->TryParseEnum(value.get<std::string>(), v))
      // The value itself stays out of the message: the text may come from a stored record.
      throw FormatException(fmt::format("Value is not a member of '{0}'", type.FullName()));
    type->WriteEnum(address, v);
    return;
  }
  if (type->IsClass()) {
    Overwrite(type, address, value);
    return;
  }
  throw NotSupportedException(fmt::format("No JSON conversion for type '{0}'", type.FullName()));
}

void Write(TypeId type, const void* address, nlohmann::json& out) {
  if (!type) throw ArgumentNullException("type");
  if (auto it = Codecs().find(type); it != Codecs().end()) {
    it->second.write(type, address, out);
    return;
  }
  if (type == TypeOf<std::string>()) {
    out = *static_cast<const std::string*>(address);
    return;
  }
  if (WriteAny<ZR_JSON_SCALARS>(type, address, out)) return;
  if (type->IsEnum()) {
    std::int64_t v = type->ReadEnum(address);
    // When several members share a value, the first declared name is written; a value without a
    // name goes out as a number.
    for (const EnumValue& e : type->EnumValues())
      if (e.Value == v) {
        out = e.Name;
        return;
      }
    out = v;
    return;
  }
  if (type->IsClass()) {
    out = nlohmann::json::object();
    // Address takes a mutable pointer, but the fields reached through it are only read here.
    void* object = const_cast<void*>(address);
    for (const BoundMember& m : type->Members(MemberKind::Serialized))
      Write(m.Member->Type, m.Address(object, type), out[m.Member->Name]);
    // The shared_ptr from Compute is a temporary that lives to the end of the statement, so its
    // pointer stays valid while Write runs.
    for (const BoundMember& m : type->Members(MemberKind::Computed))
      Write(m.Member->Type, m.Compute(address, type).get(), out[m.Member->Name]);
    return;
  }
  throw NotSupportedException(fmt::format("No JSON conversion for type '{0}'", type.FullName()));
}

void Overwrite(TypeId type, void* object, const nlohmann::json& data) {
  if (!type) throw ArgumentNullException("type");
  if (!data.is_object()) Mismatch(type, data);
  // The loop follows the fields, not the keys, so a field without a key keeps its value. A bad
  // value throws midway, with the fields before it already overwritten.
  for (const BoundMember& m : type->Members(MemberKind::Serialized)) {
    auto it = data.find(m.Member->Name);
    if (it == data.end()) continue;
    Read(m.Member->Type, m.Address(object, type), *it);
  }
}

void OverwriteFromText(TypeId type, void* object, std::string_view text) {
  // With exceptions turned off, the parser returns a discarded value for malformed text, and the
  // error below can name the type without quoting the text.
  nlohmann::json data = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (data.is_discarded())
    throw FormatException(fmt::format("Malformed JSON for type '{0}'", type.FullName()));
  Overwrite(type, object, data);
}

}  // namespace Zr::Json
