#pragma once
// A match frame with the authored content, the runtime configuration and a schedule, for tests.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <simkit/Simkit.h>

#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/FrameLayout.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

namespace ZibbleRaiders::Simulation::Testing {

// The schedule of a world whose test names none. Each suite's executable defines it: the kit's
// physics step below the systems layer, the full game schedule in it.
void BuildDefaultSchedule(Simkit::SystemSchedule& schedule);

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
  ValidateSimulationContent(db);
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
    Runtime.Seed = 42;
    Runtime.SimulationConfig = AssetRef<SimulationConfig>{1000};
    Runtime.MaxPlayerCount = 20;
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
