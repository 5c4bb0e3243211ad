#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

void RegisterBotConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<BotMatchConfig>(loader, "BotMatchConfig", [](const FieldReader&, BotMatchConfig&) {});
  RegisterConfig<BotPlayerConfig>(loader, "BotPlayerConfig", [](const FieldReader&, BotPlayerConfig&) {});
}

}  // namespace ZibbleRaiders::Simulation
