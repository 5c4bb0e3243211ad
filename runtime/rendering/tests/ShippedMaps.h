#pragma once
// The shipped maps loaded as a match loads them, and the engine assets their palette names.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  // Every map file, the shared palette first: the others refer to it.
  const std::filesystem::path dir = std::filesystem::path(ZR_CONTENT_DIR) / "maps";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".json" && entry.path().filename() != "temperate.json")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.insert(files.begin(), dir / "temperate.json");
  for (const auto& file : files) ZibbleRaiders::Simulation::LoadMapContent(ReadFile(file), db);
}

#ifdef ZR_GENERATED_DIR
// The content a match mounts: the authored folder (the environment template) and the generated
// one (terrain and water materials, props and edge pieces under the palette's names).
inline void MountPaletteAssets(Zr::Engine::AssetDatabase& assets) {
  assets.SetContentRoot(ZR_CONTENT_DIR);
  assets.MountFolder(ZR_GENERATED_DIR);
}
#endif

}  // namespace RenderingTests
