// Fixed-point operations against libfixmath (Q16.16), snapshot copy against memcpy, checksum
// throughput and a three-component filter. Ratios of medians are printed after the runs.
#include <benchmark/benchmark.h>

#include <libfixmath/fix16.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MedianRatios.h"
#include "simkit/Simkit.h"

using namespace Simkit;

namespace {

// Each iteration takes the next kN inputs of a pool of kPool, so an input comes back only after
// kPool operations: a peer that caches results (libfixmath caches sin and atan2 in 4096 slots)
// cannot answer from its cache, and the pool still fits the L2 cache.
constexpr int kN = 1024;
// A multiple of kN, so a window of kN inputs starting at a multiple of kN ends inside the pool:
// after base 64512 the next is (64512 + 1024) % 65536 = 0, and the loops need no wrap check per
// element.
constexpr int kPool = 64 * 1024;

// The same raw numbers held twice, as FP and as fix16_t, so index i gives both libraries the same
// operands. The fixed seed repeats the inputs from run to run.
struct Inputs {
  std::vector<FP> a, b, pos, angle;
  std::vector<fix16_t> fa, fb, fpos, fangle;
  Inputs() {
    RNGSession r(42);
    for (int i = 0; i < kPool; ++i) {
      // Values within Q16.16 range so both libraries compute the same thing.
      const int32_t x = static_cast<int32_t>(r.NextInclusive(-200 * 65536, 200 * 65536));
      int32_t y = static_cast<int32_t>(r.NextInclusive(-200 * 65536, 200 * 65536));
      // b is the divisor in the Divide pair, so a zero becomes raw 1, the smallest positive step
      // (1/65536).
      if (y == 0) y = 1;
      // Starts at raw 1 because these values feed the square roots; the top, 30000, stays below
      // the Q16.16 limit of 32768.
      const int32_t p = static_cast<int32_t>(r.NextInclusive(1, 30000 * 65536));
      // Radians: -6 to 6 covers almost a full turn (about 6.28) in each direction.
      const int32_t g = static_cast<int32_t>(r.NextInclusive(-6 * 65536, 6 * 65536));
      a.push_back(FP::FromRaw(x));
      b.push_back(FP::FromRaw(y));
      pos.push_back(FP::FromRaw(p));
      angle.push_back(FP::FromRaw(g));
      fa.push_back(x);
      fb.push_back(y);
      fpos.push_back(p);
      fangle.push_back(g);
    }
  }
};
// Built on the first call. The benchmarks call this before their timed loop, so filling the pool
// is not measured.
const Inputs& In() {
  static const Inputs in;
  return in;
}

// Defines and registers two benchmarks with the same loop, one for each library. OURS and THEIRS
// are expressions pasted into that loop, so they may use its `in` and `i`. The results are summed
// and the sum goes to DoNotOptimize, otherwise the compiler could drop the work. OURS must yield a
// value with a RawValue, THEIRS a plain integer.
#define PAIR(NAME, OURS, THEIRS)                                     \
  void BM_FP_##NAME(benchmark::State& state) {                       \
    const Inputs& in = In();                                         \
    int base = 0;                                                    \
    for (auto _ : state) {                                           \
      int64_t acc = 0;                                               \
      for (int i = base; i < base + kN; ++i) acc += (OURS).RawValue; \
      benchmark::DoNotOptimize(acc);                                 \
      base = (base + kN) % kPool;                                    \
    }                                                                \
    state.SetItemsProcessed(state.iterations() * kN);                \
  }                                                                  \
  BENCHMARK(BM_FP_##NAME);                                           \
  void BM_Fix16_##NAME(benchmark::State& state) {                    \
    const Inputs& in = In();                                         \
    int base = 0;                                                    \
    for (auto _ : state) {                                           \
      int64_t acc = 0;                                               \
      for (int i = base; i < base + kN; ++i) acc += (THEIRS);        \
      benchmark::DoNotOptimize(acc);                                 \
      base = (base + kN) % kPool;                                    \
    }                                                                \
    state.SetItemsProcessed(state.iterations() * kN);                \
  }                                                                  \
  BENCHMARK(BM_Fix16_##NAME);

// The first argument becomes part of both benchmark names, and main builds the same names to print
// the ratios; a pair added or renamed here needs the same change in main's list.
PAIR(Multiply, in.a[i] * in.b[i], fix16_mul(in.fa[i], in.fb[i]))
PAIR(Divide, in.a[i] / in.b[i], fix16_div(in.fa[i], in.fb[i]))
PAIR(Sqrt, FPMath::Sqrt(in.pos[i]), fix16_sqrt(in.fpos[i]))
PAIR(Sin, FPMath::Sin(in.angle[i]), fix16_sin(in.fangle[i]))
PAIR(Atan2, FPMath::Atan2(in.a[i], in.b[i]), fix16_atan2(in.fa[i], in.fb[i]))

struct Pos {
  FPVector3 Value;
};
struct Vel {
  FPVector3 Value;
};
struct Hp {
  int32_t Value;
  int32_t Max;
};
struct Extra {
  int64_t A, B;
};

// The frame shared by the snapshot, checksum and filter benchmarks. The component types are
// registered before the frame is created and filled.
struct World {
  std::unique_ptr<Frame> frame;
  World() {
    ComponentRegistry::Register<Pos>("Pos");
    ComponentRegistry::Register<Vel>("Vel");
    ComponentRegistry::Register<Hp>("Hp");
    ComponentRegistry::Register<Extra>("Extra");
    FrameConfig c;
    c.HeapReserve = uint64_t{64} << 20;
    frame = std::make_unique<Frame>(c);
    for (int i = 0; i < 1000; ++i) {
      const EntityRef e = frame->Create();
      frame->Add(e, Pos{FPVector3{FP::FromInt(i), FP::Zero, FP::Zero}});
      frame->Add(e, Vel{FPVector3{FP::One, FP::Zero, FP::Half}});
      frame->Add(e, Hp{100, 100});
      // Only even i get this component, so 500 of the 1000 entities carry it while all 1000 match
      // the filters on Pos, Vel and Hp.
      if (i % 2 == 0) frame->Add(e, Extra{i, -i});
    }
  }
};
// One world for the whole process. BM_Filter1000x3 changes its positions and hit points in place,
// so later benchmarks see those values, but the entities and their components stay the same.
World& TheWorld() {
  static World w;
  return w;
}

void BM_SnapshotCopy(benchmark::State& state) {
  World& w = TheWorld();
  // Created once from the same configuration, outside the loop, so the timing covers CopyFrom
  // alone.
  Frame copy(w.frame->Config());
  for (auto _ : state) {
    copy.CopyFrom(*w.frame);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w.frame->StateSize()));
  state.counters["bytes"] = static_cast<double>(w.frame->StateSize());
}
BENCHMARK(BM_SnapshotCopy);

