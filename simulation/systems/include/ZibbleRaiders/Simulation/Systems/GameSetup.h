#pragma once
// What a session needs from the game to start a match: the component catalogue, the command
// types and the schedule.

#include <simkit/Assets.h>
#include <simkit/Commands.h>
#include <memory>

#include <simkit/Systems.h>

// RegisterGameTypes, with the component catalogue.
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>

namespace ZibbleRaiders::Simulation {

struct RuntimeConfig;

// The kit's systems (the authored systems configuration when given, else the kit's physics
// step), the custom-view system when the kit's list has none, then the game's systems in their
// fixed order.
void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig = nullptr,
                   const Simkit::SystemFactory* factory = nullptr);
// The same for a match on its map without an authored kit list: the physics step over the map's
// static world with the simulation settings' physics.
void BuildMatchSchedule(Simkit::SystemSchedule& schedule, const Simkit::AssetDB& assets,
                        const RuntimeConfig& config);

// The kit systems a match registers above the kit: "PhysicsSystem3D" (over the map's static world,
// with the settings' gravity, solver iterations and layer names) and "CustomViewSystem".
void RegisterKitSystemsUser(Simkit::SystemFactory& factory, const Simkit::AssetDB& assets,
                            const RuntimeConfig& config);

// The physics step of a match.
std::unique_ptr<Simkit::SystemBase> MakePhysicsSystem(const Simkit::AssetDB& assets,
                                                      const RuntimeConfig& config);

// The game's command types after the kit's own.
void RegisterCommands(Simkit::CommandRegistry& registry);

}  // namespace ZibbleRaiders::Simulation
