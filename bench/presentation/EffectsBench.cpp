// The view side of the 20-player fire fight with every effect of the fight, one rendered frame at
// 60 Hz, headless (no drawing backend): the simulation's events dispatched to the effect systems
// (hit and bounce effects from the pools, damage, kicks, status effects, team colours), the
// entity view cache, the custom views (shots from the muzzle, their lerp and fade), the burning
// entities' particles and overlay requests, the pooled effects returning themselves, and the
// world frame (particles, culling and the overlay pass). The simulation step between rendered
// frames is not timed; the custom views the timeline makes or removes inside it are part of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <Engine/Camera.h>
#include <Engine/Module.h>
#include <Engine/Particles.h>
#include <Engine/RenderPipeline.h>
#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Effects/MatchEffects.h>
#include <ZibbleRaiders/Effects/MaterialOverlay.h>
#include <ZibbleRaiders/Effects/Module.h>
#include <ZibbleRaiders/Effects/PooledEffects.h>
#include <ZibbleRaiders/Effects/ProjectileViews.h>
#include <ZibbleRaiders/Effects/StatusEffectViews.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/EntityViews/EntityViewCache.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Items/Client/Engine/Module.h>
#include <ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <ZibbleRaiders/Simulation/Testing/FireFight.h>
#include <simkit/Session.h>

