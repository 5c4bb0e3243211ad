// Handing out and returning pooled objects once the pools have grown (no allocation is
// expected), and walking the live components of one type.
#include <benchmark/benchmark.h>

#include <vector>

#include <Engine/Module.h>
#include <Engine/World.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>

using namespace ZibbleRaiders::GOCS;

namespace {

class Tracked : public Zr::Engine::Behaviour {
 public:
  int Value = 0;
  static void Reflect(Zr::ClassBuilder<Tracked>& c) {
    c.Name("GocsBench.Tracked").Base<Zr::Engine::Behaviour>();
  }
};

// Both callbacks feed one counter, so it grows when a component is handed out and again when it is
// returned.
class Counter : public IComponentCreated<Tracked>, public IComponentDestroyed<Tracked> {
 public:
  long Events = 0;
  void OnComponentCreated(Tracked*) override { ++Events; }
  void OnComponentDestroyed(Tracked*) override { ++Events; }
};

struct Setup {
  Zr::Engine::World World;
  GOCSystem* Gocs = nullptr;
  Counter Receiver;
  std::shared_ptr<Zr::Engine::Template> Template;
  Setup() {
    // A Setup is made for every benchmark call, but the static initializer runs once per process,
    // so the module and the component type are declared a single time. It comes first because the
    // template text below names Tracked by its registered name.
    static const bool once = [] {
      Zr::Registry::Instance().DefineModule("GocsBench", {&Module()},
                                            [](Zr::ModuleBuilder& m) { m.Class<Tracked>(); });
      ComponentTypeIndex::Declare<Tracked>({"Tracked"});
      return true;
    }();
    (void)once;
    Gocs = &World.CreateGameObject("Setup").AddComponent<GOCSystem>();
    Gocs->ComponentEvents.Subscribe(Receiver);
    Template = Zr::Engine::Template::FromText(
        R"({"name": "View", "components": [{"type": "GocsBench.Tracked"}],
            "children": [{"name": "Part", "components": [{"type": "GocsBench.Tracked"}]}]})",
        "View");
  }
};

// 64 objects out, 64 back, per iteration.
void BM_CreateAndReturn64(benchmark::State& state) {
  Setup s;
  std::vector<Zr::Engine::GameObject*> live(64);
  // Warm-up: all 64 objects are taken before the first is returned, so the pool has to grow to 64.
  // Returning each one at once would let a single object serve every request.
  for (auto& o : live) o = &s.Gocs->Create(s.Template.get());
  for (auto* o : live) s.Gocs->Destroy(*o);
  for (auto _ : state) {
    // The timed calls also place the object. glm's quaternion constructor takes w first, so (1, 0,
    // 0, 0) is no rotation.
    for (auto& o : live) o = &s.Gocs->Create(s.Template.get(), glm::vec3(1.0f), glm::quat(1, 0, 0, 0));
    for (auto* o : live) s.Gocs->Destroy(*o);
  }
  benchmark::DoNotOptimize(s.Receiver.Events);
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_CreateAndReturn64);

// 512 live objects of two components each.
void BM_IterateLiveComponents(benchmark::State& state) {
  Setup s;
  for (int i = 0; i < 512; ++i) s.Gocs->Create(s.Template.get());
  for (auto _ : state) {
    long sum = 0;
    // Value stays 0, so each component adds 1 and a pass sums to 1024, the count reported below:
    // 512 objects with one component on the root and one on its child.
    for (Tracked* t : s.Gocs->IterateComponents<Tracked>()) sum += t->Value + 1;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_IterateLiveComponents);

}  // namespace

BENCHMARK_MAIN();
