/*
 * Tests how entities come into being, belong together and go away, and how the map creates, harms
 * and triggers them. Each test builds its own match world and either calls a system's static
 * functions directly or ticks the world to let the schedule do the work. Destruction takes two
 * steps, first pending and then committed, so some tests check the pending mark and others tick
 * before they expect the entity gone. Map events and parenting build on links between entities,
 * which the small helper structs set up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityEventSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/StaticColliderReferenceSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Map/ZRMapSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Simkit::Physics::PhysicsBody3D;
using Testing::MatchWorld;

TEST(GameEntityEvents, SpawnsTakeATeamFromTheCallerOrTheSpawnerAndItsVelocity) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef spawner = f.Create();
  f.Add<Transform3D>(spawner, Transform3D::Create({FP::One, FP::Zero, FP::Zero}));
  const AssetRef<EntityPrototype> bullet{1340};
  // Neither a team nor a spawner's team: nothing is spawned (and the tick goes on).
  EXPECT_FALSE(
      EntityEventSystem::SpawnEntity(f, bullet, spawner, {}, {}, std::nullopt, std::nullopt, {}, {}, 0)
          .IsValid());
  // Added after the refused spawn above, so the same spawner shows both outcomes: without a team
  // nothing appears, with one the spawn takes it over.
  f.Add<Team>(spawner, Team{2});
  PhysicsBody3D body = PhysicsBody3D::CreateDynamic(FP::One, Shape3D::CreateSphere(FP::Half));
  body.Velocity = {FP::FromInt(3), FP::Zero, FP::Zero};
  f.Add<PhysicsBody3D>(spawner, body);
  // No team is passed, so the shot gets team 2 from its spawner. The last argument, 1340, ends up
  // in the shot's DamageAssetReference.
  const EntityRef shot = EntityEventSystem::SpawnEntity(f, bullet, spawner, {}, {}, std::nullopt,
                                                        FPVector3{FP::Zero, FP::One, FP::Zero}, {}, {}, 1340);
  ASSERT_TRUE(f.Exists(shot));
  EXPECT_EQ(GetTeamId(f, shot), 2);
  EXPECT_EQ(GetOwningEntity(f, shot), spawner);
  EXPECT_EQ(f.Get<Projectile>(shot).Velocity, body.Velocity);  // asked for none, inherits the spawner's
  EXPECT_EQ(f.Get<DamageAssetReference>(shot).Id, 1340u);
  // A team passed by the caller goes before the spawner's own: 1 is asked for and the spawner's 2
  // is ignored.
  EXPECT_EQ(
      GetTeamId(f, EntityEventSystem::SpawnEntity(f, bullet, spawner, {}, {}, 1, std::nullopt, {}, {}, 0)),
      1);
}

TEST(GameEntityEvents, DeathActionsBelongToTheKiller) {
  MatchWorld w;
  Frame& f = *w.F;
  auto prototype = std::make_unique<EntityPrototype>();
  prototype->Id = 990020;
  auto onDeath = std::make_unique<OnDeathPrototype>();
  SpawnAction spawn{};
  spawn.EntityPrototype = AssetRef<EntityPrototype>{1340};
  spawn.SourceIsOwner = true;
  // Two equal actions must give two entities; the count at the end would show a list that is run
  // just once.
  onDeath->Actions.Spawn = {spawn, spawn};
  onDeath->Actions.Destroy = true;
  prototype->Components.push_back(std::make_unique<Transform3DPrototype>());
  prototype->Components.push_back(std::move(onDeath));
  // The asset store takes ownership and the local pointer is empty afterwards, so the prototype
  // has to be complete by now.
  w.Assets.Add(std::move(prototype));
  const EntityRef barrel = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{990020});
  const EntityRef killer = f.Create();
  DamageInfo info{};
  info.TargetEntity = barrel;
  info.SourcePlayer = killer;
  info.SourceTeamId = 1;
  // Raises the death signal directly, with no health or damage involved. The barrel has neither
  // team nor owner, so what its spawns carry can come only from the DamageInfo.
  f.Signal(&ISignalEntityDied::EntityDied, info);
  std::int32_t spawned = 0;
  for (auto [e, owner] : f.Filter<Owner>()) {
    EXPECT_EQ(owner->OwnerPlayer, killer);
    EXPECT_EQ(GetTeamId(f, e), 1);
    ++spawned;
  }
  EXPECT_EQ(spawned, 2);
  // The entity is marked but still there until destroys are committed, which happens in a tick.
  EXPECT_TRUE(f.IsDestroyPending(barrel));
}

struct Chain {
  EntityRef Root, Middle, Leaf;
};
// Links the leaf to the middle before the middle to the root, so the links are made from the
// bottom up. The follow-up of positions has to go by ancestry; going by creation order would place
// the leaf by an old middle position.
Chain MakeChain(Frame& f) {
  Chain c{f.Create(), f.Create(), f.Create()};
  for (const EntityRef e : {c.Root, c.Middle, c.Leaf}) f.Add<Transform3D>(e, Transform3D{});
  EntityParentingSystem::ParentEntity(f, c.Leaf, c.Middle, false)->LocalTransform.Position = {
      FP::Zero, FP::Zero, FP::One};
  EntityParentingSystem::ParentEntity(f, c.Middle, c.Root, false)->LocalTransform.Position = {
      FP::One, FP::Zero, FP::Zero};
  return c;
}

TEST(GameParenting, ChildrenFollowTheirAncestorsOncePerFrame) {
  MatchWorld w;
  Frame& f = *w.F;
  const Chain c = MakeChain(f);
  f.Get<Transform3D>(c.Root).Rotation = FPQuaternion::FromYaw(FP::FromInt(90));
  w.Tick();
  // A yaw of 90 degrees turns the local offset (1, 0, 0) into (0, 0, -1).
  EXPECT_EQ(f.Get<Transform3D>(c.Middle).Position, (FPVector3{FP::Zero, FP::Zero, -FP::One}));
  const FPVector3 leaf = f.Get<Transform3D>(c.Leaf).Position;
  // The leaf's offset (0, 0, 1) turns into (1, 0, 0), and with the middle at (0, 0, -1) it lands
  // on (1, 0, -1). Rounded, because fixed-point rotation through two levels need not be exact.
  EXPECT_EQ(FPMath::RoundToInt(leaf.X), 1);
  EXPECT_EQ(FPMath::RoundToInt(leaf.Z), -1);
  // A tick advances the frame number after its update, so the frame just simulated is Number() -
  // 1.
  EXPECT_EQ(f.Get<Child>(c.Leaf).LastUpdatedFrame, f.Number() - 1);
  // The list works on this stack array, so its capacity of 4 has to hold the whole hierarchy. The
  // count of 3 includes the root itself.
  EntityRef storage[4];
  UnsafeList<EntityRef> hierarchy(storage, 4);
  EntityParentingSystem::CollectHierarchy(f, c.Root, hierarchy);
  EXPECT_EQ(hierarchy.Count(), 3);
}

TEST(GameParenting, ALivingParentLetsGoADestroyedOrDisabledOneTakesItsChildren) {
  MatchWorld w;
  Frame& f = *w.F;
  Chain c = MakeChain(f);
  // Parent sits on the entity that has children and Child on the one that follows. Removing Parent
  // from a living entity frees the children and leaves them alive.
  f.Remove<Parent>(c.Root);
  EXPECT_FALSE(f.Has<Child>(c.Middle));
  EXPECT_TRUE(f.Exists(c.Middle));
  // Removing the only child removes the parent's list as well.
  EntityParentingSystem::UnparentEntity(f, c.Leaf);
  EXPECT_FALSE(f.Has<Parent>(c.Middle));

  c = MakeChain(f);
  // Destroying the root has to pass down both levels: the leaf goes too, although its direct
  // parent was not destroyed by hand.
  f.Destroy(c.Root);
  w.Tick();
  EXPECT_FALSE(f.Exists(c.Middle));
  EXPECT_FALSE(f.Exists(c.Leaf));

  c = MakeChain(f);
  // Enabled first, so that the next call is a real change; setting the state an entity already has
  // raises nothing.
  SetEnabled(f, c.Root, true);
  SetEnabled(f, c.Root, false);
  EXPECT_TRUE(f.IsDestroyPending(c.Middle));
}

TEST(GameEnabling, ExclusiveTagsAndGroups) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef a = f.Create(), b = f.Create();
  for (const EntityRef e : {a, b})
    f.Add<EnabledExclusiveTag>(e, EnabledExclusiveTag{FixedText<8>::Create("gate")});
  std::int32_t changes = 0;
  // Events are counted when a tick hands them over, so the sums are right only after a Tick. The
  // first one delivers three: a on, b on, and a off because b shares its tag.
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records()) changes += r.Id == EventEnabledStateChanged::Id ? 1 : 0;
  };
  SetEnabled(f, a, true);
  SetEnabled(f, b, true);
  EXPECT_FALSE(IsEnabled(f, a));
  EXPECT_TRUE(IsEnabled(f, b));
  SetEnabled(f, b, true);  // unchanged: nothing raised
  w.Tick();
  EXPECT_EQ(changes, 3);
  // With the initialization flag the event is raised although b is already enabled, which takes
  // the count from 3 to 4.
  SetEnabled(f, b, true, /*isInitialization=*/true);
  w.Tick();
  EXPECT_EQ(changes, 4);
}

