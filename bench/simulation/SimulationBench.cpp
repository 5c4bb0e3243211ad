// One step of the match schedule with 20 characters running and jumping on the full map: the
// kit's physics, the custom views and every game system, on the authored content. The characters
// spawn through the spawn signal at the map's spawn points, as the players' requests make them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Configs/ConfigLoading.h>
#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/Map/MapContent.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/GameSetup.h>

namespace {

namespace Sim = ZibbleRaiders::Simulation;
using Simkit::FP;

const std::filesystem::path kContent = ZR_CONTENT_DIR;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Match {
  Simkit::AssetDB Assets;
  Sim::RuntimeConfig Runtime;
  Simkit::SystemSchedule Schedule;
  std::unique_ptr<Sim::Frame> F;

  Match() {
    Sim::RegisterGameTypes();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(kContent / "simulation"))
      if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) Sim::LoadSimulationContent(ReadFile(file), Assets);
    Sim::ValidateSimulationContent(Assets);
    for (const char* map : {"temperate.json", "quarry.json"}) Sim::LoadMapContent(ReadFile(kContent / "maps" / map), Assets);
    Runtime.Seed = 7;
    Runtime.Map = Sim::AssetRef<Sim::ZRMap>{2201};
    Runtime.SimulationConfig = Sim::AssetRef<Sim::SimulationConfig>{1000};
    Runtime.MaxPlayerCount = 20;
    Sim::BuildMatchSchedule(Schedule, Assets, Runtime);
    Simkit::FrameContext context{&Schedule, &Assets, &Runtime, nullptr};
    F = std::make_unique<Sim::Frame>(Sim::MakeFrameConfig(), context);
    F->SetDeltaTime(FP::One / 60);
    F->SetVerified(true);
    F->RNG().Reset(Runtime.Seed);
    Schedule.Init(*F);
    F->SetNumber(1);
    for (std::int32_t slot = 0; slot < 20; ++slot)
      F->Signal(&Simkit::ISignalOnPlayerConnected::OnPlayerConnected, Simkit::PlayerRef::FromSlot(slot));
    for (auto [player, p] : F->Filter<Sim::Player>())
      F->Signal(&Sim::ISignalSpawnCharacter::SpawnCharacter, player, Sim::AssetRef<Sim::ClassConfig>{1200},
                Sim::AssetRef<Sim::EntityPrototype>{1310}, Sim::AssetRef<Sim::EntityPrototype>{1330}, Sim::ItemIdText{},
                Sim::ItemIdText{}, Sim::ItemIdText{});
    // Settle on the ground and spread out before measuring.
    for (std::int32_t i = 0; i < 240; ++i) Step();
  }

  // Every player runs, turning slowly, and jumps now and then (not all at once).
  void Step() {
    const std::int32_t n = F->Number();
    for (std::int32_t slot = 0; slot < 20; ++slot) {
      Sim::Input& input = Sim::GetPlayerInput(*F, slot);
      input.MoveX = 0;
      input.MoveY = 127;
      input.SetRotationX(FP::FromInt((n + slot * 37) % 360));
      input.Jump.Update(n, (n + slot * 17) % 300 < 2);
      input.Kick.Update(n, false);
      input.Shoot.Update(n, false);
      input.Utility.Update(n, false);
      input.Cancel.Update(n, false);
    }
    Schedule.Update(*F);
    F->Events().Clear();
    F->SetNumber(n + 1);
  }
};

void BM_StepTwentyCharactersOnTheFullMap(benchmark::State& state) {
  static Match* match = new Match();
  for (auto _ : state) match->Step();
  // What the step moved: every character, most of them on the ground at running speed.
  double grounded = 0, speed = 0;
  for (auto [e, c, body] : match->F->Filter<Sim::Character, Simkit::Physics::PhysicsBody3D>()) {
    grounded += c->OnGround() ? 1 : 0;
    speed += static_cast<double>(body->Velocity.Magnitude().RawValue) / 65536.0;
  }
  state.counters["characters"] = static_cast<double>(match->F->Count<Sim::Character>());
  state.counters["grounded"] = grounded;
  state.counters["speed"] = speed / 20;
}
BENCHMARK(BM_StepTwentyCharactersOnTheFullMap)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
