#pragma once
// JSON text of registered types (numbers, text, enums, classes by their serialised fields).
#include <string>
#include <string_view>

#include "Zr/Reflection.h"

namespace ZibbleRaiders::Utils::Services {

class IJsonService {
 public:
  virtual ~IJsonService() = default;
  // The JSON text of the object of `type` at `value`.
  virtual std::string Serialize(Zr::TypeId type, const void* value) = 0;
  // A new object of `type` read from `text` (null for the JSON text "null"); throws
  // Zr::FormatException on malformed text or values that do not fit.
  virtual Zr::ObjectPtr Deserialize(std::string_view text, Zr::TypeId type) = 0;

  static void Reflect(Zr::ClassBuilder<IJsonService>& c) {
    c.Name("ZibbleRaiders.Utils.Services.IJsonService").Interface();
  }
};

// The service over nlohmann-json in its default settings.
class JsonTextService final : public IJsonService {
 public:
  std::string Serialize(Zr::TypeId type, const void* value) override;
  Zr::ObjectPtr Deserialize(std::string_view text, Zr::TypeId type) override;

  static void Reflect(Zr::ClassBuilder<JsonTextService>& c) {
    c.Name("ZibbleRaiders.Utils.Services.JsonTextService").Base<IJsonService>();
  }
};

}  // namespace ZibbleRaiders::Utils::Services
