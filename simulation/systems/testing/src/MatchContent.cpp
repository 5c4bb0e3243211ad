/*
 * Reads the content files as text and feeds them to the loaders, simulation configs first and maps
 * after. The optional edit touches only the simulation texts.
 */
#include "MatchContent.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>

namespace ZibbleRaiders::Simulation::Testing {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives an empty string here, not an error.
  return text.str();
}

void LoadMatchContent(const fs::path& contentDir, const std::string& mapFile, Simkit::AssetDB& assets,
                      const std::function<std::string(const std::string&)>& edit) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(contentDir / "simulation"))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory iteration has no specified order; sorting makes the load order repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) LoadSimulationContent(edit ? edit(ReadText(f)) : ReadText(f), assets);
  LoadMapContent(ReadText(contentDir / "maps" / "temperate.json"), assets);
  LoadMapContent(ReadText(contentDir / "maps" / mapFile), assets);
}

}  // namespace ZibbleRaiders::Simulation::Testing
