#pragma once
// A match frame with the authored content, the runtime configuration and a schedule, for tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <physics/Physics3D.h>
#include <simkit/Simkit.h>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation::Testing {

// The schedule of a world whose test names none. Each suite's executable defines it: the kit's
// physics step below the systems layer, the full game schedule in it.
void BuildDefaultSchedule(Simkit::SystemSchedule& schedule);

// The match the fixtures run: the shipped settings, 20 players, the downed lying for 10 s, no map
// unless a test names one.
inline RuntimeConfig FixtureRuntime() {
  RuntimeConfig runtime;
  runtime.Seed = 42;
  runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
  runtime.MaxPlayerCount = 20;
  runtime.DownedTimer = FP::FromInt(10);
  return runtime;
}

// The shipped content, checked as a match on it would be.
inline void LoadContent(Simkit::AssetDB& db) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(ZR_SIM_CONTENT_DIR))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream text;
    text << in.rdbuf();
    LoadSimulationContent(text.str(), db);
  }
  ValidateMatchContent(db, FixtureRuntime());
}

// A 200 x 200 floor whose top is at y = 0, on the terrain's layer.
inline const Simkit::Physics::StaticWorld3D& Floor() {
  static const Simkit::Physics::StaticWorld3D* floor = [] {
    auto* world = new Simkit::Physics::StaticWorld3D();
    world->Reset(1, 0);
    Simkit::Physics::StaticCollider3D& box = world->Collider(0);
    box.ShapeType = Simkit::Physics::Shape3DType::Box;
    box.Position = {FP::Zero, -FP::Half, FP::Zero};
    box.Extents = {FP::FromInt(100), FP::Half, FP::FromInt(100)};
    box.Layer = 8;
    box.ColliderIndex = 0;
    world->Build();
    return world;
  }();
  return *floor;
}

struct SimWorld {
  Simkit::AssetDB Assets;
  RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
  std::unique_ptr<Frame> F;

  // With no schedule builder the schedule is the suite's default.
  template <typename Build>
  SimWorld(bool loadContent, Build&& build) {
    RegisterGameTypes();
    if (loadContent) LoadContent(Assets);
    Runtime = FixtureRuntime();
    build(Schedule);
    F = MakeFrame();
    Schedule.Init(*F);
  }
  explicit SimWorld(bool loadContent = true)
      : SimWorld(loadContent, [](Simkit::SystemSchedule& s) { BuildDefaultSchedule(s); }) {}

  std::unique_ptr<Frame> MakeFrame() {
    Simkit::FrameContext context;
    context.Schedule = &Schedule;
    context.Assets = &Assets;
    context.RuntimeConfig = &Runtime;
    auto frame = std::make_unique<Frame>(MakeFrameConfig(), context);
    frame->SetNumber(1);
    frame->SetVerified(true);
    frame->SetDeltaTime(FP::One / 60);
    frame->RNG().Reset(Runtime.Seed);
    return frame;
  }

  void Tick() {
    Schedule.Update(*F);
    F->ClearPlayerCommands();
    F->SetNumber(F->Number() + 1);
  }
};

}  // namespace ZibbleRaiders::Simulation::Testing
