#pragma once
// The shipped maps loaded as a match loads them, and the engine assets their palette names,
// mounted from the generated content under those names (the palette names scene addresses that
// the generated content does not have yet).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <simkit/Assets.h>
#include <nlohmann/json.hpp>

#include "Engine/Assets.h"
#include "ZibbleRaiders/Simulation/Map/MapContent.h"

namespace RenderingTests {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The simulation's entity prototypes as empty stand-ins, so that the maps' references resolve.
inline void LoadShippedMaps(Simkit::AssetDB& db) {
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(ZR_CONTENT_DIR) / "simulation")) {
    if (entry.path().extension() != ".json") continue;
    const auto doc = nlohmann::json::parse(ReadFile(entry.path()));
    for (const auto& asset : doc["Assets"]) {
      if (asset["$type"] != "EntityPrototype") continue;
      auto p = std::make_unique<Simkit::EntityPrototype>();
      p->Id = asset["Id"].get<uint64_t>();
      p->Path = asset["Path"].get<std::string>();
      db.Add(std::move(p));
    }
  }
  const std::filesystem::path dir = std::filesystem::path(ZR_CONTENT_DIR) / "maps";
  for (const char* file : {"temperate.json", "practice-meadow.json", "quarry.json"})
    ZibbleRaiders::Simulation::LoadMapContent(ReadFile(dir / file), db);
}

#ifdef ZR_GENERATED_DIR
inline void MountPaletteAssets(Zr::Engine::AssetDatabase& assets) {
  const std::filesystem::path dir(ZR_GENERATED_DIR);
  const auto index = nlohmann::json::parse(ReadFile(dir / "index.json"));
  const std::pair<const char*, const char*> aliases[] = {
      {"Materials/Terrain/Temperate", "terrain/meadow"}, {"Materials/Water/River", "terrain/meadow.water0"},
      {"Materials/Water/Acid", "terrain/meadow.water1"}, {"Props/Cliff/CliffEdge", "props/rock"},
      {"Props/Shore/ShoreEdge", "props/fence"},          {"Props/Rocks/Boulder", "props/rock"},
      {"Props/Walls/StoneWall", "props/fence"},          {"Props/Walls/Bunker", "props/crate"},
      {"Props/Ramps/WoodenRamp", "props/crate"}};
  for (const auto& [name, generated] : aliases)
    for (const auto& a : index["assets"])
      if (a["address"] == generated) assets.AddFile(name, dir / a["path"].get<std::string>());
  assets.MountFolder(dir);
  assets.AddText("Environments/Temperate", R"({"name": "Environment", "children": [{"name": "MapSize"}]})");
}
#endif

}  // namespace RenderingTests
