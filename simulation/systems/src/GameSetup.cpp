#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

namespace ZibbleRaiders::Simulation {

void BuildSchedule(Simkit::SystemSchedule& schedule, const Simkit::SystemsConfig* systemsConfig,
                   const Simkit::SystemFactory* factory, const Simkit::Physics::StaticWorld3D* staticWorld) {
  if (systemsConfig != nullptr && factory != nullptr)
    factory->AddTo(schedule, *systemsConfig);
  else
    schedule.Add<Simkit::Physics::PhysicsSystem3D>(staticWorld);
  // The client's views follow it, so a match always has one, at the start of the frame.
  if (schedule.FindSystem<CustomViewSystem>() == nullptr) schedule.Add<CustomViewSystem>();
  AddSystemsUser(schedule);
}

void RegisterKitSystemsUser(Simkit::SystemFactory& factory) {
  factory.Register("CustomViewSystem", [] { return std::unique_ptr<Simkit::SystemBase>(new CustomViewSystem()); });
}

const Simkit::Physics::StaticWorld3D* FindMapStaticWorld(const Simkit::AssetDB& assets, const RuntimeConfig& config) {
  const ZRMap* map = assets.Find<ZRMap>(config.Map);
  return map != nullptr && map->IsBuilt() ? &map->StaticWorld() : nullptr;
}

void RegisterCommands(Simkit::CommandRegistry& registry) { AddCommandFactoriesUser(registry); }

}  // namespace ZibbleRaiders::Simulation
