// Event send, container resolution and dispatcher throughput.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "Kelvora/DependencyInjection/ServiceCollection.h"
#include "Kelvora/Engine/MainThreadDispatcher/MainThreadDispatcher.h"
#include "Kelvora/Events/EventManager.h"

namespace {

// ---- event bus ----

template <int Handlers>
struct Ping : Kelvora::Events::Event<Ping<Handlers>> {
  int value = 0;
  static std::shared_ptr<Ping> New() { return std::make_shared<Ping>(); }
  // The event comes from the base class's pool, which gets New as its way to make one. The value
  // is written after the pool hands the event over, so it holds for a newly made event and a
  // reused one alike.
  static std::shared_ptr<Ping> Create(int v) {
    auto e = Kelvora::Events::Event<Ping>::EventPool::Create(
        typename Kelvora::Events::Event<Ping>::Constructor(&New));
    e->value = v;
    return e;
  }
};

struct Sink {
  // Sum of the values the handlers saw. It is read after the timed loop so that the handlers'
  // additions have a visible result and can't be optimized away.
  long total = 0;
  template <int N>
  void On(Ping<N>& e) {
    total += e.value;
  }
};

// N selects both the event type Ping<N> and the number of handlers, so each registered variant has
// an event type of its own. With N = 0 nothing is registered, and the loop measures creating and
// sending an event that no handler receives.
template <int N>
void BM_EventSend(benchmark::State& state) {
  using E = Ping<N>;
  Kelvora::Events::EventManagerInstance bus;
  Sink sink;
  using Handler = typename Kelvora::Events::Abstractions::EventHandlers<E>::Handler;
  for (int i = 0; i < N; ++i) bus.RegisterHandler<E>(Handler::template Bind<&Sink::On<N>>(&sink));
  // Preloading takes the same New function that Create passes to the pool, and it runs before the
  // loop so that its cost stays out of the timing.
  E::Preload(typename Kelvora::Events::Event<E>::Constructor(&E::New));
  for (auto _ : state) bus.Send(E::Create(1));
  benchmark::DoNotOptimize(sink.total);
  // Unregistering builds equal handlers afresh instead of keeping the first ones, so the bus has
  // to match them by what they are bound to. It happens while the sink still lives: the sink is
  // declared after the bus and is therefore destroyed before it.
  for (int i = 0; i < N; ++i) bus.UnregisterHandler<E>(Handler::template Bind<&Sink::On<N>>(&sink));
}
BENCHMARK(BM_EventSend<0>)->Name("EventSend/handlers:0");
BENCHMARK(BM_EventSend<1>)->Name("EventSend/handlers:1");
BENCHMARK(BM_EventSend<10>)->Name("EventSend/handlers:10");

// ---- container ----

struct IClock {
  virtual ~IClock() = default;
  static void Reflect(Zr::ClassBuilder<IClock>& c) { c.Name("Bench.IClock").Interface(); }
};
struct Clock : IClock {
  static void Reflect(Zr::ClassBuilder<Clock>& c) { c.Name("Bench.Clock").Base<IClock>(); }
};
struct ILog {
  virtual ~ILog() = default;
  static void Reflect(Zr::ClassBuilder<ILog>& c) { c.Name("Bench.ILog").Interface(); }
};
struct Log : ILog {
  static void Reflect(Zr::ClassBuilder<Log>& c) { c.Name("Bench.Log").Base<ILog>(); }
};
struct IStore {
  virtual ~IStore() = default;
  static void Reflect(Zr::ClassBuilder<IStore>& c) { c.Name("Bench.IStore").Interface(); }
};
struct Store : IStore {
  static void Reflect(Zr::ClassBuilder<Store>& c) { c.Name("Bench.Store").Base<IStore>(); }
};
struct Worker {
  // The parameters are taken by value and moved into the members, so storing them adds no further
  // reference count updates to the measured resolve.
  Worker(std::shared_ptr<IClock> c, std::shared_ptr<ILog> l, std::shared_ptr<IStore> s)
      : clock(std::move(c)), log(std::move(l)), store(std::move(s)) {}
  std::shared_ptr<IClock> clock;
  std::shared_ptr<ILog> log;
  std::shared_ptr<IStore> store;
  // The type list given to Constructor must match the C++ constructor above in types and order;
  // change both together when a dependency is added.
  static void Reflect(Zr::ClassBuilder<Worker>& c) {
    c.Name("Bench.Worker")
        .Constructor<std::shared_ptr<IClock>, std::shared_ptr<ILog>, std::shared_ptr<IStore>>();
  }
};

// Each container benchmark calls this before its loop, and Google Benchmark may run a benchmark
// function several times while it settles on an iteration count. DefineModule therefore has to
// accept the same module name and types more than once in a process.
std::shared_ptr<Kelvora::DependencyInjection::IServiceProvider> MakeProvider() {
  Zr::Registry::Instance().DefineModule("Bench", {&Kelvora::DependencyInjection::Module()},
                                        [](Zr::ModuleBuilder& m) {
                                          m.Class<IClock>()
                                              .Class<Clock>()
                                              .Class<ILog>()
                                              .Class<Log>()
                                              .Class<IStore>()
                                              .Class<Store>()
                                              .Class<Worker>();
                                        });
  Kelvora::DependencyInjection::ServiceCollection services;
  // The three dependencies are singletons and Worker is transient, so resolving Worker builds one
  // new object around three shared ones.
  services.AddSingleton<IClock, Clock>();
  services.AddSingleton<ILog, Log>();
  services.AddSingleton<IStore, Store>();
  services.AddTransient<Worker>();
  return services.Build();
}

void BM_ResolveSingleton(benchmark::State& state) {
  auto provider = MakeProvider();
  // After the first resolve the same instance is handed out, so the average approaches the cost of
  // the lookup and of copying and releasing a shared pointer.
  for (auto _ : state) benchmark::DoNotOptimize(provider->Resolve<IClock>());
}
BENCHMARK(BM_ResolveSingleton);

void BM_ResolveTransientThreeParameters(benchmark::State& state) {
  auto provider = MakeProvider();
  // The returned pointer is a temporary that dies at the end of the statement, so the time covers
  // destroying the Worker as well as building it.
  for (auto _ : state) benchmark::DoNotOptimize(provider->Resolve<Worker>());
}
BENCHMARK(BM_ResolveTransientThreeParameters);

// ---- dispatcher ----

// Four producer threads each queue `range(0)` actions, then the main thread drains them all.
void BM_DispatchFourThreadsAndDrain(benchmark::State& state) {
  const int perThread = static_cast<int>(state.range(0));
  constexpr int producers = 4;
  Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher dispatcher;
  std::atomic<bool> stop{false};
  std::atomic<long> ran{0};
  // The extra place is for the benchmark thread: 4 producers + 1 = 5 arrivals are needed before
  // anyone passes.
  std::barrier sync(producers + 1);
  std::vector<std::thread> workers;
  for (int t = 0; t < producers; ++t)
    workers.emplace_back([&] {
      // Each round crosses the barrier twice, once to start and once when everything is queued.
      // The stop flag is checked only after the first crossing, so a stopping producer leaves
      // without arriving at the second, which the benchmark thread doesn't wait for either.
      for (;;) {
        sync.arrive_and_wait();
        if (stop.load()) return;
        for (int i = 0; i < perThread; ++i)
          dispatcher.Dispatch([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
        sync.arrive_and_wait();
      }
    });
  // The number and order of waits must mirror the producers' loop, or both sides block forever.
  // Once the second wait returns, all actions of the round are queued and the producers can only
  // go on to wait for the next start, so Drain meets no concurrent Dispatch.
  for (auto _ : state) {
    sync.arrive_and_wait();  // start
    sync.arrive_and_wait();  // all queued
    dispatcher.Drain();
  }
  // The flag is set while the producers are held at the start barrier; the crossing that follows
  // releases them to see it and return. The joins must come before the locals they captured by
  // reference go away.
  stop = true;
  sync.arrive_and_wait();
  for (auto& w : workers) w.join();
  // With the registered argument of 1024, one iteration counts 4 * 1024 = 4096 actions.
  state.SetItemsProcessed(state.iterations() * producers * perThread);
}
// Wall time is used because the producers' work is not part of the benchmark thread's own CPU
// time.
BENCHMARK(BM_DispatchFourThreadsAndDrain)->Arg(1024)->UseRealTime();

// Enqueue cost alone with four threads dispatching at once (drained after the run).
Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher g_shared;
void BM_DispatchOnlyFourThreads(benchmark::State& state) {
  for (auto _ : state) g_shared.Dispatch([] { benchmark::ClobberMemory(); });
  // Each thread reports its own iterations, and the library adds the four counts together.
  state.SetItemsProcessed(state.iterations());
}
// Nothing drains the queue while the threads run, so the fixed iteration count is what bounds it:
// 4 threads * 250,000 iterations leave 1,000,000 actions for Teardown.
BENCHMARK(BM_DispatchOnlyFourThreads)
    ->Threads(4)
    ->UseRealTime()
    ->Iterations(250000)
    ->Teardown([](const benchmark::State&) { g_shared.Drain(); });

void BM_DrainOnly(benchmark::State& state) {
  Kelvora::Engine::MainThreadDispatcher::MainThreadDispatcher dispatcher;
  // A plain long is enough here, unlike the atomic above, because one thread both queues and
  // drains.
  long ran = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Queuing happens with the timer paused. The batch of 4096 also spreads the overhead of
    // pausing and resuming over many actions.
    for (int i = 0; i < 4096; ++i) dispatcher.Dispatch([&ran] { ++ran; });
    state.ResumeTiming();
    dispatcher.Drain();
  }
  benchmark::DoNotOptimize(ran);
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DrainOnly);

}  // namespace

BENCHMARK_MAIN();
