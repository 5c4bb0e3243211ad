#include "ZibbleRaiders/Utils/SerializationUtility.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <Zr/Exceptions.h>
#include <Zr/Log.h>
#include <Zr/ReflectionJson.h>

namespace ZibbleRaiders::Utils {

void SerializationUtility::Deserialize(std::string_view data, Zr::TypeId type, void* obj) {
  if (!obj) throw Zr::ArgumentNullException("obj");
  if (std::all_of(data.begin(), data.end(), [](unsigned char c) { return std::isspace(c) != 0; })) return;
  // What the fields hold now, to put back when a later field does not fit.
  nlohmann::json before;
  Zr::Json::Write(type, obj, before);
  try {
    Zr::Json::OverwriteFromText(type, obj, data);
  } catch (const Zr::FormatException& e) {
    if (before.is_object()) Zr::Json::Overwrite(type, obj, before);
    Zr::LogError(fmt::format("Failed to deserialize: {0} {1}", data, e.Message()));
  }
}

}  // namespace ZibbleRaiders::Utils
