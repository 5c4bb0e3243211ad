#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace Kelvora::Engine::Input {

// The two action maps; the value names are the maps' names and part of the override file names.
enum class ActionContext : std::int32_t { Menu = 0, Gameplay = 1 };

inline constexpr std::array<ActionContext, 2> AllActionContexts{ActionContext::Menu, ActionContext::Gameplay};

// "Menu" or "Gameplay"; throws ArgumentOutOfRangeException for any other value.
std::string_view ToString(ActionContext context);

}  // namespace Kelvora::Engine::Input
