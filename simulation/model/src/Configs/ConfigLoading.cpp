#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>

#include <string>

#include <nlohmann/json.hpp>
#include <simkit/AssetJson.h>

#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

namespace {

// The kit's entity prototype, which has its component prototypes check their references once
// every asset of the text is in the database.
class CheckedEntityPrototype final : public EntityPrototype {
 public:
  void Loaded(const AssetDB& db) override {
    try {
      for (const auto& component : Components)
        if (const auto* checks = dynamic_cast<const IPrototypeChecks*>(component.get())) checks->CheckReferences(db, *this);
    } catch (const Simkit::FormatError& e) {
      throw Simkit::FormatError("Asset \"" + Path + "\": " + e.what());
    }
  }
};

void ReadEntityPrototype(const nlohmann::json& j, CheckedEntityPrototype& prototype, Simkit::Json::AssetLoader& loader) {
  const auto components = j.find("Components");
  if (components == j.end() || components->is_null()) return;
  if (!components->is_array()) throw Simkit::FormatError("Member \"Components\": expected an array");
  for (const nlohmann::json& c : *components) prototype.Components.push_back(loader.ReadComponentPrototype(c));
}

}  // namespace

void RegisterSimulationAssets(Simkit::Json::AssetLoader& loader) {
  loader.RegisterAsset<CheckedEntityPrototype>("EntityPrototype", ReadEntityPrototype);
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
  Simkit::Json::AssetLoader loader;
  RegisterSimulationAssets(loader);
  loader.Load(jsonText, db);
}

}  // namespace ZibbleRaiders::Simulation
