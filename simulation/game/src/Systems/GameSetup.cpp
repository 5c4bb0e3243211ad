/*
 * Connects the kit's setup to the game's own: component types, the system schedule and the command
 * factories are each filled by a separate function that hands the work on to registration code
 * elsewhere.
 */
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Commands/Commands.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Systems/Systems.h>

namespace ZibbleRaiders::Simulation {

void RegisterGameTypes() {
  Simkit::Physics::RegisterComponents();
  RegisterComponents();
}

void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig,
                   const Simkit::SystemFactory* factory) {
  // The configured systems need both pointers; if either is null, physics is the one system added
  // ahead of the game's own.
  if (systemsConfig != nullptr && factory != nullptr)
    factory->AddTo(schedule, *systemsConfig);
  else
    schedule.Add<Simkit::Physics::PhysicsSystem3D>();
  AddSystemsUser(schedule);
}

void RegisterCommands(Simkit::CommandRegistry& registry) { AddCommandFactoriesUser(registry); }

}  // namespace ZibbleRaiders::Simulation
