/*
 * Drives the entity view cache through hand-made verified and predicted frames and checks which
 * view, if any, each entity has afterwards. Tests spawn or kill entities in one frame or both,
 * copy the verified frame over the prediction, and then run one view update that first reports the
 * simulated frames to the cache and then updates the views. Results are read back through the view
 * lookup, the game objects' names, active state and positions, a journal of view events and the
 * world's log. Time moves only when a test advances the manual clock, so interpolation starts on
 * an exact frame.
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
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <simkit/Assets.h>
#include <simkit/Frame.h>

#include "ZibbleRaiders/EntityViews/EntityViewCache.h"

using namespace ZibbleRaiders::EntityViews;
using Simkit::EntityRef;
using Simkit::EntityView;
using Simkit::EntityViewBindBehaviour;
using Simkit::Frame;

namespace {

constexpr uint64_t kFollowing = 10;  // a NonVerified view
constexpr uint64_t kVerified = 11;   // a Verified view
constexpr uint64_t kOther = 12;      // another NonVerified view

// The function-local static makes registration happen once per process, although each test builds
// its own fixture and calls this again.
void RegisterOnce() {
  static const bool once = [] {
    Module();
    ZibbleRaiders::Simulation::RegisterGameTypes();
    return true;
  }();
  (void)once;
}

// The bind behaviour is written as its integer value. It has to be in the template text because
// the view component takes its fields from there when the template is instantiated.
std::string ViewTemplate(const std::string& name, int bind) {
  return R"({"name": ")" + name +
         R"(", "components": [{"type": "Simkit.EntityView", "fields": {"BindBehaviour": )" +
         std::to_string(bind) + "}}]}";
}

// Member order matters here: World keeps the address of Clock, and both frames are given the
// addresses of Assets and Runtime, so these are declared first and outlive their users.
struct Fixture {
  Zr::Engine::ManualClock Clock;
  Zr::Engine::World World{&Clock};
  Simkit::AssetDB Assets;
  ZibbleRaiders::Simulation::RuntimeConfig Runtime;
  Frame Verified, Predicted;
  ZibbleRaiders::GOCS::GOCSystem* Gocs = nullptr;
  EntityViewCache* Cache = nullptr;
  std::vector<std::string> Journal;

  // The heap reserve is in bytes: 16 shifted left by 20 is 16777216, or 16 MiB, for each of the
  // two frames.
  static Simkit::FrameConfig Config() {
    Simkit::FrameConfig c;
    c.PlayerCount = 1;
    c.MaxEntities = 1024;
    c.HeapReserve = uint64_t{16} << 20;
    return c;
  }
  // Holds pointers, not copies, so a test may still change Runtime after construction, as the map
  // test does with its map id, and both frames see the change.
  Simkit::FrameContext Context() { return {nullptr, &Assets, &Runtime, nullptr}; }

  // The comma expression runs RegisterOnce before the configuration for the first frame is made.
  // Verified is declared before Predicted, so the game types are registered before either frame
  // exists.
  Fixture() : Verified((RegisterOnce(), Config()), Simkit::FrameContext{}), Predicted(Config()) {
    Verified.Context() = Context();
    Predicted.Context() = Context();
    Verified.SetVerified(true);
    AddAsset(kFollowing, "Following", EntityViewBindBehaviour::NonVerified);
    AddAsset(kVerified, "VerifiedOnly", EntityViewBindBehaviour::Verified);
    AddAsset(kOther, "Other", EntityViewBindBehaviour::NonVerified);
    Zr::Engine::GameObject& setup = World.CreateGameObject("Setup");
    Gocs = &setup.AddComponent<ZibbleRaiders::GOCS::GOCSystem>();
    Cache = &setup.AddComponent<EntityViewCache>();
    Cache->SetGOCS(Gocs);
    // Collects messages of all log types without a filter, so an empty Logged means that nothing
    // at all was reported since this point.
    World.Log().MessageReceived += Zr::Delegate<void(const Zr::Engine::LogMessage&)>(
        [this](const Zr::Engine::LogMessage& m) { Logged.push_back(m.Message); });
  }
  // Log messages in the order they were raised, kept apart from Journal, which holds only the
  // events of watched views.
  std::vector<std::string> Logged;

  // Registers the template text and the asset that points to it under the same "Views/" address.
  // The asset is moved into the database last because its Template is still read for the text.
  void AddAsset(uint64_t id, const std::string& name, EntityViewBindBehaviour bind) {
    auto asset = std::make_unique<Simkit::EntityViewAsset>();
    asset->Id = id;
    asset->Path = name;
    asset->Template = "Views/" + name;
    World.Assets().AddText(asset->Template, ViewTemplate(name, static_cast<int>(bind)));
    Assets.Add(std::move(asset));
  }

  // The prediction starts again from the verified frame.
  void Predict() {
    // The verified mark is cleared after the copy, so the frame ends up as a prediction whatever
    // the copy brought along.
    Predicted.CopyFrom(Verified);
    Predicted.SetVerified(false);
  }
  // Positions are fixed point with 16 fractional bits, so x = 2.0 becomes the raw value 131072.
  // The rotation is set explicitly because a zero-initialised quaternion is not a valid rotation.
  static EntityRef Spawn(Frame& frame, uint64_t asset, float x = 0.0f) {
    const EntityRef e = frame.Create();
    frame.Add<Simkit::View>(e, Simkit::View{{asset}});
    Simkit::Transform3D t{};
    t.Position.X = Simkit::FP::FromRaw(static_cast<int64_t>(x * 65536.0f));
    t.Rotation = Simkit::FPQuaternion::Identity;
    frame.Add<Simkit::Transform3D>(e, t);
    return e;
  }
  // The destroy is committed at once, so the entity is already gone when the next Update or
  // Predict reads this frame.
  static void Kill(Frame& frame, EntityRef e) {
    frame.Destroy(e);
    frame.CommitDestroys();
  }

  // One view update after the given frames were simulated.
  void Update(bool verified, bool predicted) {
    // The verified frame is reported before the predicted one, so the prediction has the last word
    // on a view. With both flags false neither pass runs, but UpdateViews still moves the existing
    // views from the frames passed to it.
    if (verified) Cache->OnSimulateFinished(Verified);
    if (predicted) Cache->OnSimulateFinished(Predicted);
    Cache->UpdateViews(GameFrames{nullptr, &Verified, &Predicted, 30});
  }
  // Records the view's entity events.
  void Watch(EntityView* view) {
    // The handlers read the view's EntityRef when the event is raised, not when Watch is called.
    // The journal therefore shows which entity the view was bound to at that moment, even after
    // the view has been handed to another one.
    view->OnEntityInstantiated += [this, view](Simkit::SessionRunner*) {
      Journal.push_back("instantiated " + view->EntityRef.ToString());
    };
    view->OnEntityDestroyed += [this, view](Simkit::SessionRunner*) {
      Journal.push_back("destroyed " + view->EntityRef.ToString());
    };
  }
};

}  // namespace

// Each case starts from a view that was bound while both frames held the entity. The entity is
// then removed from neither, one or both frames, and a second update runs with the chosen passes.
// One pass that sees the entity is enough to keep its view; if passes run and none sees it, the
// view goes.
TEST(EntityViewCache, WhetherAFollowingViewOutlivesAnUpdate) {
  struct Case {
    const char* name;
    // The first two flags say which frames still hold the entity, the last two which frames are
    // reported to the cache in the second update.
    bool inVerified, inPredicted, verifiedSimulated, predictedSimulated;
    bool survives;
  };
  // The third case shows that the passes count and not the frames: the verified frame still holds
  // the entity, but only the predicted pass runs, so the view is dropped. In the fourth the entity
  // is gone from both frames, yet no pass runs and the view stays.
  const Case cases[] = {
      {"both frames hold the entity", true, true, true, true, true},
      {"only the verified pass of this update sees it", true, false, true, true, true},
      {"a predicted-only update without it", true, false, false, true, false},
      {"no frame simulated: neither pass runs", false, false, false, false, true},
      {"gone from both frames", false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const EntityRef a = Fixture::Spawn(f.Verified, kFollowing);
    f.Predict();
    f.Update(true, true);
    EntityView* view = f.Cache->GetView(a);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetGameObject().Name(), a.ToString());

    // The frames are separate copies since Predict, so killing the entity in one leaves it in the
    // other.
    if (!c.inVerified) Fixture::Kill(f.Verified, a);
    if (!c.inPredicted) Fixture::Kill(f.Predicted, a);
    f.Update(c.verifiedSimulated, c.predictedSimulated);
    // Comparing pointers also catches a view that was dropped and replaced. The old object can
    // still be read after it was dropped because it is only switched off and kept in its pool.
    EXPECT_EQ(f.Cache->GetView(a) == view, c.survives);
    EXPECT_EQ(view->GetGameObject().ActiveSelf(), c.survives);
  }
}

// Follows two views through a misprediction, a confirmation that removes an entity, and a change
// of view asset, checking at each step which object serves which entity.
TEST(EntityViewCache, ViewsAreCreatedReboundAndDestroyedAcrossARollback) {
  Fixture f;
  const EntityRef a = Fixture::Spawn(f.Verified, kFollowing);
  f.Predict();
  const EntityRef b = Fixture::Spawn(f.Predicted, kFollowing, 2.0f);  // predicted only
  f.Update(true, true);
  EntityView* viewA = f.Cache->GetView(a);
  EntityView* viewB = f.Cache->GetView(b);
  ASSERT_NE(viewA, nullptr);
  ASSERT_NE(viewB, nullptr);
  EXPECT_EQ(viewB->GetTransform().Position().x, 2.0f) << "a new view snaps to its entity";
  // Watching starts after the first update, so b's own instantiation is not in the journal.
  f.Watch(viewB);

  // The verified input differed: the verified frame had an entity come and go at b's index, and
  // the prediction, simulated again from it, makes a different entity there.
  const EntityRef gone = Fixture::Spawn(f.Verified, kFollowing);
  ASSERT_EQ(gone.Index, b.Index);
  Fixture::Kill(f.Verified, gone);
  f.Predict();
  const EntityRef c = Fixture::Spawn(f.Predicted, kFollowing, 5.0f);
  ASSERT_EQ(c.Index, b.Index);
  ASSERT_NE(c, b);
  f.Update(true, true);

  EXPECT_EQ(f.Cache->GetView(a), viewA);
  EXPECT_EQ(f.Cache->GetView(b), nullptr);
  EXPECT_EQ(f.Cache->GetView(c), viewB) << "the returned view is handed out again for the new entity";
  EXPECT_EQ(viewB->GetGameObject().Name(), c.ToString());
  EXPECT_EQ(viewB->GetTransform().Position().x, 5.0f);
  // One object serves both entities, so the order matters: the event for b comes while the view
  // still names b, and only then is the view bound to c.
  EXPECT_EQ(f.Journal,
            (std::vector<std::string>{"destroyed " + b.ToString(), "instantiated " + c.ToString()}));

  // The next verified frame confirms c never came, and the prediction changes a's view asset.
  f.Journal.clear();
  f.Predict();
  // Only the prediction is changed; the verified frame still asks for the Following asset. The
  // verified pass therefore agrees with the existing view, and it is the predicted pass that has
  // to swap it.
  f.Predicted.Get<Simkit::View>(a).Current.Id = kOther;
  f.Update(true, true);
  EXPECT_EQ(f.Cache->GetView(c), nullptr);
  EXPECT_FALSE(viewB->GetGameObject().ActiveSelf()) << "back in its pool";
  EXPECT_EQ(f.Journal, (std::vector<std::string>{"destroyed " + c.ToString()}));
  EntityView* otherA = f.Cache->GetView(a);
  ASSERT_NE(otherA, nullptr);
  EXPECT_NE(otherA, viewA) << "another asset: a view of the other template, in the same pass";
  EXPECT_EQ(otherA->AssetGuid, kOther);
  EXPECT_FALSE(viewA->GetGameObject().ActiveSelf());
  EXPECT_TRUE(f.Logged.empty());
}

TEST(EntityViewCache, AVerifiedViewExistsOnlyForEntitiesOfVerifiedFrames) {
  Fixture f;
  // Copies an empty verified frame, so both frames start from the same state and their first
  // spawns get equal references.
  f.Predict();
  const EntityRef d = Fixture::Spawn(f.Predicted, kVerified);
  f.Update(false, true);
  EXPECT_EQ(f.Cache->GetView(d), nullptr);

  // The spawn happens inside the assert. Equal references mean that the entity the cache refused
  // while it was only predicted is the one now confirmed.
  ASSERT_EQ(Fixture::Spawn(f.Verified, kVerified), d);
  f.Update(true, true);
  ASSERT_NE(f.Cache->GetView(d), nullptr);
  EXPECT_EQ(f.Cache->GetView(d)->BindBehaviour, EntityViewBindBehaviour::Verified);

  f.Cache->Deinit();
  EXPECT_EQ(f.Cache->GetView(d), nullptr);
  // Deinit unbinds the view but leaves the pool of its template in place. The count is one because
  // no entity with another view asset was spawned.
  EXPECT_EQ(f.Gocs->TemplateCount(), 1);
}

TEST(EntityViewCache, GetViewAnswersOnlyForTheBoundEntity) {
  Fixture f;
  const EntityRef a = Fixture::Spawn(f.Verified, kFollowing);
  f.Predict();
  f.Update(true, true);
  EXPECT_NE(f.Cache->GetView(a), nullptr);
  // Same slot with a newer version: a stale or future reference must not get the view of the
  // entity that holds the index now.
  EXPECT_EQ(f.Cache->GetView(EntityRef{a.Index, a.Version + 1}), nullptr);
  // MaxViewCount is the first index past the end and -1 the last one before the start; both give
  // null instead of reading outside the table.
  EXPECT_EQ(f.Cache->GetView(EntityRef{EntityViewCache::MaxViewCount, 1}), nullptr);
  EXPECT_EQ(f.Cache->GetView(EntityRef{-1, 1}), nullptr);
}

// Pins down how long the average takes to climb to 30. At a steady 60 fps it gets there on frame
// 28, while at 30 fps it is still below after 2000 frames, so such a client does not start to
// interpolate. The cache tests below rely on the 28.
TEST(FrameTimer, ViewsInterpolateOnceTheRollingAverageReachesTheSimulationRate) {
  struct Case {
    float fps;
    int firstInterpolatedFrame;  // 0: never within 2000 frames
  };
  for (const Case c : {Case{60.0f, 28}, Case{30.0f, 0}, Case{20.0f, 0}}) {
    SCOPED_TRACE(c.fps);
    FrameTimer timer;
    int first = 0;
    // Stops at the first frame that reaches the threshold; if none does, first keeps its 0, which
    // is the expected value for the slower rates.
    for (int frame = 1; frame <= 2000 && first == 0; ++frame) {
      timer.Update(1.0f / c.fps, c.fps, 4, 0.1f);
      if (timer.RollingAverageFps >= 30.0f) first = frame;
    }
    EXPECT_EQ(first, c.firstInterpolatedFrame);
  }
}

TEST(EntityViewCache, FollowingViewsSnapUntilTheFrameRateAllowsInterpolation) {
  Fixture f;
  const EntityRef a = Fixture::Spawn(f.Verified, kFollowing);
  f.Predict();
  f.Update(true, true);
  EntityView* view = f.Cache->GetView(a);
  f.Cache->SetTargetFrameRate(60.0f);
  // Edits the predicted frame directly, without a simulated pass, so the move can reach the view
  // only through UpdateViews.
  f.Predicted.Get<Simkit::Transform3D>(a).Position.X = Simkit::FP::FromInt(10);
  // Stops one frame short of the 28 found by the timer test. Each turn advances the clock, ticks
  // the world and then updates the views, which together make up one rendered frame.
  for (int frame = 1; frame <= 27; ++frame) {
    f.Clock.Advance(1.0 / 60.0);
    f.World.Tick();
    f.Update(false, false);
  }
  EXPECT_FLOAT_EQ(view->GetTransform().Position().x, 10.0f) << "snapping";
  f.Predicted.Get<Simkit::Transform3D>(a).Position.X = Simkit::FP::FromInt(20);
  f.Clock.Advance(1.0 / 60.0);
  f.World.Tick();
  f.Update(false, false);
  const float x = view->GetTransform().Position().x;
  // A snap would give exactly 20 and a view that was not updated would stay at 10; only
  // interpolation lands between them.
  EXPECT_GT(x, 10.0f);
  EXPECT_LT(x, 20.0f) << "the 28th frame moves part of the way";
}

TEST(EntityViewCache, MapPlacedViewsAreBoundToTheirMapEntities) {
  Fixture f;
  // The same id, 77, is set on the runtime config and on the MapData below, which ties this scene
  // object to the match's map.
  f.Runtime.Map.Id = 77;
  Zr::Engine::GameObject& map = f.World.CreateGameObject("Map");
  auto& data = map.AddComponent<Simkit::MapData>();
  data.Asset = 77;
  EntityView& crate = f.World.CreateGameObject("Crate", &map.GetTransform()).AddComponent<EntityView>();
  EntityView& unused = f.World.CreateGameObject("Unused", &map.GetTransform()).AddComponent<EntityView>();
  // A link's number is an index into this list: 0 is the crate and 1 stays unclaimed. The stray
  // entity's 5 lies past the two slots.
  data.MapEntityReferences = {&crate, &unused};
  std::vector<std::string> activated;
  f.Cache->EvtMapEntityActivated += [&](Frame&, EntityRef e, Zr::Engine::GameObject& o) {
    activated.push_back(e.ToString() + " " + o.Name());
  };

  const EntityRef e = f.Verified.Create();
  f.Verified.Add<Simkit::MapEntityLink>(e, Simkit::MapEntityLink{0});
  Simkit::Transform3D t{};
  t.Position.X = Simkit::FP::FromInt(3);
  t.Rotation = Simkit::FPQuaternion::Identity;
  f.Verified.Add<Simkit::Transform3D>(e, t);
  const EntityRef stray = f.Verified.Create();
  f.Verified.Add<Simkit::MapEntityLink>(stray, Simkit::MapEntityLink{5});
  f.Predict();
  f.Update(true, true);

  EXPECT_EQ(f.Cache->GetView(e), &crate);
  // The entity has no View component and its view was placed in the map, so there is no asset id
  // to record.
  EXPECT_EQ(crate.AssetGuid, 0u);
  EXPECT_EQ(crate.GetTransform().Position().x, 3.0f);
  // The object already carries the entity's name instead of "Crate" when the event is raised, and
  // the event comes once although two passes see the entity.
  EXPECT_EQ(activated, (std::vector<std::string>{e.ToString() + " " + e.ToString()}));
  EXPECT_FALSE(unused.GetGameObject().ActiveSelf()) << "a placed view no entity took is switched off";
  EXPECT_EQ(f.Cache->GetView(stray), nullptr);
  const std::string missing =
      "MapData on \"\" does not have a map entity slot with an index 5 (entity: " + stray.ToString() +
      "). EntityView will not be assigned. Make sure all baked data is up to date.";
  EXPECT_EQ(f.Logged, (std::vector<std::string>{missing, missing})) << "once per pass";

  // A map view whose entity goes is switched off, not pooled.
  Fixture::Kill(f.Verified, e);
  // The prediction must be copied again, or the predicted pass would still find the entity and
  // claim the crate.
  f.Predict();
  f.Update(true, true);
  EXPECT_EQ(f.Cache->GetView(e), nullptr);
  EXPECT_FALSE(crate.GetGameObject().ActiveSelf());
}

TEST(EntityViewCache, ACarriedEntitysViewHangsUnderItsParentsView) {
  Fixture f;
  // The carrier stands at x = 4 while the load's own transform stays at x = 0, so the load's view
  // can only reach 4 through its parent.
  const EntityRef carrier = Fixture::Spawn(f.Verified, kFollowing, 4.0f);
  const EntityRef load = Fixture::Spawn(f.Verified, kFollowing);
  ZibbleRaiders::Simulation::Child child{};
  child.ParentEntity = carrier;
  child.LocalTransform.Position.Y = Simkit::FP::FromInt(1);
  child.LocalTransform.Rotation = Simkit::FPQuaternion::Identity;
  f.Verified.Add<ZibbleRaiders::Simulation::Child>(load, child);
  f.Predict();
  f.Update(true, true);
  f.Cache->SetTargetFrameRate(60.0f);
  // Runs the 28 frames after which views interpolate, so the hierarchy is checked in that mode and
  // not while snapping.
  for (int frame = 1; frame <= 28; ++frame) {
    f.Clock.Advance(1.0 / 60.0);
    f.World.Tick();
    f.Update(false, false);
  }
  EntityView* carried = f.Cache->GetView(load);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->GetTransform().Parent(), &f.Cache->GetView(carrier)->GetTransform());
  EXPECT_EQ(carried->GetTransform().LocalPosition(), glm::vec3(0, 1, 0));
  EXPECT_FLOAT_EQ(carried->GetTransform().Position().x, 4.0f);
}

// Guards against a reused view being updated twice in a frame, once for each entity it has served.
TEST(EntityViewCache, AViewHandedOutAgainMovesOncePerFrame) {
  Fixture f;
  const EntityRef b = Fixture::Spawn(f.Verified, kFollowing);
  f.Predict();
  f.Update(true, true);
  EntityView* view = f.Cache->GetView(b);
  f.Cache->SetTargetFrameRate(60.0f);
  for (int frame = 1; frame <= 28; ++frame) {  // until interpolation
    f.Clock.Advance(1.0 / 60.0);
    f.World.Tick();
    f.Update(false, false);
  }
  // b goes and c takes its index and its view.
  Fixture::Kill(f.Verified, b);
  // The freed index is taken again at once, so c follows b in the same slot; the assert below
  // confirms that it also gets b's view.
  const EntityRef c = Fixture::Spawn(f.Verified, kFollowing);
  f.Predict();
  f.Update(true, true);
  ASSERT_EQ(f.Cache->GetView(c), view);
  f.Predicted.Get<Simkit::Transform3D>(c).Position.X = Simkit::FP::FromInt(6);
  f.Clock.Advance(1.0 / 60.0);
  f.World.Tick();
  f.Update(false, false);
  // From 0 towards 6 with a factor of 10/60, one step gives 1.0. A second step in the same frame
  // would add 5/6 and give about 1.83, far outside the tolerance.
  EXPECT_NEAR(view->GetTransform().Position().x, 6.0f * 10.0f / 60.0f, 1e-4f) << "one step of 10 x dt";
}
