#pragma once
// Configuration assets: everything a designer tunes. Read-only during a match and identical on
// every peer; state refers to them by asset id. Fields are in declaration order with their
// authoring defaults; presentation fields are client-side resource addresses the simulation
// never reads.

#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ItemIdMapping.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Configs/VehicleConfigs.h>
