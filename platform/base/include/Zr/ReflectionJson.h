#pragma once
// JSON conversion of registered types: numbers, text, booleans, enums (member name, ignoring
// case, or number) and registered classes by their serialised fields. Other field types can be
// taught with RegisterCodec.
#include <string_view>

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

} // namespace Zr::Json
