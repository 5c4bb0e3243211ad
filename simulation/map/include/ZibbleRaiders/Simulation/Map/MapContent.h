#pragma once
// Loading of map content (maps, terrain palettes, static templates) through the kit's asset
// loader, outside the tick. The simulation content the maps refer to is loaded first.
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace Simkit {
class AssetDB;
namespace Json {
class AssetLoader;
}
}  // namespace Simkit

namespace ZibbleRaiders::Simulation {

struct AIWaypointData;

// Registers "ZRMap", "TerrainPalette", "SimTemplate", "MapTerrainEntityDef", "EntityPalette"
// and "ZibbleRaidersMapData".
void RegisterMapAssets(Simkit::Json::AssetLoader& loader);

// Loads one JSON content text into the database; a map is validated and built as it loads.
void LoadMapContent(std::string_view jsonText, Simkit::AssetDB& db);

// One waypoint set in the maps' form ({"MoveType", "Waypoints": [...]}), for other assets that
// carry one; structure only (AIWaypointData::Validate checks the values).
void ReadWaypointData(const nlohmann::json& j, AIWaypointData& set);

}  // namespace ZibbleRaiders::Simulation
