/*
 * Lets a test write simulation state by hand and watch the engine views follow it. A test
 * registers prototypes, spawns entities into the one shared frame, has their custom views made
 * through the timeline, then changes the frame and renders to see the result. The systems reach
 * the frame, the pools and the placed entity views through the gameplay manager, so a change to
 * any of these shows at the next render. Systems have to be added before the tick that starts
 * them, and an entity has to be spawned before its view is asked for.
 */
#pragma once
// A match set-up without a running game: a frame the tests fill, the pools, the custom view
// receiver and the effect systems below it, and a gameplay manager that hands out the frame and
// the views the tests place.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/EntityViews/CustomEntityViews.h>
#include <ZibbleRaiders/EntityViews/EntityView.h>
#include <ZibbleRaiders/GOCS/GOCSystem.h>
#include <ZibbleRaiders/Match/GameplayPorts.h>
#include <ZibbleRaiders/Match/IGameplayManager.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/CustomViewSystem.h>
#include <physics/Physics3D.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/Effects/Module.h"

namespace EffectTests {

namespace Sim = ZibbleRaiders::Simulation;
namespace Managers = ZibbleRaiders::Managers;

inline Simkit::FP Fp(float v) { return Simkit::FP::FromRaw(static_cast<int64_t>(v * 65536.0f)); }
inline Simkit::FPVector3 FpV(glm::vec3 v) { return {Fp(v.x), Fp(v.y), Fp(v.z)}; }

class Views final : public Managers::IEntityViewCache {
 public:
  // The pointers are not owned; the views belong to objects of the world. Tests clear and refill
  // this list to act out an owner whose view comes late.
  std::vector<std::pair<Simkit::EntityRef, Simkit::EntityView*>> List;
  void UpdateViews(Simkit::SessionRunner&) override {}
  void OnSimulateFinished(Simkit::SessionRunner&, Simkit::Frame&) override {}
  // Returns the first match, or null for an entity without a placed view, which is how the tests
  // reach the "no view yet" cases.
  Simkit::EntityView* GetView(Simkit::EntityRef entity) override {
    for (auto& [e, view] : List)
      if (e == entity) return view;
    return nullptr;
  }
  void Deinit() override {}
};

class Camera final : public Managers::IGameplayCamera {
 public:
  glm::vec3 Ahead{0.0f};
  void UpdateCamera() override {}
  // Ignores the distance asked for and gives the point the test has set.
  Managers::WorldPoint PointAhead(double) const override { return {Ahead.x, Ahead.y, Ahead.z}; }
};

class Manager final : public Managers::IGameplayManager {
 public:
  Simkit::Frame* Current = nullptr;
  // Mutable because the interface's getters are const yet hand out non-const pointers to these
  // members.
  mutable Views ViewList;
  mutable Camera Cam;
  Simkit::EntityRef Local = Simkit::EntityRef::None;
  ZibbleRaiders::GOCS::GOCSystem* Pools = nullptr;
  Simkit::SessionRunner* Game() const override { return nullptr; }
  Simkit::Frame* Verified() const override { return Current; }
  // Same frame as Verified, so there is never a difference between predicted and verified state
  // here.
  Simkit::Frame* Predicted() const override { return Current; }
  Managers::IEntityViewCache* EntityViewCache() const override { return &ViewList; }
  Managers::IGameplayCamera* GameplayCamera() const override { return &Cam; }
  Managers::IGameplaySystemSetup* Systems() const override { return nullptr; }
  // Always none, even when a test sets Local: that one stands for the character, not the player.
  Simkit::EntityRef LocalPlayerEntity() const override { return Simkit::EntityRef::None; }
  Simkit::EntityRef LocalCharacterEntity() const override { return Local; }
  Sim::Class LocalCharacterClass() const override { return Sim::Class::None; }
  ZibbleRaiders::GameplayActionContext* GameplayActionContext() const override { return nullptr; }
  ZibbleRaiders::GOCS::GOCSystem* GOCS() const override { return Pools; }
  void Init(Managers::IGameplaySystemSetup*) override {}
  void Destroy() override {}
  int32_t GetLocalTeamId() const override { return 0; }
  bool TryGetLocalTeamId(int32_t&) const override { return false; }
};

struct Fixture {
  // The simulation's custom-view timeline; it outlives the world whose receiver it calls.
  Sim::CustomViewSystem Timeline;
  // Declared before the world, which keeps its address; members are destroyed in reverse order, so
  // the clock outlives the world. Assets stands before Frame for the same reason.
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Simkit::AssetDB Assets;
  std::unique_ptr<Simkit::Frame> Frame;
  std::shared_ptr<Manager> Gameplay = std::make_shared<Manager>();
  ZibbleRaiders::GOCS::GOCSystem* Pools = nullptr;
  ZibbleRaiders::EntityViews::CustomEntityViewSystem* ViewSystem = nullptr;
  Zr::Engine::GameObject* Root = nullptr;
  int Errors = 0;