TEST(GameLifecycle, DestroyTimersDespawnersAndStaticColliderReferences) {
  MatchWorld w;
  Frame& f = *w.F;
  const EntityRef timed = f.Create();
  f.Add<DestroyTimer>(timed, DestroyTimer{EntityDestroyType::Destroy, 0, FP::Half});
  // Far from its origin: gone after the delay of verified time only.
  const EntityRef origin = f.Create();
  f.Add<Transform3D>(origin, Transform3D{});
  const EntityRef strayed = f.Create();
  f.Add<Transform3D>(strayed, Transform3D::Create({FP::FromInt(50), FP::Zero, FP::Zero}));
  f.Add<Despawner>(strayed, Despawner{origin, FP::One, FP::FromInt(10), FP::Zero});
  // 20 ticks are a third of a second, less than the half second of the timer and the full second
  // of the despawner.
  w.Run(20);
  EXPECT_TRUE(f.Exists(timed));
  // 200 predicted ticks, more than three seconds: enough for the destroy timer, which counts them,
  // while the despawner must not move on.
  for (std::int32_t i = 0; i < 200; ++i) w.Tick(false);
  EXPECT_TRUE(f.Exists(strayed));
  EXPECT_FALSE(f.Exists(timed));
  w.Run(70);
  EXPECT_FALSE(f.Exists(strayed));

  const EntityRef first = f.Create();
  f.Add<StaticColliderReference>(first, StaticColliderReference{3});
  EntityRef found{};
  EXPECT_TRUE(StaticColliderReferenceSystem::TryGetStaticColliderEntity(f, 3, found));
  EXPECT_EQ(found, first);
  const EntityRef second = f.Create();
  // An index may belong to one entity at a time, since the lookup returns a single one. Adding it
  // again throws instead of replacing the first.
  EXPECT_THROW(f.Add<StaticColliderReference>(second, StaticColliderReference{3}),
               Simkit::InvalidOperationError);
}

