#pragma once
#include <functional>

#include "Zr/Reflection.h"

namespace Kelvora::Engine::MainThreadDispatcher::Abstractions {

using Action = std::function<void()>;

// Runs actions from any thread on the main thread.
class IMainThreadDispatcher {
 public:
  virtual ~IMainThreadDispatcher() = default;
  // Queues `action` and returns at once; safe from any thread. An empty action is dropped.
  virtual void Dispatch(Action action) = 0;

  static void Reflect(Zr::ClassBuilder<IMainThreadDispatcher>& c) {
    c.Name("Kelvora.Engine.MainThreadDispatcher.Abstractions.IMainThreadDispatcher").Interface();
  }
};

}  // namespace Kelvora::Engine::MainThreadDispatcher::Abstractions
