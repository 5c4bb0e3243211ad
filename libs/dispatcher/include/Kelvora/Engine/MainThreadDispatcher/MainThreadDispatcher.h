#pragma once
// The main-thread dispatcher: a lock-free multi-producer queue of actions, drained on the main
// thread once per frame. As a behaviour on its scene object ("MainThreadDispatcher", surviving
// scene loads) it drains from Update; a plain instance is drained by calling Drain.
#include <cstddef>
#include <memory>

#include "Engine/GameObject.h"
#include "Kelvora/Engine/MainThreadDispatcher/Abstractions/IMainThreadDispatcher.h"

#include <Kelvora/DependencyInjection/Abstractions/IServiceProvider.h>

namespace Zr::Engine {
class World;
}

namespace Kelvora::Engine::MainThreadDispatcher {

using Abstractions::Action;
using Abstractions::IMainThreadDispatcher;

class MainThreadDispatcher final : public Zr::Engine::Behaviour, public IMainThreadDispatcher {
 public:
  MainThreadDispatcher();
  ~MainThreadDispatcher() override;
  MainThreadDispatcher(const MainThreadDispatcher&) = delete;
  MainThreadDispatcher& operator=(const MainThreadDispatcher&) = delete;

  // Once the dispatcher's scene object is gone nothing drains it again: the action is dropped.
  void Dispatch(Action action) override;

  // Main thread, once per frame: runs queued actions oldest first until none is left,
  // including actions queued meanwhile (by workers or by the actions themselves). An action's
  // error ends the drain and propagates; the actions behind it stay queued for the next drain.
  // Returns the number of actions run.
  std::size_t Drain();

  static void Reflect(Zr::ClassBuilder<MainThreadDispatcher>& c) {
    c.Name("Kelvora.Engine.MainThreadDispatcher.MainThreadDispatcher")
        .Base<Zr::Engine::Behaviour>()
        .Base<IMainThreadDispatcher>();
  }

 protected:
  void Awake() override;
  // An action's error leaves Update, so the engine reports it and the frame goes on.
  void Update() override { Drain(); }
  // Drops what is still queued: queued actions may hold this dispatcher, and with nothing to
  // drain them they would keep each other alive.
  void OnDestroy() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_mainThreadQueue;
};

class Extension {
 public:
  // IMainThreadDispatcher -> MainThreadDispatcher, Singleton: the first resolution creates a scene
  // object named "MainThreadDispatcher" in `world` and adds the behaviour to it. `world` must
  // outlive the provider's use of the dispatcher.
  static void AddMainThreadDispatcher(DependencyInjection::Abstractions::IServiceCollection& collection,
                                      Zr::Engine::World& world);
};

// The module "Kelvora.Engine.MainThreadDispatcher".
const Zr::Module& Module();

}  // namespace Kelvora::Engine::MainThreadDispatcher