// ---- the map ----

// Records the damage the map deals.
struct DamageLog final : Simkit::SystemSignalsOnly, ISignalDealDamage {
  DamageLog() : Simkit::SystemSignalsOnly("DamageLog") {}
  std::vector<DamageInfo> Hits;
  void DealDamage(Frame&, DamageInfo& info) override { Hits.push_back(info); }
};

TEST(GameMapSystem, TheMapsEntitiesExistFromTheFirstFrame) {
  MatchWorld w(MatchWorld::Ground::PracticeMap);
  Frame& f = *w.F;
  const ZRMap& map = *GetFrameMap(f);
  std::int32_t linked = 0;
  for (auto [e, link] : f.Filter<Simkit::MapEntityLink>()) {
    ++linked;
    // The link's index is the entity's position in the map's list, which leads from a live entity
    // back to the data it was made from.
    const MapEntity& entry = map.Entities[static_cast<std::size_t>(link->Index)];
    const Transform3D* t = f.Find<Transform3D>(e);
    if (t == nullptr) continue;
    // Map positions are given relative to the terrain, so the expected world position has to go
    // through the terrain mesh first.
    EXPECT_EQ(t->Position, map.Procedural->TerrainMesh.FromRelativeHeight(entry.Position));
    if (f.Has<Team>(e)) {
      EXPECT_EQ(GetTeamId(f, e), entry.Team);
    }
  }
  EXPECT_EQ(linked, 14);  // the static pieces are colliders, not entities
  EXPECT_TRUE(f.GetSingletonEntity<GameModeComponent>().IsValid());
  // Both spawn shields protect their own team, and the pads have their launch surface.
  std::vector<TeamFlags> shields;
  for (auto [e, zone] : f.Filter<InvulnerabilityZone>()) shields.push_back(zone->TeamFilter);
  EXPECT_EQ(shields, (std::vector<TeamFlags>{TeamFlags::Team1, TeamFlags::Team2}));
  for (auto [e, pad, collider] : f.Filter<JumpPad, Simkit::Physics::PhysicsCollider3D>())
    EXPECT_EQ(collider->Shape.UserTag, 1);
  // A character placed on the terrain stands on it.
  const EntityRef character = Testing::PlaceCharacter(
      f, w.Connect(0),
      map.Procedural->TerrainMesh.FromRelativeHeight({FP::FromInt(24), FP::Zero, FP::FromInt(24)}));
  w.Run(30);
  EXPECT_TRUE(f.Get<Character>(character).OnGround());
  // What falls below the map is destroyed.
  f.Get<Transform3D>(character).Position.Y = FP::FromInt(-30);
  w.Tick();
  EXPECT_FALSE(f.Exists(character));
}

