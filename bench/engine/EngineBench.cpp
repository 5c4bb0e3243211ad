// Cloning a 50-object template, and one frame of 1,000 updating behaviours.
#include "Engine/Assets.h"
#include "Engine/Module.h"
#include "Engine/World.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

class Spinner : public Zr::Engine::Behaviour {
 public:
  float Speed = 1.0f;
  float Angle = 0.0f;
  Zr::Engine::Ref<Zr::Engine::GameObject> Target;
  // Speed and Target are registered under the names that the template text uses in its "fields"
  // object, so a rename has to be made in both places. Angle is not registered, since it is only
  // running state.
  static void Reflect(Zr::ClassBuilder<Spinner>& c) {
    c.Name("EngineBench.Spinner")
        .Base<Zr::Engine::Behaviour>()
        .Field<&Spinner::Speed>("Speed")
        .Field<&Spinner::Target>("Target");
  }

 protected:
  // Scaling by the frame's time makes the turn independent of the frame rate: at Speed 1 and a
  // 1/60 s frame, Angle grows by about 0.0167.
  void Update() override { Angle += Speed * GetWorld().Time().DeltaTime; }
};

// Each benchmark calls this first, because the template text refers to Spinner only by its
// registered name. Repeated calls define the same module again.
void Register() {
  Zr::Registry::Instance().DefineModule("EngineBench", {&Zr::Engine::EngineModule()},
                                        [](Zr::ModuleBuilder& m) { m.Class<Spinner>(); });
}

// A root with 7 groups of 6 children: 50 objects, each with a Spinner whose Target points at
// the root of the template.
std::string FiftyObjectTemplate() {
  // Doubled braces are fmt's escape for literal JSON braces; only {0} and {1} are replaced, by the
  // name and by the already joined child objects.
  auto object = [](const std::string& name, const std::string& children) {
    return fmt::format(R"({{"name": "{0}", "transform": {{"position": [1, 2, 3]}},
            "components": [{{"type": "EngineBench.Spinner", "fields": {{"Speed": 2.5, "Target": {{"ref": ""}}}}}}],
            "children": [{1}]}})",
                       name, children);
  };
  std::string groups;
  for (int g = 0; g < 7; ++g) {
    std::string leaves;
    // The comma goes in front of every element but the first, which keeps the JSON array free of a
    // trailing one.
    for (int l = 0; l < 6; ++l) leaves += (l ? "," : "") + object(fmt::format("Leaf{0}", l), "");
    groups += (g ? "," : "") + object(fmt::format("Group{0}", g), leaves);
  }
  return object("Root", groups);
}

void BM_Instantiate50ObjectTemplate(benchmark::State& state) {
  Register();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  auto tpl = Zr::Engine::Template::FromText(FiftyObjectTemplate(), "Bench/Fifty");
  // A wrong object count marks the run as failed, and the loop below then ends without running its
  // body.
  if (tpl->ObjectCount() != 50) state.SkipWithError("template is not 50 objects");
  int made = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&world.Instantiate(*tpl));
    // After 200 clones, which is 10,000 objects, the world is emptied with the timer paused, so
    // its size stays bounded however many iterations run.
    if (++made == 200) {
      state.PauseTiming();
      // The loop walks a copy of the root list, so destroying objects can't disturb the iteration.
      // The tick afterwards is still inside the pause, which keeps any work the world leaves for a
      // frame out of the cloning time.
      for (auto& r : std::vector(world.RootObjects())) world.Destroy(*r);
      clock.Advance(0.016);
      world.Tick();
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Instantiate50ObjectTemplate);

void BM_InstantiateLive50Objects(benchmark::State& state) {
  Register();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  auto tpl = Zr::Engine::Template::FromText(FiftyObjectTemplate(), "Bench/Fifty");
  Zr::Engine::GameObject& original = world.Instantiate(*tpl);
  int made = 0;
  for (auto _ : state) {
    // This overload clones a live object instead of a parsed template.
    benchmark::DoNotOptimize(&world.Instantiate(original));
    if (++made == 200) {
      state.PauseTiming();
      auto roots = world.RootObjects();
      // The original is itself a root and the source of every later clone, so the clean-up has to
      // spare it.
      for (auto& r : roots)
        if (r.get() != &original) world.Destroy(*r);
      clock.Advance(0.016);
      world.Tick();
      made = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstantiateLive50Objects);

void BM_Frame1000Behaviours(benchmark::State& state) {
  Register();
  Zr::Engine::ManualClock clock;
  Zr::Engine::World world(&clock);
  for (int i = 0; i < 1000; ++i) world.CreateGameObject(fmt::format("S{0}", i)).AddComponent<Spinner>();
  clock.Advance(0.016);
  world.Tick();  // runs every Start
  for (auto _ : state) {
    clock.Advance(1.0 / 60.0);
    world.Tick();
  }
  // One item is one behaviour update, 1000 per frame.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Frame1000Behaviours);

}  // namespace

BENCHMARK_MAIN();
