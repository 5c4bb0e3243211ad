#pragma once
// Step-by-step look-ups in parsed JSON: object members by key, array elements by decimal index.
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ZibbleRaiders::Utils {

class JsonPath {
 public:
  // The member `key` of an object, the element at index `key` of an array (a decimal index
  // within the array), else null.
  static const nlohmann::json* GetJsonToken(const nlohmann::json* parent, std::string_view key) {
    if (!parent) return nullptr;
    if (parent->is_object()) {
      auto it = parent->find(std::string(key));
      return it == parent->end() ? nullptr : &*it;
    }
    if (parent->is_array()) {
      std::size_t index = 0;
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
      if (ec != std::errc() || end != key.data() + key.size() || key.empty() || index >= parent->size())
        return nullptr;
      return &(*parent)[index];
    }
    return nullptr;
  }

  // Follows `path`; `fallback` when a step finds nothing or the value is not a T.
  template <class T>
  static T GetJsonObjectFromPath(const nlohmann::json& parent, T fallback,
                                 std::span<const std::string> path) {
    const nlohmann::json* node = Follow(&parent, path);
    if (!node || !Holds<T>(*node)) return fallback;
    try {
      return node->get<T>();
    } catch (const nlohmann::json::exception&) {
      return fallback;  // integer out of the range of T, or a type nlohmann cannot convert
    }
  }
  // The value at `path` of an object, null when a step finds nothing.
  static const nlohmann::json* GetJsonObjectFromPath(const nlohmann::json& parent,
                                                     std::span<const std::string> path) {
    if (!parent.is_object()) return nullptr;
    return Follow(&parent, path);
  }

 private:
  static const nlohmann::json* Follow(const nlohmann::json* node, std::span<const std::string> path) {
    for (const std::string& step : path) {
      node = GetJsonToken(node, step);
      if (!node) return nullptr;
    }
    return node;
  }
  template <class T>
  static bool Holds(const nlohmann::json& v) {
    if constexpr (std::is_same_v<T, bool>)
      return v.is_boolean();
    else if constexpr (std::is_integral_v<T>)
      return v.is_number_integer();
    else if constexpr (std::is_floating_point_v<T>)
      return v.is_number();
    else if constexpr (std::is_same_v<T, std::string>)
      return v.is_string();
    else if constexpr (std::is_same_v<T, nlohmann::json>)
      return true;
    else
      return !v.is_null();
  }
};

}  // namespace ZibbleRaiders::Utils
