#pragma once
// Engine-free general helpers. The scene-tree, screen and component helpers live with the engine.
#include <cstdint>
#include <string>
#include <string_view>

namespace ZibbleRaiders::Utils::Extensions {

class ExtensionMethods {
public:
    // Digits grouped by three with a space, no decimals: 1234567 -> "1 234 567", -1234 -> "-1 234".
    static std::string Format(std::int32_t value);
    // `input` without its trailing run of decimal digits: "Rifle12" -> "Rifle", "123" -> "".
    static std::string TrimTrailingDigits(std::string_view input);
};

} // namespace ZibbleRaiders::Utils::Extensions