TEST(GameMapSystem, AMapEventNamingAnEntityOffTheMapStopsTheStart) {
  MatchWorld w(MatchWorld::Ground::PracticeMap);
  auto prototype = std::make_unique<EntityPrototype>();
  prototype->Id = 990040;
  prototype->Path = "Test/FarEvent";
  auto event = std::make_unique<MapEventPrototype>();
  MapEventAction action{};
  action.TargetEntities = {MapEntityRef{99}};
  event->Actions = {action};
  prototype->Components.push_back(std::move(event));
  w.Assets.Add(std::move(prototype));
  // The test adds its entry to the map asset itself and takes it off again at the end, so the
  // asset is left as it was.
  auto& map = const_cast<ZRMap&>(*GetFrameMap(*w.F));
  MapEntity entry{};
  entry.Asset = AssetRef<AssetObject>{990040};
  map.Entities.push_back(entry);
  // The world's own frame already has its map entities, so the start is tried again on a fresh
  // frame that shares the context.
  auto frame = std::make_unique<Frame>(MakeFrameConfig(), w.F->Context());
  try {
    ZRMapSystem::InitMap(*frame, map);
    ADD_FAILURE() << "accepted";
  } catch (const Simkit::FormatError& e) {
    // Checks the text and not just the error type: it has to name the prototype, the member and
    // the index so that a content author can find the entry.
    EXPECT_NE(
        std::string(e.what()).find("\"Test/FarEvent\" member \"Actions.TargetEntities\": map entity 99"),
        std::string::npos)
        << e.what();
  }
  map.Entities.pop_back();
}

