/*
 * Ties the runner to the container and to the world. The first resolution creates the scene
 * object, and Awake marks that object to outlast scene loads. Later calls pass to the engine
 * behaviour only while the runner is alive and attached: starting throws otherwise, stopping does
 * nothing.
 */
#include "Kelvora/Engine/RoutineRunner/RoutineRunner.h"

#include "Engine/Module.h"
#include "Engine/World.h"

#include <Kelvora/DependencyInjection/ServiceCollection.h>

namespace Kelvora::Engine::RoutineRunner {

void RoutineRunner::Awake() { GetWorld().DontDestroyOnLoad(GetGameObject()); }

Zr::Engine::RoutineHandle RoutineRunner::StartRoutine(Zr::Engine::Routine routine) {
  // A destroyed behaviour may have outlived its object (the container still holds it), so
  // nothing of the object is touched then.
  if (!IsAlive() || !IsAttached())
    throw Zr::InvalidOperationException(
        "Routine couldn't be started because the RoutineRunner has been destroyed");
  // The qualified name picks the engine's method; an unqualified call would recurse into this
  // override.
  return Zr::Engine::Behaviour::StartRoutine(std::move(routine));
}

void RoutineRunner::StopRoutine(Zr::Engine::RoutineHandle handle) {
  // Destroying the object stopped its routines already.
  if (!IsAlive() || !IsAttached()) return;
  Zr::Engine::Behaviour::StopRoutine(handle);
}

void Extension::AddRoutineRunner(DependencyInjection::Abstractions::IServiceCollection& serviceCollection,
                                 Zr::Engine::World& world) {
  // The factory runs later than this call, so it captures a copy of the pointer and no local
  // reference.
  Zr::Engine::World* target = &world;
  serviceCollection.AddSingleton<IRoutineRunner, RoutineRunner>(
      [target](DependencyInjection::Abstractions::IServiceProvider&) {
        Zr::Engine::GameObject& object = target->CreateGameObject("RoutineRunner");
        RoutineRunner& runner = object.AddComponent<RoutineRunner>();
        // Shares the ownership the behaviour already has instead of opening a second count on the
        // same object.
        return std::static_pointer_cast<RoutineRunner>(runner.shared_from_this());
      });
}

const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "Kelvora.Engine.RoutineRunner", {&Zr::BaseModule(), &Zr::Engine::EngineModule()},
      [](Zr::ModuleBuilder& m) { m.Class<IRoutineRunner>().Class<RoutineRunner>(); });
}

}  // namespace Kelvora::Engine::RoutineRunner
