#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

namespace ZibbleRaiders::Simulation {

void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig,
                   const Simkit::SystemFactory* factory) {
  if (systemsConfig != nullptr && factory != nullptr)
    factory->AddTo(schedule, *systemsConfig);
  else
    schedule.Add<Simkit::Physics::PhysicsSystem3D>();
  AddSystemsUser(schedule);
}

void RegisterCommands(Simkit::CommandRegistry& registry) { AddCommandFactoriesUser(registry); }

}  // namespace ZibbleRaiders::Simulation
