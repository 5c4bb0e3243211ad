/*
 * Checks that zones keep track of who is inside them, that map items have physics only near the
 * characters, and that targeting components act for the right number of ticks. The zone tests run
 * no real overlaps: ZoneWorld sends the physics trigger signals by hand, the zone code updates
 * each zone's set, and ZoneProbe notes the arrivals and departures that are signalled in turn. The
 * other tests place entities in a plain CombatWorld, tick it and read the components back.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Systems/Zones/MapItemSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Zones/ZoneSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;
namespace Physics = Simkit::Physics;

// Records zone arrivals and departures as (entity, zone) pairs.
struct ZoneProbe : Simkit::SystemSignalsOnly, ISignalEntityAddedInZone, ISignalEntityRemovedFromZone {
  // Static because the schedule creates the probe itself and the tests hold no pointer to it. The
  // lists are therefore shared by every ZoneWorld, and two alive at once would mix their records.
  static inline std::vector<std::pair<EntityRef, EntityRef>> Added, Removed;
  ZoneProbe() : Simkit::SystemSignalsOnly("ZoneProbe") {}
  void EntityAddedInZone(Frame&, EntityRef target, EntityRef zone, Zone*) override {
    Added.push_back({target, zone});
  }
  void EntityRemovedFromZone(Frame&, EntityRef target, EntityRef zone, Zone*) override {
    Removed.push_back({target, zone});
  }
};

struct ZoneWorld : CombatWorld {
  ZoneWorld()
      : CombatWorld([](Simkit::SystemSchedule& s) {
          Testing::BuildDefaultSchedule(s);
          s.Add<ZoneProbe>();
        }) {
    // Drops what an earlier test recorded, and does so after the base constructor, so signals sent
    // while the world was being built do not count either.
    ZoneProbe::Added.clear();
    ZoneProbe::Removed.clear();
  }
  // A zone entity standing for the map's static collider `index`.
  EntityRef ZoneFor(std::int32_t index) {
    // The index links the zone to the calls of Trigger with the same number. Only one entity may
    // stand for an index, and a second call with it throws.
    const EntityRef z = F->Create();
    F->Add<Zone>(z, Zone{F->AllocateHashSet<EntityRef>()});
    F->Add<Enabled>(z, Enabled{1});
    F->Add<StaticColliderReference>(z, StaticColliderReference{index});
    return z;
  }
  // Stands in for the physics step: the signal is sent at once, without a tick, and no collider
  // with this index has to exist.
  void Trigger(bool enter, EntityRef entity, std::int32_t index) {
    Physics::TriggerInfo3D info{};
    info.Entity = entity;
    info.StaticColliderIndex = index;
    info.IsStatic = true;
    if (enter)
      F->Signal(&Physics::ISignalOnTriggerEnter3D::OnTriggerEnter3D,
                static_cast<const Physics::TriggerInfo3D&>(info));
    else
      F->Signal(&Physics::ISignalOnTriggerExit3D::OnTriggerExit3D,
                static_cast<const Physics::TriggerInfo3D&>(info));
  }
  // The component holds only a handle to the set, which has to be resolved through the frame that
  // allocated it.
  std::int32_t Inside(EntityRef zone) { return F->ResolveHashSet(F->Get<Zone>(zone).EntitiesInZone).Count(); }
};

TEST(GameZones, OverlappingZonesEachHoldTheEntityAndLeavingOneKeepsTheOther) {
  ZoneWorld w;
  Frame& f = w.f();
  const EntityRef a = w.ZoneFor(3), b = w.ZoneFor(4);
  const EntityRef runner = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Simulation::Character>(runner);
  w.Trigger(true, runner, 3);
  w.Trigger(true, runner, 4);
  w.Trigger(true, runner, 4);  // already inside: no second arrival
  w.Trigger(true, runner, 9);  // a static collider that is no zone
  // Four enters give two arrivals, because the repeat and the unknown index 9 add none.
  EXPECT_EQ(ZoneProbe::Added.size(), 2u);
  w.Trigger(false, runner, 3);
  EXPECT_EQ(w.Inside(a), 0);
  EXPECT_EQ(w.Inside(b), 1);
  ASSERT_EQ(ZoneProbe::Removed.size(), 1u);
  EXPECT_EQ(ZoneProbe::Removed[0], std::make_pair(runner, a));

  // Losing its Character (here, being destroyed) takes it out of every zone.
  f.Destroy(runner);
  w.Tick();
  EXPECT_EQ(w.Inside(b), 0);
  EXPECT_EQ(ZoneProbe::Removed.size(), 2u);
}

TEST(GameZones, DisablingAZoneLetsEveryoneGoAndEnablingAddsNobody) {
  ZoneWorld w;
  Frame& f = w.f();
  const EntityRef zone = w.ZoneFor(1);
  const EntityRef one = w.Target(V(0, 0, 0), 1, 100), two = w.Target(V(0, 0, 0), 2, 100);
  w.Trigger(true, one, 1);
  w.Trigger(true, two, 1);
  // Sends the signal directly and leaves the zone's Enabled component as it was. Enabling later
  // does not bring back those let go: each has to enter again, as `one` does below.
  f.Signal(&ISignalEnabledStateChanged::EnabledStateChanged, zone, false);
  EXPECT_EQ(ZoneProbe::Removed.size(), 2u);
  EXPECT_EQ(w.Inside(zone), 0);
  f.Signal(&ISignalEnabledStateChanged::EnabledStateChanged, zone, true);
  EXPECT_EQ(w.Inside(zone), 0);
  w.Trigger(true, one, 1);
  EXPECT_EQ(w.Inside(zone), 1);
  EXPECT_THROW(w.ZoneFor(1), Simkit::InvalidOperationError);  // one entity per static collider
}

// Bounds: the origin and every character, grown by half of PredictionAreaRadius (40 in the
// content): with characters between x = 50 and 100, items from just below -20 up to 120 keep
// their physics, the edge included.
TEST(GameMapItems, PhysicsOnlyWithinTheBoundsAroundTheCharacters) {
  CombatWorld w;
  Frame& f = w.f();
  f.SetNumber(90);
  // The origin counts too, so the range before growing is 0 to 100 and not 50 to 100. Without it
  // the lower limit would be 30 and `low` would lie outside.
  for (int x : {50, 100}) {
    const EntityRef c = f.Create();
    f.Add<Simulation::Character>(c);
    f.Add<Transform3D>(c, Transform3D{V(x, 0, 0), FPQuaternion::Identity});
  }
  auto item = [&](FP x) {
    const EntityRef e = w.Target(V(x, FP::Zero, FP::Zero), 0, 0);
    f.Add<MapItem>(e);
    f.Add<Physics::PhysicsBody3D>(e, Physics::PhysicsBody3D::CreateKinematic());
    return e;
  };
  // One raw unit, 1/65536, separates inside from outside. At the low end -20 minus one unit is
  // still in and minus two is out, while at the high end 120 is in and 120 plus one unit is out.
  const FP lowEdge = FP::FromInt(-20) - FP::FromRaw(1);
  const EntityRef low = item(lowEdge), tooLow = item(lowEdge - FP::FromRaw(1));
  const EntityRef high = item(FP::FromInt(120)), tooHigh = item(FP::FromInt(120) + FP::FromRaw(1));
  EXPECT_TRUE(f.Get<MapItem>(low).InPhysicsBounds);
  w.Tick();  // frame 90, verified
  for (EntityRef e : {low, high}) {
    EXPECT_TRUE(f.Get<MapItem>(e).InPhysicsBounds);
    EXPECT_TRUE(f.Get<Physics::PhysicsCollider3D>(e).IsEnabled());
  }
  for (EntityRef e : {tooLow, tooHigh}) {
    EXPECT_FALSE(f.Get<MapItem>(e).InPhysicsBounds);
    EXPECT_FALSE(f.Get<Physics::PhysicsCollider3D>(e).IsEnabled());
    EXPECT_FALSE(f.Get<Physics::PhysicsBody3D>(e).IsEnabled());
  }
  // Predicted frames and frames off the 30-frame beat leave it alone.
  f.Get<Transform3D>(low).Position = V(500, 0, 0);
  // These ticks run frames 91 to 119, between two beats. The next is frame 120, on the beat but
  // marked as not verified, so the item at x = 500 keeps its flag both times.
  w.Ticks(29);
  EXPECT_TRUE(f.Get<MapItem>(low).InPhysicsBounds);
  f.SetVerified(false);
  w.Tick();
  EXPECT_TRUE(f.Get<MapItem>(low).InPhysicsBounds);
}

TEST(GameTargeting, SetTargetAsParentActsOnceAndTargetingFlagsLastAFrame) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(1, 0, 0), 1, 100);
  f.Add<AimTarget>(target);
  const EntityRef follower = w.Target(V(3, 0, 0), 1, 0);
  f.Add<TargetReference>(follower, TargetReference{target});
  f.Add<SetTargetAsParent>(follower);
  f.Add<SetTargetingFlags>(follower,
                           SetTargetingFlags{TargetingFlags::None, TargetingFlags::TargetedByRepairDrone});
  const EntityRef late = w.Target(V(3, 0, 0), 1, 0);
  // Refers to an entity the test did not create. The request is still used up, but no Child is
  // added.
  f.Add<TargetReference>(late, TargetReference{EntityRef{12345, 7}});
  f.Add<SetTargetAsParent>(late);
  w.Tick();
  EXPECT_EQ(f.Get<Child>(follower).ParentEntity, target);
  // The follower keeps its place in the world, so its local position is the difference, 3 - 1 = 2.
  EXPECT_EQ(f.Get<Child>(follower).LocalTransform.Position, V(2, 0, 0));
  EXPECT_FALSE(f.Has<SetTargetAsParent>(follower));
  EXPECT_FALSE(f.Has<Child>(late));
  EXPECT_FALSE(f.Has<SetTargetAsParent>(late));
  EXPECT_EQ(f.Get<AimTarget>(target).GetCombinedFlags() & TargetingFlags::TargetedByRepairDrone,
            TargetingFlags::TargetedByRepairDrone);
  // The source has to go before the second tick, which then finds nothing to set the flag again
  // and leaves it cleared.
  f.Remove<SetTargetingFlags>(follower);
  w.Tick();
  EXPECT_EQ(f.Get<AimTarget>(target).PerFrameEnabledFlags, TargetingFlags::None);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
