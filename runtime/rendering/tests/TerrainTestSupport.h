/*
 * Gives tests a world driven by a manual clock in steps of a sixtieth of a second, and gathers its
 * error and exception messages for them to inspect.
 */
#pragma once
// A world with the engine's and the view's classes registered, and in-memory content.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Log.h"
#include "Engine/Module.h"
#include "Engine/Time.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Rendering/Module.h"

namespace RenderingTests {

struct TestWorld {
  // Declared before W, so it is destroyed after the world that was given its address.
  Zr::Engine::ManualClock Clock;
  std::unique_ptr<Zr::Engine::World> W;
  std::vector<std::string> Errors;
  Zr::Delegate<void(const Zr::Engine::LogMessage&)> OnLog = [this](const Zr::Engine::LogMessage& m) {
    if (m.Type == Zr::Engine::LogType::Error || m.Type == Zr::Engine::LogType::Exception)
      Errors.push_back(m.Message);
  };

  TestWorld() {
    Zr::Engine::EngineModule();
    ZibbleRaiders::Rendering::Module();
    W = std::make_unique<Zr::Engine::World>(&Clock);
    W->Log().MessageReceived += OnLog;
  }
  // The destructor body runs before members are destroyed, so W and OnLog both still exist here.
  ~TestWorld() { W->Log().MessageReceived -= OnLog; }
  void Tick() {
    Clock.Advance(1.0 / 60.0);
    W->Tick();
  }
};

}  // namespace RenderingTests
