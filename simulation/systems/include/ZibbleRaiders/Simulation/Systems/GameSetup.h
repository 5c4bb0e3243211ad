#pragma once
// What a session needs from the game to start a match: the component catalogue, the command
// types and the schedule.

#include <simkit/Assets.h>
#include <simkit/Commands.h>
#include <simkit/Systems.h>

// RegisterGameTypes, with the component catalogue.
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>

namespace Simkit::Physics {
class StaticWorld3D;
}

namespace ZibbleRaiders::Simulation {

struct RuntimeConfig;

// The kit's systems (the authored systems configuration when given, else the kit's physics
// step over the given static world), the custom-view system when the kit's list has none, then
// the game's systems in their fixed order.
void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig = nullptr,
                   const Simkit::SystemFactory* factory = nullptr,
                   const Simkit::Physics::StaticWorld3D* staticWorld = nullptr);

// The game's systems that stand in the kit's list: "CustomViewSystem".
void RegisterKitSystemsUser(Simkit::SystemFactory& factory);

// The static world of the match's map for the physics step, or null without a map.
const Simkit::Physics::StaticWorld3D* FindMapStaticWorld(const Simkit::AssetDB& assets, const RuntimeConfig& config);

// The game's command types after the kit's own.
void RegisterCommands(Simkit::CommandRegistry& registry);

}  // namespace ZibbleRaiders::Simulation
