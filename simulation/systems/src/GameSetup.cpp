/*
 * Builds the list of systems that a match runs and registers the factories for systems and
 * commands. Both schedule builders add physics or the configured systems first and the shared game
 * systems after them. MakePhysicsSystem serves the match schedule directly and a configured
 * schedule through the factory, so both ways read gravity, solver iterations, layer names and map
 * geometry from the same assets.
 */
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

namespace ZibbleRaiders::Simulation {

namespace {

void AddGameSystems(Simkit::SystemSchedule& schedule) {
  // The client's views follow it, so a match always has one, at the start of the frame.
  if (schedule.FindSystem<CustomViewSystem>() == nullptr) schedule.Add<CustomViewSystem>();
  AddSystemsUser(schedule);
}

}  // namespace

void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig,
                   const Simkit::SystemFactory* factory) {
  // Without both a config and a factory the physics system is default-constructed, with no
  // settings or map geometry from the assets.
  if (systemsConfig != nullptr && factory != nullptr)
    factory->AddTo(schedule, *systemsConfig);
  else
    schedule.Add<Simkit::Physics::PhysicsSystem3D>();
  AddGameSystems(schedule);
}

void BuildMatchSchedule(Simkit::SystemSchedule& schedule, const Simkit::AssetDB& assets,
                        const RuntimeConfig& config) {
  schedule.Add(MakePhysicsSystem(assets, config));
  AddGameSystems(schedule);
}

std::unique_ptr<Simkit::SystemBase> MakePhysicsSystem(const Simkit::AssetDB& assets,
                                                      const RuntimeConfig& config) {
  Simkit::Physics::PhysicsSettings3D settings;
  // When the config asset is missing, the settings keep their defaults.
  if (const auto* simulation = assets.Find<Simkit::SimulationConfig>(config.SimulationConfig.Id)) {
    settings.Gravity = simulation->Gravity;
    settings.SolverIterations = simulation->PhysicsSolverIterations;
    // Stops at the shorter of the two lists: surplus names are dropped, and slots without a name
    // keep their default.
    for (std::size_t i = 0; i < simulation->PhysicsLayerNames.size() && i < settings.LayerNames.size(); ++i)
      settings.LayerNames[i] = simulation->PhysicsLayerNames[i];
  }
  const ZRMap* map = assets.Find<ZRMap>(config.Map);
  const Simkit::Physics::StaticWorld3D* world =
      map != nullptr && map->IsBuilt() ? &map->StaticWorld() : nullptr;
  return std::make_unique<Simkit::Physics::PhysicsSystem3D>(world, settings);
}

void RegisterKitSystemsUser(Simkit::SystemFactory& factory, const Simkit::AssetDB& assets,
                            const RuntimeConfig& config) {
  // The asset database is captured by reference and must outlive the factory, while the config is
  // copied into the lambda.
  factory.Register("PhysicsSystem3D", [&assets, config] { return MakePhysicsSystem(assets, config); });
  factory.Register("CustomViewSystem",
                   [] { return std::unique_ptr<Simkit::SystemBase>(new CustomViewSystem()); });
}

void RegisterCommands(Simkit::CommandRegistry& registry) { AddCommandFactoriesUser(registry); }

}  // namespace ZibbleRaiders::Simulation
