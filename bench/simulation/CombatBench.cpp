// One tick of a scripted 20-player fire fight on the full map (Maps/Quarry/TeamDeathmatch): the
// kit's physics step with the map's static world, then the game's systems, with every class's
// weapons and utilities in use. Each iteration runs the same tick again from a copy of the frame,
// so the fight stays as it was; the copy is not timed.
#include <benchmark/benchmark.h>

#include <memory>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>

using ZibbleRaiders::Simulation::Testing::FireFight;

namespace {

void FireFightStep(benchmark::State& state, int warmUpTicks) {
  FireFight fight(ZR_CONTENT_DIR);
  auto saved = fight.MakeFrame();
  for (int i = 0; i < warmUpTicks; ++i) fight.Step(*saved);
  auto frame = fight.MakeFrame();
  for (auto _ : state) {
    state.PauseTiming();
    frame->CopyFrom(*saved);
    state.ResumeTiming();
    fight.Step(*frame);
    benchmark::DoNotOptimize(frame->Number());
  }
  state.counters["entities"] = saved->EntityCount();
  state.counters["projectiles"] = saved->Count<ZibbleRaiders::Simulation::Projectile>();
}

// Early on: every soldier alive, bursts and throws under way.
void BM_FireFightStep(benchmark::State& state) { FireFightStep(state, 60); }
BENCHMARK(BM_FireFightStep)->Unit(benchmark::kMicrosecond);

// Later on, once the first soldiers are down.
void BM_FireFightStepLate(benchmark::State& state) { FireFightStep(state, 240); }
BENCHMARK(BM_FireFightStepLate)->Unit(benchmark::kMicrosecond);

}  // namespace
