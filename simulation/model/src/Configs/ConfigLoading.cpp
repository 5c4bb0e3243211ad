/*
 * Registers the readers of all areas with a loader, then uses that loader to turn JSON text into
 * assets in a database.
 */
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

// A new area must be added here, or LoadSimulationContent runs without its types.
void RegisterSimulationAssets(Simkit::Json::AssetLoader& loader) {
  RegisterSimulationConfig(loader);
  RegisterCharacterConfigs(loader);
  RegisterCombatConfigs(loader);
  RegisterModeConfigs(loader);
  RegisterVehicleConfigs(loader);
  RegisterBotConfigs(loader);
  RegisterItemIdMapping(loader);
  RegisterComponentPrototypes(loader);
}

void LoadSimulationContent(std::string_view jsonText, Simkit::AssetDB& db) {
  // Lives for this call only, so the registrations are made anew each time.
  Simkit::Json::AssetLoader loader;
  RegisterSimulationAssets(loader);
  loader.Load(jsonText, db);
}

}  // namespace ZibbleRaiders::Simulation