TEST(GameMapSystem, HarmfulGroundHurtsEveryFifthFrameThroughTheDamageRoad) {
  DamageLog* log = nullptr;
  // The schedule owns the log and the pointer refers into it, so it may be used as long as the
  // world lives.
  MatchWorld w(MatchWorld::Ground::Floor, [&](Simkit::SystemSchedule& s) { log = &s.Add<DamageLog>(); });
  Frame& f = *w.F;
  TerrainPalette palette;
  palette.GroundTypes.resize(2);
  for (auto& g : palette.GroundTypes) {
    g.DamagePerSecond = FP::FromInt(30);
    g.Height = FP::FromInt(2);
  }
  palette.GroundTypes[1].WaterHeight = FP::FromInt(4);
  ZRMap map;
  map.Width = map.Height = 16;
  // A map of 16 x 16 cells has 17 x 17 corners, stored row by row at y * 17 + x. The loop gives
  // type 1 to columns 8 to 16, so an entity at X = 1 stands on type 0 and one at X = 10 on type 1.
  map.GroundTypeMap.assign(17 * 17, 0);
  for (std::int32_t x = 8; x <= 16; ++x)
    for (std::int32_t y = 0; y <= 16; ++y) map.GroundTypeMap[static_cast<std::size_t>(y * 17 + x)] = 1;
  struct Case {
    FP X, Y;
    bool Vehicle;
    std::int32_t Amount;
  } cases[] = {{FP::One, FP::FromRaw(190000), false, 3},  // Height 2: hurt up to 3
               {FP::One, FP::FromRaw(200000), false, 0},
               {FP::One, FP::FromInt(1), true, 12},               // vehicles four times
               {FP::FromInt(10), FP::FromRaw(260000), false, 3},  // water above the ground: up to 4
               {FP::FromInt(10), FP::FromRaw(270000), false, 0}};
  for (const Case& c : cases) {
    const EntityRef e = f.Create();
    f.Add<Transform3D>(e, Transform3D::Create({c.X, c.Y, FP::One}));
    f.Add<Health>(e, Health{100, 0, 0, 100, false});
    if (c.Vehicle) f.Add<Vehicle>(e);
    log->Hits.clear();
    // Called directly with the local map and palette, so no tick has to be timed to a fifth frame.
    ZRMapSystem::UpdateGroundDamagePerSecond(f, map, palette);
    if (c.Amount == 0) {
      EXPECT_TRUE(log->Hits.empty());
    } else {
      ASSERT_EQ(log->Hits.size(), 1u);
      EXPECT_EQ(log->Hits[0].Amount, c.Amount);
      EXPECT_EQ(log->Hits[0].DamageType, DamageType::DamageZone);
      EXPECT_TRUE(log->Hits[0].IgnoreDamageReduction);
      EXPECT_FALSE(log->Hits[0].SourcePlayer.IsValid());
    }
    f.Destroy(e);
    // Commits at once, so the next case finds no other entity that could add a hit.
    f.CommitDestroys();
  }
}

// A map event that waits two seconds, then needs its trigger to hold for one more, and then
// enables the door. The event starts out disabled, so nothing runs until a test enables it.
struct EventWorld : MatchWorld {
  EntityRef Event, Switch, Door;
  EventWorld() {
    Switch = F->Create();
    Door = F->Create();
    F->Add<Simkit::MapEntityLink>(Switch, Simkit::MapEntityLink{0});
    F->Add<Simkit::MapEntityLink>(Door, Simkit::MapEntityLink{1});
    auto prototype = std::make_unique<EntityPrototype>();
    prototype->Id = 990030;
    auto event = std::make_unique<MapEventPrototype>();
    event->PreTriggerTimeSeconds = FP::Two;
    event->PreActionTimeSeconds = FP::One;
    MapEventTrigger trigger{};
    trigger.Type = MapEventTriggerType::IsEnabled;
    // References to map entities count from one while links count from zero: 1 is the switch with
    // link 0, and 2 below is the door with link 1.
    trigger.TargetEntity = MapEntityRef{1};
    event->Triggers = {trigger};
    MapEventAction action{};
    action.Type = MapEventActionType::SetEnabled;
    action.TargetEntities = {MapEntityRef{2}};
    action.Enable = true;
    event->Actions = {action};
    prototype->Components.push_back(std::move(event));
    Assets.Add(std::move(prototype));
    Event = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{990030});
  }
};

