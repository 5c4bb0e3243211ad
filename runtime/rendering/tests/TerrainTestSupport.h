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
  Engine::ManualClock Clock;
  std::unique_ptr<Engine::World> W;
  std::vector<std::string> Errors;
  Zr::Delegate<void(const Engine::LogMessage&)> OnLog = [this](const Engine::LogMessage& m) {
    if (m.Type == Engine::LogType::Error || m.Type == Engine::LogType::Exception) Errors.push_back(m.Message);
  };

  TestWorld() {
    Engine::EngineModule();
    ZibbleRaiders::Rendering::Module();
    W = std::make_unique<Engine::World>(&Clock);
    W->Log().MessageReceived += OnLog;
  }
  ~TestWorld() { W->Log().MessageReceived -= OnLog; }
  void Tick() {
    Clock.Advance(1.0 / 60.0);
    W->Tick();
  }
};

}  // namespace RenderingTests