  Fixture() {
    // A function-local static runs its initialiser once per process, so the types are registered a
    // single time however many fixtures the tests build.
    static const bool once = [] {
      ZibbleRaiders::Effects::Module();
      Sim::RegisterGameTypes();
      return true;
    }();
    (void)once;
    // Subscribed before the systems are added, so errors logged while setting up count as well.
    // Other message types add 0.
    World.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Errors += m.Type == Zr::Engine::LogType::Error ? 1 : 0; });
    Simkit::FrameConfig config;
    config.PlayerCount = 1;
    config.MaxEntities = 64;
    // 4 shifted left by 20 is 4,194,304 bytes, or 4 MiB.
    config.HeapReserve = uint64_t{4} << 20;
    Frame = std::make_unique<Simkit::Frame>(config, Simkit::FrameContext{nullptr, &Assets, nullptr, nullptr});
    Gameplay->Current = Frame.get();
    Root = &World.CreateGameObject("Systems");
    Pools = &Root->AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
    Gameplay->Pools = Pools;
    ViewSystem = &Root->AddComponent<ZibbleRaiders::EntityViews::CustomEntityViewSystem>();
    // The lambda reads Pools when it is called, not when it is set.
    ViewSystem->GOCSSource = [this] { return Pools; };
  }

  // A system on a child of the set-up, started by the next tick.
  template <class T>
  T& AddSystem() {
    Zr::Engine::GameObject& child = World.CreateGameObject("System", &Root->GetTransform());
    // The component exists before its links do, so the pools, view system and services below must
    // be set before the next tick starts it.
    T& system = child.AddComponent<T>();
    system.GOCSSource = [this] { return Pools; };
    // Only systems derived from ViewSystemBase have this member; for others the line is not
    // compiled. The qualified name picks the base's member even if the derived class has one of
    // the same name.
    if constexpr (std::is_base_of_v<ZibbleRaiders::EntityViews::ViewSystemBase, T>)
      system.ZibbleRaiders::EntityViews::ViewSystemBase::ViewSystem = ViewSystem;
    system.SetServices(Gameplay);
    return system;
  }

  // An entity prototype whose entities show `viewTemplate`, with extra component prototypes.
  void AddPrototype(uint64_t id, const std::string& viewTemplate,
                    std::vector<std::unique_ptr<Simkit::ComponentPrototype>> components = {}) {
    auto prototype = std::make_unique<Simkit::EntityPrototype>();
    prototype->Id = id;
    prototype->Path = "Tests/" + std::to_string(id);
    auto custom = std::make_unique<Sim::CustomViewPrototype>();
    custom->ViewTemplate = viewTemplate;
    // The custom view goes first and the extra components follow in the order given.
    prototype->Components.push_back(std::move(custom));
    for (auto& c : components) prototype->Components.push_back(std::move(c));
    Assets.Add(std::move(prototype));
  }

  // Writes just the view, the prototype's id and the transform. Nothing is copied from the
  // prototype here, so a test adds components such as Projectile or Owner itself.
  Simkit::EntityRef Spawn(uint64_t prototype, glm::vec3 at) {
    const Simkit::EntityRef e = Frame->Create();
    Sim::CustomView view{};
    view.EntityPrototype = {prototype};
    // Counts up before use, so ids start at 1 and no two entities of a fixture share one.
    view.ViewId = ++m_lastViewId;
    Frame->Add<Sim::CustomView>(e, view);
    Frame->Add<Sim::SourceEntityPrototype>(e, Sim::SourceEntityPrototype{{prototype}});
    Simkit::Transform3D t{};
    t.Position = FpV(at);
    t.Rotation = Simkit::FPQuaternion::Identity;
    Frame->Add<Simkit::Transform3D>(e, t);
    return e;
  }

  // Changes only the frame; the view follows at a later Render.
  void Move(Simkit::EntityRef e, glm::vec3 to) { Frame->Get<Simkit::Transform3D>(e).Position = FpV(to); }

  // Makes the entity's custom view through the simulation's timeline, as a new frame would.
  Sim::CustomViewProxy& Proxy(Simkit::EntityRef e) {
    // The entity must come from Spawn, since its CustomView holds the id the timeline is asked
    // for.
    const int32_t id = Frame->Get<Sim::CustomView>(e).ViewId;
    // The first call connects the view system to the timeline along with the frame; later calls
    // only hand over the frame again, so that entities spawned since then get their views.
    if (!m_bound) {
      m_bound = true;
      ViewSystem->Bind(Timeline, *Frame);
    } else {
      Timeline.SetInitialFrame(*Frame);
    }
    return *Timeline.GetView(id);
  }
  static ZibbleRaiders::EntityViews::CustomEntityView* ViewOf(const Sim::CustomViewProxy& p) {
    // An empty EngineView comes back as null, so a test can check whether a view was made.
    return static_cast<ZibbleRaiders::EntityViews::CustomEntityView*>(p.EngineView.get());
  }

  // A kit entity view for an entity (a character or a vehicle).
  Simkit::EntityView& PlaceView(Simkit::EntityRef e, glm::vec3 at) {
    Zr::Engine::GameObject& object = World.CreateGameObject("EntityView");
    object.GetTransform().SetPosition(at);
    auto& view = object.AddComponent<Simkit::EntityView>();
    // This entry is what lets the systems find the view; without it the object exists but the
    // entity counts as having none.
    Gameplay->ViewList.List.emplace_back(e, &view);
    return view;
  }

  // One rendered frame of `dt` seconds.
  void Render(float dt, float lerp) {
    // The clock moves first so that the tick sees `dt`, and the custom views update after the
    // tick. The frame's number stays as it is: a test that wants a new simulation frame calls
    // SetNumber before this.
    Clock.Advance(dt);
    World.Tick();
    ViewSystem->UpdateView(*Frame, dt, lerp);
  }

 private:
  int32_t m_lastViewId = 0;
  bool m_bound = false;
};

}  // namespace EffectTests
