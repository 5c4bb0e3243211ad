// One step of the match schedule with 20 characters running and jumping on the full map: the
// kit's physics, the custom views and every game system, on the authored content. The match is
// the fire fight's (players join and spawn through the game's systems, then stand in two lines);
// here nobody shoots, everyone runs.
#include <benchmark/benchmark.h>

#include <memory>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>

namespace {

namespace Sim = ZibbleRaiders::Simulation;
using Simkit::FP;

struct Match {
  Sim::Testing::FireFight Fight{ZR_CONTENT_DIR};
  std::unique_ptr<Sim::Frame> F = Fight.MakeFrame();

  // Settle on the ground and spread out before measuring.
  Match() {
    for (std::int32_t i = 0; i < 240; ++i) Step();
  }

  // Every player runs, turning slowly, and jumps now and then (not all at once).
  void Step() {
    const std::int32_t n = F->Number();
    for (std::int32_t slot = 0; slot < Sim::Testing::FireFight::PlayerCount; ++slot) {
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
    Fight.Schedule.Update(*F);
    F->Events().Clear();
    F->ClearPlayerCommands();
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