namespace {

using ZibbleRaiders::Simulation::Testing::FireFight;
namespace Sim = ZibbleRaiders::Simulation;
namespace Fx = ZibbleRaiders::Effects;
namespace Managers = ZibbleRaiders::Managers;

// Stands in for a real view: every question about what lies ahead gets the same point, whatever
// the argument, so the results don't depend on camera movement.
class Camera final : public Managers::IGameplayCamera {
 public:
  void UpdateCamera() override {}
  Managers::WorldPoint PointAhead(double) const override { return {72, 20, 10}; }
};

// Hands the effect systems the fight's frame, the view cache and the pools.
class Manager final : public Managers::IGameplayManager {
 public:
  // These three are borrowed, not owned. The Fight constructor fills them step by step, so they
  // are null early in the set-up.
  Simkit::Frame* Current = nullptr;
  ZibbleRaiders::EntityViews::EntityViewCache* Cache = nullptr;
  ZibbleRaiders::GOCS::GOCSystem* Pools = nullptr;
  // Mutable because GameplayCamera() is const but hands out a non-const pointer.
  mutable Camera Cam;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  // Verified and predicted are one and the same frame here, so code that compares the two finds no
  // difference.
  Simkit::Frame* Verified() const override { return Current; }
  Simkit::Frame* Predicted() const override { return Current; }
  Managers::IEntityViewCache* EntityViewCache() const override { return Cache; }
  Managers::IGameplayCamera* GameplayCamera() const override { return &Cam; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  Simkit::EntityRef LocalPlayerEntity() const override { return Simkit::EntityRef::None; }
  Simkit::EntityRef LocalCharacterEntity() const override { return Simkit::EntityRef::None; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return Pools; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  // Returns false and leaves the output untouched, while GetLocalTeamId() answers 0; the two calls
  // don't agree that a local team exists.
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

// Owns the simulation and the engine world and joins them through Gameplay. Use alternates Step()
// and RenderedFrame(), first in the constructor's warm-up and then in the benchmark loop. Member
// order matters: World takes the address of Clock, so Clock must be declared first, which also
// makes it outlive World. The lambdas made here capture `this`, so a Fight must stay at its
// address.
struct Fight {
  FireFight Match{ZR_CONTENT_DIR};
  std::unique_ptr<Sim::Frame> Frame = Match.MakeFrame();
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  std::shared_ptr<Manager> Gameplay = std::make_shared<Manager>();
  ZibbleRaiders::EntityViews::CustomEntityViewSystem* Views = nullptr;
  std::vector<ZibbleRaiders::GameplaySystemBase*> Systems;
  Fx::ProjectileViewSystem* Projectiles = nullptr;
  Fx::VisualEffectsSystem* Visuals = nullptr;
  int Errors = 0;

  // Puts the system on its own child object of `parent` and appends it to Systems, whose order is
  // the update order in RenderedFrame(). The pool source reads Gameplay->Pools when called, not
  // now.
  template <class T>
  T& AddSystem(Zr::Engine::GameObject& parent) {
    T& s = World.CreateGameObject("System", &parent.GetTransform()).AddComponent<T>();
    s.GOCSSource = [this] { return Gameplay->Pools; };
    s.SetServices(Gameplay);
    Systems.push_back(&s);
    return s;
  }

  Fight() {
    // Subscribed before any asset loads, so Errors also counts failures during set-up and warm-up.
    World.Log().MessageReceived +=
        Zr::Delegate<void(const Zr::Engine::LogMessage&)>([this](const Zr::Engine::LogMessage& m) {
          Errors += m.Type == Zr::Engine::LogType::Error || m.Type == Zr::Engine::LogType::Exception ? 1 : 0;
        });
    Fx::Module();
    ZibbleRaiders::Items::Client::Engine::Module();
    World.Assets().SetContentRoot(ZR_CONTENT_DIR);
    World.Assets().MountFolder(ZR_GENERATED_DIR);
    // A static call, so the pipeline is set for the process and not just for this World. The
    // overlay feature has to be in its renderer for the overlay pass to be part of the measured
    // frame.
    Zr::Engine::RenderPipelineManager::SetPipeline(
        std::make_shared<Zr::Engine::RenderPipelineAsset>(std::vector<Zr::Engine::RendererData>{
            {"Default", {std::make_shared<Fx::MaterialOverlayRendererFeature>()}}}));
    auto& cameraObject = World.CreateGameObject("Camera");
    // glm takes w first: 0.9724 and 0.2334 are the cosine and sine of 13.5 degrees, a 27 degree
    // turn about the x axis.
    cameraObject.GetTransform().SetPositionAndRotation({72, 40, -8}, glm::quat(0.9724f, 0.2334f, 0.0f, 0.0f));
    cameraObject.AddComponent<Zr::Engine::Camera>();

    Zr::Engine::GameObject& setUp = World.CreateGameObject("SetUp");
    // Must come before SetGOCS below, which passes the pointer's value at once, unlike the lambdas
    // that look it up later.
    Gameplay->Pools = &setUp.AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
    Gameplay->Cache = &setUp.AddComponent<ZibbleRaiders::EntityViews::EntityViewCache>();
    Gameplay->Cache->SetGOCS(Gameplay->Pools);
    Gameplay->Cache->Templates().LoadAll(Match.Assets, World);
    // Match.Step() changes this frame in place, so the pointer is set once and stays good for the
    // whole run.
    Gameplay->Current = Frame.get();
    Views = &setUp.AddComponent<ZibbleRaiders::EntityViews::CustomEntityViewSystem>();
    Views->GOCSSource = [this] { return Gameplay->Pools; };
    Projectiles = &AddSystem<Fx::ProjectileViewSystem>(setUp);
    auto& colors = AddSystem<Fx::TeamColorSystem>(setUp);
    colors.SetTeamColors(World.Assets()
                             .Load<Zr::Engine::ObjectAsset>("items/settings/TeamColorSettings")
                             ->As<ZibbleRaiders::Items::Settings::TeamColorSettings>());
    // Reaches just the two systems added so far; a ViewSystemBase added further down would not get
    // Views from this loop. The cast gives null for other kinds of system, which are skipped.
    for (auto* s : Systems)
      if (auto* v = dynamic_cast<ZibbleRaiders::EntityViews::ViewSystemBase*>(s)) v->ViewSystem = Views;
    AddSystem<Fx::StatusEffectViewSystem>(setUp);
    auto& damage = AddSystem<Fx::DamageEffectsSystem>(setUp);
    damage.m_cameraShake = &cameraObject.AddComponent<Fx::ShakeEffect>();
    damage.SetShakeEnabled([] { return true; });
    Visuals = &AddSystem<Fx::VisualEffectsSystem>(setUp);
    Visuals->m_kickHitVfx = "Effects/KickHit";
    Visuals->m_burningOverlayMaterial = "materials/burning-overlay";
    auto& fire = World.CreateGameObject("BurningParticles", &setUp.GetTransform());
    Visuals->m_burningParticles = &fire.AddComponent<Zr::Engine::ParticleSystem>();
    fire.AddComponent<Zr::Engine::ParticleSystemRenderer>().SetSharedMaterial(
        World.Assets().Load<Zr::Engine::Material>("materials/particle-additive"));
    World.Tick();  // the systems start
    // The fight numbers a frame after simulating it, a session before: the timeline starts from
    // the frame before the one to be simulated.
    Frame->SetNumber(Frame->Number() - 1);
    // For a frame numbered 10, Bind sees 9, and the next line puts 10 back before the first
    // Step().
    Views->Bind(Match.Schedule.GetSystem<Sim::CustomViewSystem>(), *Frame);
    Frame->SetNumber(Frame->Number() + 1);
    // Two seconds in: the lines have formed and the shooting has begun.
    for (int i = 0; i < 120; ++i) {
      // Same pairing as in the benchmark loop: 120 rounds at 1/60 s make the two seconds.
      Step();
      RenderedFrame();
    }
  }
  // Simulates one tick, then tells the view cache, which has to hear of it before the next
  // RenderedFrame().
  void Step() {
    Match.Step(*Frame);
    Gameplay->Cache->OnSimulateFinished(*Frame);
  }
  // Moves the clock first, so that the closing World.Tick() sees 1/60 s pass. Events go out before
  // the views and systems update, and the world ticks last, over what they have changed.
  void RenderedFrame() {
    Clock.Advance(1.0 / 60.0);
    Simkit::SessionCallbacks::Events().Dispatch(*Frame);
    Gameplay->Cache->UpdateViews({nullptr, Frame.get(), Frame.get(), 60});
    Views->UpdateView(*Frame, 1.0f / 60.0f, 1.0f);
    // Runs in the order of the AddSystem calls: projectiles, team colours, status effects, damage,
    // visuals.
    for (auto* s : Systems) s->InvokeUpdate();
    World.Tick();
  }
};

void BM_FireFightEffectsPerRenderedFrame(benchmark::State& state) {
  // Built once, before timing starts, and never deleted. The library may call this function
  // several times while it looks for an iteration count; each call carries on with the same fight,
  // so Errors adds up across calls.
  static Fight* f = new Fight();
  std::vector<double> frames;
  // Room for 65536 samples, so that push_back, which runs while the library's timer does, doesn't
  // reallocate before then.
  frames.reserve(1 << 16);
  for (auto _ : state) {
    state.PauseTiming();
    f->Step();
    state.ResumeTiming();
    // A separate clock around the frame alone gives one sample per frame, free of the cost of
    // pausing and resuming the library's timer.
    const auto begin = std::chrono::steady_clock::now();
    f->RenderedFrame();
    frames.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  std::sort(frames.begin(), frames.end());
  // The upper middle for an even count: of 4 samples it takes index 2, the third smallest.
  state.counters["frame_median_us"] = frames.empty() ? 0.0 : frames[frames.size() / 2];
  state.counters["errors"] = f->Errors;
  // Counted once after the loop, so it shows the last frame and not an average.
  state.counters["shots_in_flight"] =
      static_cast<double>(f->World.FindObjectsOfType<Fx::ProjectileView>().size());
  state.counters["hit_effects_made"] = f->Projectiles->HitEffectsMade();
  state.counters["hit_marks_live"] =
      static_cast<double>(f->World.FindObjectsOfType<Fx::ProjectileHitEffect>().size());
  state.counters["burning_particles_emitted"] = f->Visuals->BurningEmitted();
  state.counters["characters"] = static_cast<double>(f->Frame->Count<Sim::Character>());
}
// At least two seconds of timed work; the paused simulation steps don't count towards it, so the
// run itself takes longer.
BENCHMARK(BM_FireFightEffectsPerRenderedFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
