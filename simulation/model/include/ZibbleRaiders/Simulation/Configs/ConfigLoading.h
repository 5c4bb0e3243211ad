#pragma once
// Loading of the simulation's authored content through the kit's asset loader (outside the tick).

#include <string_view>

namespace Simkit {
class AssetDB;
class EntityPrototype;
namespace Json {
class AssetLoader;
}
}  // namespace Simkit

namespace ZibbleRaiders::Simulation {

// Registers every configuration asset type and every component prototype with the loader.
void RegisterSimulationAssets(Simkit::Json::AssetLoader& loader);

// Loads one JSON content text (one asset or {"Assets": [...]}) into the database.
void LoadSimulationContent(std::string_view jsonText, Simkit::AssetDB& db);

struct RuntimeConfig;

// What one file cannot check, since references may point into files loaded after it: the
// content a match reaches from its map and settings (game mode, score tables, capture points,
// vehicles) refers to assets of the right kind and has the components its systems need. Call it
// once the content and the maps are loaded, before the match starts; a FormatError names the
// asset and the member.
void ValidateMatchContent(const Simkit::AssetDB& db, const RuntimeConfig& runtime);

// The reference checks of one entity prototype's components (ValidateMatchContent runs them for
// every prototype the match reaches); a FormatError names the asset and the member.
void CheckPrototypeReferences(const Simkit::AssetDB& db, const Simkit::EntityPrototype& prototype);

}  // namespace ZibbleRaiders::Simulation
