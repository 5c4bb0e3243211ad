#pragma once
// Loading of map content (maps, terrain palettes, static templates) through the kit's asset
// loader, outside the tick. The simulation content the maps refer to is loaded first.
#include <string_view>

namespace Simkit {
class AssetDB;
namespace Json {
class AssetLoader;
}
}  // namespace Simkit

namespace ZibbleRaiders::Simulation {

// Registers "ZRMap", "TerrainPalette", "SimTemplate", "MapTerrainEntityDef", "EntityPalette"
// and "ZibbleRaidersMapData".
void RegisterMapAssets(Simkit::Json::AssetLoader& loader);

// Loads one JSON content text into the database; a map is validated and built as it loads.
void LoadMapContent(std::string_view jsonText, Simkit::AssetDB& db);

}  // namespace ZibbleRaiders::Simulation
