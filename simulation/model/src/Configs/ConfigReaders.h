/*
 * Adapts plain reader functions to the loader's callback form, so that an area supplies only a
 * type, a name and a function.
 */
#pragma once
// The configuration readers of each area, registered by RegisterSimulationAssets.

#include <simkit/AssetJson.h>

#include "Reading/FieldReader.h"

namespace ZibbleRaiders::Simulation {

// Registers an asset type whose members read(r, a) fills.
template <typename T>
void RegisterConfig(Simkit::Json::AssetLoader& loader, const char* typeName,
                    void (*read)(const FieldReader&, T&)) {
  // The lambda keeps the typeName pointer, not a copy of the text, so the string must live as long
  // as the registration; a literal does.
  loader.RegisterAsset<T>(typeName,
                          [typeName, read](const nlohmann::json& j, T& a, Simkit::Json::AssetLoader&) {
                            // This FieldReader is a temporary that ends when read returns, so read
                            // must not keep a reference to it.
                            read(FieldReader(j, typeName), a);
                          });
}

void RegisterBotConfigs(Simkit::Json::AssetLoader& loader);
void RegisterCharacterConfigs(Simkit::Json::AssetLoader& loader);
void RegisterCombatConfigs(Simkit::Json::AssetLoader& loader);
void RegisterItemIdMapping(Simkit::Json::AssetLoader& loader);
void RegisterModeConfigs(Simkit::Json::AssetLoader& loader);
void RegisterSimulationConfig(Simkit::Json::AssetLoader& loader);
void RegisterVehicleConfigs(Simkit::Json::AssetLoader& loader);

}  // namespace ZibbleRaiders::Simulation
