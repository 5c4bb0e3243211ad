#pragma once
// Reading the match set-up records from the kit's exact JSON (decimals stay exact).
#include <string_view>

#include <nlohmann/json.hpp>

#include "ZibbleRaiders/Settings/MatchSetup.h"

namespace ZibbleRaiders::Settings::Json {

// Zr::FormatException for malformed text.
nlohmann::json Parse(std::string_view text);
Simulation::RuntimeConfig RuntimeConfigFrom(const nlohmann::json& object);
MapDef MapDefFrom(const nlohmann::json& object);
MapRoster MapRosterFrom(const nlohmann::json& object);
GameModeDef GameModeDefFrom(const nlohmann::json& object);

}  // namespace ZibbleRaiders::Settings::Json
