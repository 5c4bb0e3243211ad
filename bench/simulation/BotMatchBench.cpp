// A match of 20 bots on the full map (Maps/Quarry/AttackAndDefend), played by the bots alone over
// its authored time: the physics over the map's static world and every game system, with the
// bots writing every player's input.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <simkit/Hash.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

using ZibbleRaiders::Simulation::Testing::BotMatch;
namespace Sim = ZibbleRaiders::Simulation;

namespace {

bool Over(Sim::Frame& frame) {
  Sim::GameModeComponent* mode = nullptr;
  return frame.TryGetSingleton(mode) && mode->GameModeState == Sim::GameModeState::Quit;
}

// One step, a minute into the match: the places filled, everyone spawned and fighting. Each
// iteration runs the same tick again from a copy of the frame (not timed).
void BM_BotMatchStep(benchmark::State& state) {
  BotMatch match(ZR_CONTENT_DIR, BotMatch::AttackAndDefend);
  auto saved = match.MakeFrame();
  for (int i = 0; i < 60 * 65; ++i) match.Step(*saved);
  auto frame = match.MakeFrame();
  for (auto _ : state) {
    state.PauseTiming();
    frame->CopyFrom(*saved);
    state.ResumeTiming();
    match.Step(*frame);
    benchmark::DoNotOptimize(frame->Number());
  }
  state.counters["bots"] = saved->Count<Sim::Bot>();
  state.counters["characters"] = saved->Count<Sim::Character>();
}
BENCHMARK(BM_BotMatchStep)->Unit(benchmark::kMicrosecond);

// The whole match over its authored time, each step timed: median and 99th percentile of a
// step, and the process's peak resident memory (run it alone for the match's own figure).
void BM_BotMatchAuthoredTime(benchmark::State& state) {
  std::vector<double> steps;
  std::int32_t frames = 0, winner = 0, taken = 0;
  std::uint64_t checksums = 0;
  for (auto _ : state) {
    // The match of the bot tests, whose attackers take A and so play the minute it adds.
    BotMatch match(ZR_CONTENT_DIR, BotMatch::AttackAndDefend);
    match.Runtime.Seed = 6;
    auto frame = match.MakeFrame();
    steps.clear();
    steps.reserve(60 * 500);
    checksums = 0;
    while (!Over(*frame) && frame->Number() < 60 * 600) {
      const auto start = std::chrono::steady_clock::now();
      match.Schedule.Update(*frame);
      steps.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      for (const auto& r : frame->Events().Records()) {
        if (r.Id == Simkit::EventGameResult::Id)
          winner = frame->Events().Get<Simkit::EventGameResult>(r).Result;
        if (r.Id == Sim::EventCapturePointStateChanged::Id &&
            frame->Events().Get<Sim::EventCapturePointStateChanged>(r).NextState ==
                Sim::CapturePointState::FinishCapture)
          ++taken;
      }
      const std::uint64_t checksum = frame->CalculateChecksum();
      checksums = Simkit::Hash64(&checksum, sizeof checksum, checksums);
      frame->Events().Clear();
      frame->ClearPlayerCommands();
      frame->SetNumber(frame->Number() + 1);
    }
    frames = frame->Number();
  }
  std::sort(steps.begin(), steps.end());
  state.counters["frames"] = frames;
  state.counters["winner"] = winner;
  state.counters["points_taken"] = taken;
  // Every frame's checksum folded into one (its low 32 bits, which a counter holds exactly): a
  // faster build must play the very same match.
  state.counters["checksums"] = static_cast<double>(checksums & 0xFFFFFFFFu);
  state.counters["step_median_us"] = steps[steps.size() / 2];
  state.counters["step_p99_us"] = steps[steps.size() * 99 / 100];
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BotMatchAuthoredTime)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
