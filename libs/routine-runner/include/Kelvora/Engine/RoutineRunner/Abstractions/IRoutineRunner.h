#pragma once
#include "Engine/Routine.h"

#include <Zr/Reflection.h>

namespace Kelvora::Engine::RoutineRunner::Abstractions {

// Runs frame-stepped routines for objects that are not scene behaviours (plain services, states).
class IRoutineRunner {
 public:
  virtual ~IRoutineRunner() = default;
  // Runs the routine at once to its first wait; the engine then advances it every frame.
  virtual Zr::Engine::RoutineHandle StartRoutine(Zr::Engine::Routine routine) = 0;
  // Stops that routine; a finished or unknown one is ignored.
  virtual void StopRoutine(Zr::Engine::RoutineHandle handle) = 0;

  static void Reflect(Zr::ClassBuilder<IRoutineRunner>& c) {
    c.Name("Kelvora.Engine.RoutineRunner.Abstractions.IRoutineRunner").Interface();
  }
};

}  // namespace Kelvora::Engine::RoutineRunner::Abstractions
