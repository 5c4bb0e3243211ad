#pragma once
// The authored content of a scripted match, loaded from the content folder as a match loads it.

#include <filesystem>
#include <functional>
#include <string>

#include <simkit/Assets.h>

namespace ZibbleRaiders::Simulation::Testing {

std::string ReadText(const std::filesystem::path& path);

// Every file of simulation/ in name order (each text through edit, when given), then the terrain
// palette and mapFile of maps/.
void LoadMatchContent(const std::filesystem::path& contentDir, const std::string& mapFile,
                      Simkit::AssetDB& assets,
                      const std::function<std::string(const std::string&)>& edit = {});

}  // namespace ZibbleRaiders::Simulation::Testing
