#pragma once
// Player names carry a numeric post-fix after the last "#" that keeps them unique; screens and the
// match show them without it.
#include <string>
#include <string_view>

namespace ZibbleRaiders::Utils {

// The text before the last "#" (Alpha#123 gives Alpha); unchanged without one or when the last
// "#" comes first; empty stays empty.
inline std::string WithoutPostFix(std::string_view username) {
  const size_t hash = username.rfind('#');
  if (hash == std::string_view::npos || hash == 0) return std::string(username);
  return std::string(username.substr(0, hash));
}

}  // namespace ZibbleRaiders::Utils