void BM_MemcpySameBytes(benchmark::State& state) {
  World& w = TheWorld();
  // The snapshot's own size, so the ratio to BM_SnapshotCopy compares equal amounts of data.
  const size_t n = w.frame->StateSize();
  // Both vectors are written when constructed, which keeps the first touch of their memory out of
  // the timing.
  std::vector<std::byte> src(n, std::byte{1}), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_MemcpySameBytes);

void BM_Checksum(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) benchmark::DoNotOptimize(w.frame->CalculateChecksum());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(w.frame->StateSize()));
}
BENCHMARK(BM_Checksum);

void BM_Filter1000x3(benchmark::State& state) {
  World& w = TheWorld();
  Frame& f = *w.frame;
  // A sixtieth of a second in fixed point: 65536 / 60 gives raw 1092, so each pass moves an entity
  // by raw 1092 in x and 546 in z.
  const FP dt = FP::One / 60;
  for (auto _ : state) {
    auto filter = f.Filter<Pos, Vel, Hp>();
    EntityRef e;
    Pos* p;
    Vel* v;
    Hp* h;
    while (filter.Next(e, p, v, h)) {
      p->Value += v->Value * dt;
      // Flipping the lowest bit writes the component on every pass yet keeps it bounded: 100, 101,
      // 100 and so on.
      h->Value ^= 1;
    }
    benchmark::ClobberMemory();
  }
  // The 1000 is the number of entities World creates; change both together.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Filter1000x3);

// Iteration alone.
void BM_Filter1000x3Visit(benchmark::State& state) {
  Frame& f = *TheWorld().frame;
  for (auto _ : state) {
    int64_t n = 0;
    // Reading one field into a sum gives the loop a result to keep, with no writes to the
    // components.
    for (auto [e, p, v, h] : f.Filter<Pos, Vel, Hp>()) n += h->Value;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Filter1000x3Visit);

}  // namespace

// A main of its own, since the ratios need a custom reporter: it is passed to the run first and
// asked for the ratios only afterwards.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ZrBench::MedianRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios of medians (lower is faster; goal <= 1.00 for FP ops, <= 1.20 for the snapshot):\n");
  for (const char* op : {"Multiply", "Divide", "Sqrt", "Sin", "Atan2"})
    reporter.PrintRatio(std::string("FP / Fix16 ") + op, std::string("BM_FP_") + op,
                        std::string("BM_Fix16_") + op);
  reporter.PrintRatio("SnapshotCopy / memcpy", "BM_SnapshotCopy", "BM_MemcpySameBytes");
  benchmark::Shutdown();
  return 0;
}
