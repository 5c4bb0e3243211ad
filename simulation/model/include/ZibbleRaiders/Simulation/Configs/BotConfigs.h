#pragma once
// The bot configurations.

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

// Bot line-ups; their fields belong to the bot system.
class BotPlayerConfig : public AssetObject {};
class BotMatchConfig : public AssetObject {};

}  // namespace ZibbleRaiders::Simulation
