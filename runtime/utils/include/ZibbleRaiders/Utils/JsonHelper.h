#pragma once
// JSON text of registered classes through the process-wide IJsonService. Path look-ups over
// parsed JSON are in JsonPath.h (which includes nlohmann-json).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZibbleRaiders/Utils/Services/IJsonService.h"

namespace ZibbleRaiders::Utils {

class JsonHelper {
 public:
  template <class T>
  static std::string Serialize(const T& obj) {
    return Json().Serialize(Zr::TypeOf<T>(), &obj);
  }
  template <class T>
  static std::vector<std::uint8_t> SerializeUTF8(const T& obj) {
    std::string text = Serialize(obj);
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }

  // Reads `text` (trimmed) as a T. On a read error logs "Cannot deserialize to type {0}: {1}"
  // and returns null; null also when the text holds no object of exactly T. The text itself is
  // never logged: it may hold tokens.
  template <class T>
  static std::shared_ptr<T> Deserialize(std::string_view text) {
    Zr::ObjectPtr result = DeserializeObject(text, Zr::TypeOf<T>());
    if (!result || result.Type() != Zr::TypeOf<T>()) return nullptr;
    return std::static_pointer_cast<T>(result.Pointer());
  }

  static Zr::ObjectPtr DeserializeObject(std::string_view text, Zr::TypeId type);
  static Services::IJsonService& Json();

 private:
  static std::string_view Trim(std::string_view text);
};

// The module "ZibbleRaiders.Utils".
const Zr::Module& Module();

}  // namespace ZibbleRaiders::Utils
