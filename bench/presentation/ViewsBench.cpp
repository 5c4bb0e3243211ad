// The view side of the 20-bot match per rendered frame, on one core and without GL: the entity
// view cache's passes and motion, the pools, the views' behaviours (class outfits with their
// animators) and the terrain view's per-frame watch, in a headless world whose frame runs every
// behaviour, animator and the render system's culling with no drawing backend. The simulation
// step between rendered frames is not timed (bench/simulation measures it). Two variants: without
// the custom views, and with them (the projectiles' views the simulation's custom-view timeline
// asks for, from the pools, ticked per new frame and moved every rendered frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <Engine/Camera.h>
#include <Engine/Module.h>
#include <Engine/Renderer.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Audio/Module.h>
#include <ZibbleRaiders/Effects/Module.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/EntityViews/EntityViewCache.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Rendering/Module.h>
#include <ZibbleRaiders/Rendering/ZRMapView.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <ZibbleRaiders/Simulation/Testing/BotMatch.h>

namespace {

using ZibbleRaiders::Simulation::Testing::BotMatch;
namespace Sim = ZibbleRaiders::Simulation;

struct Presentation {
  BotMatch Match{ZR_CONTENT_DIR, BotMatch::AttackAndDefend};
  std::unique_ptr<Sim::Frame> Frame = Match.MakeFrame();
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  ZibbleRaiders::EntityViews::EntityViewCache* Cache = nullptr;
  // Null in the variant without custom views.
  ZibbleRaiders::EntityViews::CustomEntityViewSystem* CustomViews = nullptr;
  // Errors the views logged (a view that fails shows nothing rather than stopping the frame).
  int Errors = 0;

  explicit Presentation(bool customViews) {
    World.Log().MessageReceived +=
        Zr::Delegate<void(const Zr::Engine::LogMessage&)>([this](const Zr::Engine::LogMessage& m) {
          const auto t = m.Type;
          Errors += t == Zr::Engine::LogType::Error || t == Zr::Engine::LogType::Exception ||
                            t == Zr::Engine::LogType::Assert
                        ? 1
                        : 0;
        });
    ZibbleRaiders::EntityViews::Module();
    ZibbleRaiders::Rendering::Module();
    // The class outfits carry the character controllers, ragdolls, skins and team colours; views
    // play sound events.
    ZibbleRaiders::Effects::Module();
    ZibbleRaiders::Audio::Module();
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
    World.Assets().AddText("Bench/Camera",
                           R"({"name": "Camera", "components": [{"type": "Engine.Camera"}]})");
    World.Instantiate(*World.Assets().Load<Zr::Engine::Template>("Bench/Camera"), glm::vec3(72, 40, -8),
                      glm::quat(0.9724f, 0.2334f, 0.0f, 0.0f));
    Zr::Engine::GameObject& setUp = World.CreateGameObject("SetUp");
    auto& gocs = setUp.AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
    Cache = &setUp.AddComponent<ZibbleRaiders::EntityViews::EntityViewCache>();
    Cache->SetGOCS(&gocs);
    Cache->Templates().LoadAll(Match.Assets, World);
    if (customViews) {
      Zr::Engine::GameObject& views = World.CreateGameObject("CustomViews", &setUp.GetTransform());
      CustomViews = &views.AddComponent<ZibbleRaiders::EntityViews::CustomEntityViewSystem>();
      auto& transforms = World.CreateGameObject("TransformViews", &views.GetTransform())
                             .AddComponent<ZibbleRaiders::EntityViews::TransformViewSystem>();
      for (ZibbleRaiders::GameplaySystemBase* system :
           std::vector<ZibbleRaiders::GameplaySystemBase*>{CustomViews, &transforms})
        system->GOCSSource = [&gocs] { return &gocs; };
      World.Tick();  // the systems start
      // The bot match numbers its frame for the next tick; the timeline starts from the last one.
      Frame->SetNumber(Frame->Number() - 1);
      CustomViews->Bind(Frame->GetSystem<Sim::CustomViewSystem>(), *Frame);
      Frame->SetNumber(Frame->Number() + 1);
    }
    auto& map = World.CreateGameObject("MapView").AddComponent<ZibbleRaiders::LevelEditor::ZRMapView>();
    map.SetFrameSource([this] { return Frame.get(); });
    // A minute in: the places filled, everyone spawned, the map view built.
    for (int i = 0; i < 60 * 65; ++i) Step();
    for (int i = 0; i < 60; ++i) RenderedFrame();
  }
  void Step() {
    Match.Step(*Frame);
    Cache->OnSimulateFinished(*Frame);
  }
  void RenderedFrame() {
    Clock.Advance(1.0 / 60.0);
    Cache->UpdateViews({nullptr, Frame.get(), Frame.get(), 60});
    if (CustomViews != nullptr) CustomViews->UpdateView(*Frame, 1.0f / 60.0f, 0.0f);
    World.Tick();
  }
};

// One simulated frame per rendered frame, as at 60 frames per second; argument 1 with the custom
// views.
void BM_ViewsPerRenderedFrame(benchmark::State& state) {
  static Presentation* without = nullptr;
  static Presentation* with = nullptr;
  Presentation*& slot = state.range(0) != 0 ? with : without;
  if (slot == nullptr) slot = new Presentation(state.range(0) != 0);
  Presentation* p = slot;
  std::vector<double> frames;
  frames.reserve(1 << 16);
  double shown = 0.0;
  int samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p->Step();
    if (frames.size() % 64 == 0) {
      shown += static_cast<double>(
          p->World.FindObjectsOfType<ZibbleRaiders::EntityViews::CustomEntityView>().size());
      ++samples;
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    p->RenderedFrame();
    frames.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(frames.begin(), frames.end());
  state.counters["frame_median_us"] = frames.empty() ? 0.0 : frames[frames.size() / 2];
  state.counters["errors"] = p->Errors;
  state.counters["characters"] = static_cast<double>(p->Frame->Count<Sim::Character>());
  state.counters["views"] = static_cast<double>(p->World.FindObjectsOfType<Simkit::EntityView>().size());
  state.counters["custom_views"] =
      static_cast<double>(p->World.FindObjectsOfType<ZibbleRaiders::EntityViews::CustomEntityView>().size());
  // The class outfits the character views wear (their skinned bodies).
  state.counters["outfits"] =
      static_cast<double>(p->World.FindObjectsOfType<Zr::Engine::SkinnedMeshRenderer>().size());
}
// 4000 rendered frames a run, so three runs stay inside the match (it ends near frame 29 713).
BENCHMARK(BM_ViewsPerRenderedFrame)
    ->ArgName("custom_views")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(4000);

}  // namespace
