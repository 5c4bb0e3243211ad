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

// The content check: what one file cannot check, since references may point into files loaded
// after it. Every asset's references (of the right kind, present where required), then what the
// match reaches from its settings and map (game mode, score tables, capture points, vehicles) has
// the components its systems need; a match that names no map (a bare floor in tests) checks what
// its settings reach. Call it once the content and the maps are loaded, before the match starts;
// a FormatError names the asset and the member.
void ValidateMatchContent(const Simkit::AssetDB& db, const RuntimeConfig& runtime);

// The reference checks of one entity prototype's components (ValidateMatchContent runs them for
// every entity prototype); a FormatError names the asset and the member.
void CheckPrototypeReferences(const Simkit::AssetDB& db, const Simkit::EntityPrototype& prototype);

}  // namespace ZibbleRaiders::Simulation
