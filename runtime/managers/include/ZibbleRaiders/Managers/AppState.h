#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace ZibbleRaiders::Managers {

// Start is the shell's state before the first change; it can never be requested.
enum class AppState : int32_t { Start = 0, Landing = 1, Menu = 2, Gameplay = 3, Tutorial = 4 };

const char* ToString(AppState state);
// The member of that name, ignoring case.
std::optional<AppState> ParseAppState(std::string_view name);

}  // namespace ZibbleRaiders::Managers