TEST(GameMapEvents, FireOnceAfterTheirTriggersHeldLongEnough) {
  EventWorld w;
  Frame& f = *w.F;
  SetEnabled(f, w.Event, true);
  SetEnabled(f, w.Switch, true);
  const std::int32_t enabledAt = f.Number();
  std::int32_t firedAt = -1;
  for (std::int32_t i = 0; i < 400 && firedAt < 0; ++i) {
    // The switch drops out once: the triggers must hold again for a second after.
    if (i == 150) SetEnabled(f, w.Switch, false);
    if (i == 151) SetEnabled(f, w.Switch, true);
    w.Tick();
    // The tick has already moved the number on, so the frame in which the door opened is one less.
    if (IsEnabled(f, w.Door)) firedAt = f.Number() - 1;
  }
  ASSERT_GT(firedAt, 0);
  EXPECT_GE(firedAt - enabledAt, 180);         // no earlier than 2 + 1 seconds
  // By frame 150 the 120 frames of waiting are over and about 30 of the 60 holding frames have
  // passed. The gap throws those away, so the earliest opening moves from 180 to 210.
  EXPECT_GE(firedAt - (enabledAt + 150), 60);  // a full second after the failed frame
  EXPECT_FALSE(IsEnabled(f, w.Event));         // once per enabling
}

TEST(GameMapEvents, AFalseTriggerHoldsWhileItsConditionDoesNot) {
  EventWorld w;
  Frame& f = *w.F;
  // Changes the prototype in place, which is possible because this test has its own world and
  // assets.
  auto& prototype = const_cast<MapEventPrototype&>(
      GetComponentPrototype<MapEventPrototype>(f, f.Get<MapEvent>(w.Event).Prototype));
  // Turns the condition around: the trigger now counts as met while the switch is off. With both
  // times at zero the event fires as soon as that is so.
  prototype.Triggers[0].True = false;
  prototype.PreTriggerTimeSeconds = FP::Zero;
  prototype.PreActionTimeSeconds = FP::Zero;
  SetEnabled(f, w.Event, true);
  SetEnabled(f, w.Switch, true);
  w.Run(5);
  EXPECT_FALSE(IsEnabled(f, w.Door));
  SetEnabled(f, w.Switch, false);
  w.Run(2);
  EXPECT_TRUE(IsEnabled(f, w.Door));
}

TEST(GameZoneMaps, CellsAreStoredOnlyWhileAnyBitIsSet) {
  ZoneMapPrototype zones;
  zones.GridSize = FP::Two;
  zones.SetZoneValue({-3, 5}, true);
  EXPECT_TRUE(zones.GetZoneValue(Int2{-3, 5}));
  // With a grid size of 2, X = -5 is cell -2.5 and Z = 11 is cell 5.5, rounded down to (-3, 5).
  // Cutting off towards zero would give -2 and miss the cell.
  EXPECT_TRUE(zones.GetZoneValue(FPVector3{FP::FromInt(-5), FP::Zero, FP::FromInt(11)}));
  EXPECT_EQ(zones.AllCells().size(), 1u);
  Int2 nearest{};
  ASSERT_TRUE(zones.FindNearestSetValue({-3, 5}, nearest, 20));
  EXPECT_EQ(nearest, (Int2{-3, 5}));
  ASSERT_TRUE(zones.FindNearestSetValue({0, 0}, nearest, 20));
  EXPECT_EQ(nearest, (Int2{-3, 5}));
  // Save writes the cells into CellIndices and CellData, and Load builds them again from these.
  // The copy gets no grid size, so it is asked by cell and not by position.
  zones.Save();
  ZoneMapPrototype copy;
  copy.CellIndices = zones.CellIndices;
  copy.CellData = zones.CellData;
  copy.Load();
  EXPECT_TRUE(copy.GetZoneValue(Int2{-3, 5}));
  // Clearing the last set bit must drop the stored cell as well, so that the search below finds
  // nothing instead of an empty cell.
  zones.SetZoneValue({-3, 5}, false);
  EXPECT_TRUE(zones.AllCells().empty());
  EXPECT_FALSE(zones.FindNearestSetValue({0, 0}, nearest, 20));
  EXPECT_FALSE(ZoneMapPrototype::IsValidCellPosition({40000, 0}));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
