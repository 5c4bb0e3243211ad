#pragma once
// General helpers, one home per concern, all under the one name ExtensionMethods: the text
// helpers here (zr_utils); the scene helpers in SceneExtensions.h (zr_utils_engine); the match-data
// helpers in MatchExtensions.h (runtime/managers, zr_managers); the deal rules in DealExtensions.h
// (runtime/economy, zr_economy). Every helper is stateless and returns its own result.
#include <cstdint>
#include <string>
#include <string_view>

namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods {

// Digits grouped by three with a space, no decimals: 1234567 -> "1 234 567", -1234 -> "-1 234".
std::string Format(std::int32_t value);
// `input` without its trailing run of decimal digits: "Rifle12" -> "Rifle", "123" -> "".
std::string TrimTrailingDigits(std::string_view input);

}  // namespace ZibbleRaiders::Utils::Extensions::ExtensionMethods
