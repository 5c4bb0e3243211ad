#pragma once
// The game's component prototypes: the authored form of every component an entity starts with.
// Each is expanded from its component's field table (ComponentPrototype.h); what a prototype
// keeps as settings and sets beyond the copy is written beside it in its area's header.

#include <ZibbleRaiders/Simulation/Prototypes/CharacterPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/HealthPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/KitPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/MapPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/ProjectilePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/StructurePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/TargetingPrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/VehiclePrototypes.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>

namespace Simkit::Json {
class AssetLoader;
}

namespace ZibbleRaiders::Simulation {

// Registers every component prototype with the asset loader under its type name.
void RegisterComponentPrototypes(Simkit::Json::AssetLoader& loader);

}  // namespace ZibbleRaiders::Simulation
