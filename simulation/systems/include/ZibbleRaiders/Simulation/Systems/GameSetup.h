#pragma once
// What a session needs from the game to start a match: the component catalogue, the command
// types and the schedule.

#include <simkit/Assets.h>
#include <simkit/Commands.h>
#include <simkit/Systems.h>

// RegisterGameTypes, with the component catalogue.
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>

namespace ZibbleRaiders::Simulation {

// The kit's systems (the authored systems configuration when given, else the kit's physics
// step), then the game's systems in their fixed order.
void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig = nullptr,
                   const Simkit::SystemFactory* factory = nullptr);

// The game's command types after the kit's own.
void RegisterCommands(Simkit::CommandRegistry& registry);

}  // namespace ZibbleRaiders::Simulation
