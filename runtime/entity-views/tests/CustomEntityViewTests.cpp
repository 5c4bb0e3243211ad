/*
 * Tests CustomEntityViewSystem by calling its timeline steps by hand against a real frame, world
 * and object pool. The fixture sets up one entity with a view template, and a recording subclass
 * of the transform view system counts ticks and collects lerp factors. The first test follows a
 * view from creation through fading to reuse from the pool; the second checks the exceptions for a
 * missing template and a missing view. Elapsed time is passed to UpdateView as an argument, so the
 * fades do not depend on real time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <Engine/Time.h>
#include <Engine/Transform.h>
#include <Engine/World.h>
#include <ZibbleRaiders/Simulation/Components/ComponentRegistration.h>
#include <ZibbleRaiders/Simulation/Components/StructureComponents.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <Zr/Exceptions.h>
#include <physics/Physics3D.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/EntityViews/CustomEntityViews.h"
#include "ZibbleRaiders/EntityViews/EntityViewCache.h"

using namespace ZibbleRaiders;
using namespace ZibbleRaiders::EntityViews;
using Simulation::CustomViewProxy;

namespace {

// Records what the transform views are told, and asks for a fade-out of 0.5 s when one goes.
class RecordingViews : public TransformViewSystem {
 public:
  std::vector<float> Lerps;
  int Ticks = 0;
  // Counts, then calls the base, so the view still moves and its position can be checked.
  void ViewComponentTick(Simkit::Frame& f, TransformView& c) override {
    ++Ticks;
    TransformViewSystem::ViewComponentTick(f, c);
  }
  void ViewComponentLerp(Simkit::Frame& f, TransformView& c, float lerp) override {
    Lerps.push_back(lerp);
    TransformViewSystem::ViewComponentLerp(f, c, lerp);
  }
  void ViewBeforeDestroy(Simkit::Frame&, TransformView& c) override { c.View->SetDestroyLerp(0.5f); }
  static void Reflect(Zr::ClassBuilder<RecordingViews>& c) {
    c.Name("Tests.RecordingViews").Base<TransformViewSystem>().Constructor<>();
  }
};

// Member order matters: World takes the address of Clock, and Frame is given the address of
// Assets, so both are declared ahead of their users and destroyed after them.
struct Fixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Simkit::AssetDB Assets;
  std::unique_ptr<Simkit::Frame> Frame;
  GOCS::GOCSystem* Pools = nullptr;
  CustomEntityViewSystem* Views = nullptr;
  RecordingViews* Recording = nullptr;
  Simkit::EntityRef Shot;

  Fixture() {
    // Type registration is shared by the whole process while a fixture is built per test, so a
    // static initialiser makes it happen once.
    static const bool once = [] {
      EntityViews::Module();
      Simulation::RegisterGameTypes();
      Zr::Registry::Instance().DefineModule("Tests.CustomViews", {&EntityViews::Module()},
                                            [](Zr::ModuleBuilder& m) { m.Class<RecordingViews>(); });
      return true;
    }();
    (void)once;
    // Carries both components: the custom view on the root, and the transform view that the
    // recording system handles.
    World.Assets().AddText("Views/Shot", R"({"name": "Shot", "components": [
        {"type": "ZibbleRaiders.EntityViews.CustomEntityView"}, {"type": "ZibbleRaiders.EntityViews.TransformView"}]})");
    auto prototype = std::make_unique<Simkit::EntityPrototype>();
    prototype->Id = 50;
    prototype->Path = "Shots/Plain";
    auto custom = std::make_unique<Simulation::CustomViewPrototype>();
    custom->ViewTemplate = "Views/Shot";
    prototype->Components.push_back(std::move(custom));
    Assets.Add(std::move(prototype));
    // Prototype 51 has no CustomViewPrototype, which leaves its entities without a view template.
    auto bare = std::make_unique<Simkit::EntityPrototype>();
    bare->Id = 51;
    bare->Path = "Shots/Unseen";
    Assets.Add(std::move(bare));
    Simkit::FrameConfig config;
    config.PlayerCount = 1;
    config.MaxEntities = 64;
    config.HeapReserve = uint64_t{4} << 20;
    Frame = std::make_unique<Simkit::Frame>(config, Simkit::FrameContext{nullptr, &Assets, nullptr, nullptr});
    // Needs the frame, and uses prototype 50, which names the template above.
    Shot = Spawn(50, 0);

    Zr::Engine::GameObject& root = World.CreateGameObject("Systems");
    Pools = &root.AddComponent<GOCS::GOCSystem>();
    Views = &root.AddComponent<CustomEntityViewSystem>();
    Zr::Engine::GameObject& child = World.CreateGameObject("Transforms", &root.GetTransform());
    Recording = &child.AddComponent<RecordingViews>();
    // The pool source is set before the tick below, in which the systems start.
    for (GameplaySystemBase* s : std::vector<GameplaySystemBase*>{Views, Recording})
      s->GOCSSource = [this] { return Pools; };
    World.Tick();  // the systems start
  }
  // Adds what the view system reads: a CustomView that names the prototype, and a transform at (x,
  // 0, 0).
  Simkit::EntityRef Spawn(uint64_t prototype, int x) {
    const Simkit::EntityRef e = Frame->Create();
    Frame->Add<Simulation::CustomView>(e, Simulation::CustomView{});
    Frame->Get<Simulation::CustomView>(e).EntityPrototype = {prototype};
    Simkit::Transform3D t{};
    t.Position = {Simkit::FP::FromInt(x), Simkit::FP::Zero, Simkit::FP::Zero};
    t.Rotation = Simkit::FPQuaternion::Identity;
    Frame->Add<Simkit::Transform3D>(e, t);
    return e;
  }
  // Starts with no EngineView, as if the view had not been made yet. The fixed ViewId 7 appears in
  // the expected exception text.
  CustomViewProxy Proxy(Simkit::EntityRef e) {
    CustomViewProxy p;
    p.ViewId = 7;
    p.Entity = e;
    return p;
  }
  // An unchecked cast that gives null for an empty proxy, which the tests use to ask whether a
  // view exists.
  static CustomEntityView* ViewOf(const CustomViewProxy& p) {
    return static_cast<CustomEntityView*>(p.EngineView.get());
  }
};

TEST(CustomEntityViewSystem, AViewIsMadeOnceTickedPerPredictedFrameAndLerpedEveryRenderedFrame) {
  Fixture f;
  CustomViewProxy proxy = f.Proxy(f.Shot);
  f.Views->OnViewCreated(*f.Frame, proxy);
  CustomEntityView* view = Fixture::ViewOf(proxy);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Entity, f.Shot);
  EXPECT_TRUE(f.Pools->IsLive(view->GetGameObject()));
  try {
    // The proxy still holds its view, so a second creation must be refused; catching it by hand
    // lets the message be compared too.
    f.Views->OnViewCreated(*f.Frame, proxy);
    ADD_FAILURE() << "no exception";
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "EngineView already created: 7");
  }

  // Two rendered frames on one predicted frame: one tick, two lerps; the entity moves to x = 4.
  f.Frame->SetNumber(1);
  f.Frame->Get<Simkit::Transform3D>(f.Shot).Position.X = Simkit::FP::FromInt(4);
  f.Views->UpdateView(*f.Frame, 1.0f / 60.0f, 0.5f);
  // The frame number is still 1, so this call may add a lerp but no tick. Its factor of 1 puts the
  // view right at the entity's x of 4.
  f.Views->UpdateView(*f.Frame, 1.0f / 60.0f, 1.0f);
  EXPECT_EQ(f.Recording->Ticks, 1);
  EXPECT_EQ(f.Recording->Lerps, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(view->GetTransform().Position().x, 4.0f);

  // Going: the before-destroy step asks for a fade; the fading view is not ticked, its factor
  // runs from 0 to 1, and it goes back to the pool when its time is up.
  f.Views->OnViewBeforeDestroy(*f.Frame, proxy);
  // The proxy lets go of the view at once, while the system keeps it as a fading view that can be
  // found by entity.
  f.Views->OnViewDestroyed(*f.Frame, proxy);
  EXPECT_FALSE(proxy.EngineView);
  EXPECT_EQ(f.Views->FindDestroyedView(f.Shot), view);
  f.Recording->Lerps.clear();
  f.Frame->SetNumber(2);
  // 0.25 s of the 0.5 s fade gives a factor of 0.5. The 0.3 passed as lerp must not show up, and
  // the new frame number must not cause a tick.
  f.Views->UpdateView(*f.Frame, 0.25f, 0.3f);
  EXPECT_EQ(f.Recording->Ticks, 1);
  ASSERT_EQ(f.Recording->Lerps.size(), 1u);
  EXPECT_FLOAT_EQ(f.Recording->Lerps[0], 0.5f);
  // The fade has now run 0.25 + 0.3 = 0.55 s, past its 0.5 s, so the view is released.
  f.Views->UpdateView(*f.Frame, 0.3f, 0.3f);
  EXPECT_EQ(f.Views->FadingViewCount(), 0u);
  EXPECT_FALSE(f.Pools->IsLive(view->GetGameObject()));

  // A re-simulation that keeps the entity after all makes a new view (the pool's free one).
  f.Views->OnViewNotDestroyed(*f.Frame, proxy);
  ASSERT_NE(Fixture::ViewOf(proxy), nullptr);
  // The same address as before shows that the pool handed its freed object out again.
  EXPECT_EQ(Fixture::ViewOf(proxy), view);
  // One that no longer creates it removes it at once.
  f.Views->OnViewNotCreated(*f.Frame, proxy);
  // No UpdateView call comes in between, so the removal cannot have waited for a fade.
  EXPECT_FALSE(proxy.EngineView);
  EXPECT_FALSE(f.Pools->IsLive(view->GetGameObject()));
}

TEST(CustomEntityViewSystem, FailuresOfTheTimelineAreExceptions) {
  Fixture f;
  // The entity is complete apart from its template, so the exception has to come from the template
  // lookup; the message ends in the prototype id.
  CustomViewProxy unseen = f.Proxy(f.Spawn(51, 1));
  try {
    f.Views->OnViewCreated(*f.Frame, unseen);
    ADD_FAILURE() << "no exception";
  } catch (const Zr::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "View template not defined 51");
  }
  // The entity is valid but no view was ever made for this proxy, so the empty EngineView is what
  // both calls must reject.
  CustomViewProxy none = f.Proxy(f.Shot);
  EXPECT_THROW(f.Views->OnViewBeforeDestroy(*f.Frame, none), Zr::ArgumentNullException);
  EXPECT_THROW(f.Views->OnViewDestroyed(*f.Frame, none), Zr::ArgumentNullException);
}

}  // namespace
