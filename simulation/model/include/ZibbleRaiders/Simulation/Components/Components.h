#pragma once
// Every game component and the value records they embed.

#include <ZibbleRaiders/Simulation/Components/CharacterComponents.h>
#include <ZibbleRaiders/Simulation/Components/Enums.h>
#include <ZibbleRaiders/Simulation/Components/GameModeComponents.h>
#include <ZibbleRaiders/Simulation/Components/HealthComponents.h>
#include <ZibbleRaiders/Simulation/Components/Input.h>
#include <ZibbleRaiders/Simulation/Components/MapComponents.h>
#include <ZibbleRaiders/Simulation/Components/ProjectileComponents.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Components/TargetingComponents.h>
#include <ZibbleRaiders/Simulation/Components/VehicleComponents.h>
#include <ZibbleRaiders/Simulation/Components/WeaponComponents.h>
