#pragma once
// Loading of the simulation's authored content through the kit's asset loader (outside the tick).

#include <string_view>

namespace Simkit {
class AssetDB;
namespace Json {
class AssetLoader;
}
}  // namespace Simkit

namespace ZibbleRaiders::Simulation {

// Registers every configuration asset type and every component prototype with the loader.
void RegisterSimulationAssets(Simkit::Json::AssetLoader& loader);

// Loads one JSON content text (one asset or {"Assets": [...]}) into the database.
void LoadSimulationContent(std::string_view jsonText, Simkit::AssetDB& db);

// Checks what spans content files (references between assets, values a tick could not take)
// once every file is loaded; a FormatError names the asset and the member.
void ValidateSimulationContent(const Simkit::AssetDB& db);

}  // namespace ZibbleRaiders::Simulation
