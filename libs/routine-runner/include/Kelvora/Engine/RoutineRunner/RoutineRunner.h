#pragma once
// The routine runner: a behaviour on a scene object of its own ("RoutineRunner") that survives
// scene loads; routines started through it belong to that object and run until they end or are
// stopped.
#include "Engine/GameObject.h"
#include "Kelvora/Engine/RoutineRunner/Abstractions/IRoutineRunner.h"

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>

namespace Zr::Engine {
class World;
}

namespace Kelvora::Engine::RoutineRunner {

using Abstractions::IRoutineRunner;

class RoutineRunner final : public Zr::Engine::Behaviour, public IRoutineRunner {
 public:
  RoutineRunner() = default;

  // Throws InvalidOperationException once its scene object has been destroyed (or is switched
  // off), since nothing would ever advance the routine.
  Zr::Engine::RoutineHandle StartRoutine(Zr::Engine::Routine routine) override;
  void StopRoutine(Zr::Engine::RoutineHandle handle) override;

  static void Reflect(Zr::ClassBuilder<RoutineRunner>& c) {
    c.Name("Kelvora.Engine.RoutineRunner.RoutineRunner").Base<Zr::Engine::Behaviour>().Base<IRoutineRunner>();
  }

 protected:
  void Awake() override;
};

class Extension {
 public:
  // IRoutineRunner -> RoutineRunner, Singleton: the first resolution creates a scene object named
  // "RoutineRunner" in `world` and adds the behaviour to it. `world` must outlive the provider's
  // use of the runner.
  static void AddRoutineRunner(DependencyInjection::Abstractions::IServiceCollection& serviceCollection,
                               Zr::Engine::World& world);
};

// The module "Kelvora.Engine.RoutineRunner".
const Zr::Module& Module();

}  // namespace Kelvora::Engine::RoutineRunner
