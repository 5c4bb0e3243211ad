/*
 * Plays building, repair and drones through on a frame with the authored content plus a few assets
 * of its own. A repair pulse is an entity aimed at a target; a tick turns it into progress on a
 * site or health on a structure, and credits the player who owns it. A full site creates its
 * structure as a child and resets its progress. Several effects, such as targeting flags and a
 * drone's new target, show up only a tick later, so the number of ticks between checks matters.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Systems/Construction/BuildSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Construction/RepairSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;
namespace Physics = Simkit::Physics;

// The site 96002 starts at its full requirement of 10 and builds the shed 96001. The drone 96003
// has no gravity, so it keeps its height without any force while it deploys.
constexpr const char* kConstruction = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Shed", "Id": 96001, "Components": [{"$type": "Transform3DPrototype"},
    {"$type": "TeamPrototype"}]},
  {"$type": "EntityPrototype", "Path": "Test/BuiltSite", "Id": 96002, "Components": [
    {"$type": "Transform3DPrototype", "Position": {"X": 4, "Y": 0, "Z": 2}, "Rotation": {"X": 0, "Y": 90, "Z": 0}},
    {"$type": "BuildablePrototype", "Prototype": 96001, "ProgressAmount": 10, "ProgressRequireAmount": 10,
     "BuildLocalPosition": {"X": 0, "Y": 0, "Z": 1}}]},
  {"$type": "EntityPrototype", "Path": "Test/Drone", "Id": 96003, "Components": [
    {"$type": "Transform3DPrototype"},
    {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 0.3}, "Layer": 3},
    {"$type": "PhysicsBody3DPrototype", "Mass": 2, "GravityScale": 0},
    {"$type": "HealthPrototype", "Amount": 30, "MaxAmount": 30},
    {"$type": "TargetReferencePrototype"},
    {"$type": "DronePrototype", "Acceleration": 20, "MaxSpeed": 8, "VerticalAcceleration": 20, "TargetVerticalOffset": 2,
     "FollowRadius": 2, "RandomOffsetRadius": 1, "RandomOffsetInterval": 1, "DeployTime": 0.5,
     "AccelerationLeaningFactor": 0.1, "TurningTorque": 1, "LeaningTorque": 1, "ExpireIfTargetIsEnemy": true}]}
]})";

// The extra assets must be loaded before a test creates from their ids. Engineer is a player
// entity on team 1 with a score but no character, which is enough to receive credit.
struct BuildWorld : CombatWorld {
  EntityRef Engineer;
  BuildWorld() {
    Load(kConstruction);
    Engineer = Player(1);
  }
  // Uses the authored site 1361, which needs 100 progress. The team decides whether the engineer's
  // pulses count.
  EntityRef Site(std::int32_t team) {
    const EntityRef site = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{1361});
    F->Set<Team>(site, Team{team});
    F->Get<Transform3D>(site).Position = V(3, 0, 3);
    return site;
  }
  // One repair pulse of the wrench, aimed at target.
  EntityRef Pulse(EntityRef target) {
    const EntityRef pulse = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{1347});
    F->Set<TargetReference>(pulse, TargetReference{target});
    F->Set<Team>(pulse, Team{1});
    // The pulse has no character behind it; the second member names the player, and that is who
    // gets the score.
    F->Set<Owner>(pulse, Owner{EntityRef::None, Engineer});
    return pulse;
  }
};

// The must-show: an engineer's turret site is built by repair pulses, the turret is damaged and
// repaired, then destroyed, and the site is free to build again.
TEST(GameConstruction, ATurretIsBuiltRepairedAndDestroyed) {
  // One pulse adds 20 to a site and works for one tick, so four of them give 80 and the fifth
  // completes it. Progress then returns to 0, and the score stands at 100 for repair and 1 for the
  // completed building.
  BuildWorld w;
  Frame& f = w.f();
  const EntityRef site = w.Site(1);
  EXPECT_TRUE(EnumUtil::HasFlag(f.Get<AimTarget>(site).Flags, TargetingFlags::Buildable));
  for (int i = 0; i < 4; ++i) {
    w.Pulse(site);
    w.Tick();
  }
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 80);
  EXPECT_TRUE(EnumUtil::HasFlag(f.Get<AimTarget>(site).Flags, TargetingFlags::Damageable));
  EXPECT_EQ(w.Score(w.Engineer, ScoreType::Repair), 80);
  w.Pulse(site);
  w.Tick();
  const EntityRef turret = f.Get<Buildable>(site).BuiltEntity;
  ASSERT_TRUE(f.Exists(turret));
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 0);
  EXPECT_EQ(w.Score(w.Engineer, ScoreType::BuildingComplete), 1);
  EXPECT_EQ(f.Get<Child>(turret).ParentEntity, site);
  EXPECT_EQ(f.Get<Transform3D>(turret).Position, V(3, 0, 3));
  // The site's flags follow one tick after the structure appears, so checking them right after the
  // fifth pulse would be too early.
  w.Tick();
  EXPECT_FALSE(EnumUtil::HasFlag(f.Get<AimTarget>(site).Flags, TargetingFlags::Buildable));
  // The site hands its team on through AssignEntityTeam; here it is set as the team system would.
  f.Get<Team>(turret).TeamId = 1;

  // Shot at by the other team, then repaired: a pulse heals 15 and scores it.
  DamageInfo hit = DamageInfo::Create(turret, EntityRef::None, EntityRef::None, 2, 100, DamageType::Bullet, 0,
                                      false, FPVector3::Zero);
  // The signal deals its damage at once, without a tick. The turret drops by 100 to 150, and the
  // pulse that follows brings it to 165.
  f.Signal(&ISignalDealDamage::DealDamage, hit);
  EXPECT_EQ(w.HealthOf(turret), 150);
  w.Pulse(turret);
  w.Tick();
  EXPECT_EQ(w.HealthOf(turret), 165);
  EXPECT_EQ(w.Score(w.Engineer, ScoreType::Repair), 100 + 15);
  // A pulse on a site that holds its structure builds nothing.
  w.Pulse(site);
  w.Tick();
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 0);

  DamageInfo kill = DamageInfo::Create(turret, EntityRef::None, EntityRef::None, 2, 1000,
                                       DamageType::Explosion, 0, false, FPVector3::Zero);
  f.Signal(&ISignalDealDamage::DealDamage, kill);
  // Health can run out at the signal, but the entity is checked only after this tick. The next
  // tick gives the site its Buildable flag back, and a new pulse starts again from 0 to 20.
  w.Tick();
  EXPECT_FALSE(f.Exists(turret));
  w.Tick();
  EXPECT_TRUE(EnumUtil::HasFlag(f.Get<AimTarget>(site).Flags, TargetingFlags::Buildable));
  w.Pulse(site);
  w.Tick();
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 20);
}

TEST(GameConstruction, ProgressIsCappedAtTheRequirementAndReportedAsAdded) {
  BuildWorld w;
  Frame& f = w.f();
  const EntityRef site = w.Site(1);
  f.Get<Buildable>(site).ProgressAmount = 90;
  // Called directly and without a tick, so the event is still there to read. From 90 of 100 only
  // 10 of the 25 fit, and both the event and the score give those 10, not the amount asked for or
  // the new total.
  RepairSystem::RepairBuildable(f, EntityRef::None, w.Engineer, site, 25);
  const auto changed = w.Events<EventBuildableProgressChanged>();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].ProgressAmount, 10);
  EXPECT_EQ(w.Score(w.Engineer, ScoreType::Repair), 10);
  EXPECT_EQ(w.Score(w.Engineer, ScoreType::BuildingComplete), 1);
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 0);
  EXPECT_TRUE(f.Exists(f.Get<Buildable>(site).BuiltEntity));
}

TEST(GameConstruction, ARepairSourceOnAnEnemyTicksButNeitherHealsNorBuilds) {
  BuildWorld w;
  Frame& f = w.f();
  const EntityRef tank = w.Target(V(0, 0, 0), 2, 400);
  // Lowered well below the maximum of 400 so that healing would be visible: a pulse that ignored
  // teams would leave 115.
  f.Get<Health>(tank).Amount = 100;
  const EntityRef enemySite = w.Site(2);
  const EntityRef a = w.Pulse(tank);
  w.Pulse(enemySite);
  w.Tick();
  EXPECT_EQ(w.HealthOf(tank), 100);
  EXPECT_EQ(f.Get<Buildable>(enemySite).ProgressAmount, 0);
  EXPECT_FALSE(f.Has<RepairTarget>(a));  // one tick only
  // A source whose target is gone goes with it.
  const EntityRef orphan = w.Pulse(EntityRef{4242, 9});
  w.Tick();
  EXPECT_FALSE(f.Exists(orphan));
}

// Authored at its required progress, a site holds its structure from the first frame.
TEST(GameConstruction, ASiteAuthoredAsBuiltHasItsStructureAtOnce) {
  BuildWorld w;
  Frame& f = w.f();
  const EntityRef site = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{96002});
  const EntityRef shed = f.Get<Buildable>(site).BuiltEntity;
  ASSERT_TRUE(f.Exists(shed));
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 0);
  // The site stands at (4, 0, 2) and is turned by 90 degrees, which makes its local +z point along
  // +x. The local offset of 1 therefore ends up at x 5 while z stays 2.
  const FPVector3 at = f.Get<Transform3D>(shed).Position;
  EXPECT_EQ(at.X, FP::FromInt(5));  // one ahead of the site, which faces +x
  EXPECT_EQ(at.Z, FP::Two);
}

TEST(GameConstruction, AStructureThatIsABuiltSiteIsRejectedBeforeTheMatch) {
  BuildWorld w;
  // The new site would build 96002, which is itself complete on creation and builds again. Loading
  // accepts this, since it is a matter of references; the check before the match must throw.
  w.Load(R"({"Assets": [{"$type": "EntityPrototype", "Path": "Test/Loop", "Id": 96010, "Components": [
    {"$type": "BuildablePrototype", "Prototype": 96002}]}]})");
  EXPECT_THROW(CheckPrototypeReferences(w.Assets, w.Assets.Get<Simkit::EntityPrototype>(96010)),
               Simkit::FormatError);
}

// Adds drones at height 1 over the origin, following a given target.
struct DroneWorld : BuildWorld {
  EntityRef Drone(EntityRef target, std::int32_t team) {
    const EntityRef d = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{96003});
    F->Set<TargetReference>(d, TargetReference{target});
    F->Set<Team>(d, Team{team});
    F->Get<Transform3D>(d).Position = V(0, 1, 0);
    return d;
  }
};

TEST(GameDrones, ADroneDeploysThenFollowsAndMovesOnToTheBuiltStructure) {
  DroneWorld w;
  Frame& f = w.f();
  const EntityRef site = w.Site(1);
  const EntityRef drone = w.Drone(site, 1);
  // These 30 ticks fall within the authored deploy time of 0.5, so the position is still exactly
  // the starting one. The site lies at x 3, so later movement shows as a growing x.
  w.Ticks(30);
  EXPECT_EQ(f.Get<Transform3D>(drone).Position, V(0, 1, 0));  // still deploying
  w.Ticks(60);
  EXPECT_GT(f.Get<Transform3D>(drone).Position.X, FP::Half);  // on its way to the site

  // One short of the requirement, so a single pulse completes the site. The drone followed the
  // site until now and switches to the turret on the tick after.
  f.Get<Buildable>(site).ProgressAmount = 99;
  w.Pulse(site);
  w.Tick();
  const EntityRef turret = f.Get<Buildable>(site).BuiltEntity;
  w.Tick();
  EXPECT_EQ(f.Get<TargetReference>(drone).TargetEntity, turret);
  f.Destroy(turret);
  // With the turret destroyed the drone has nothing to follow, and it must be gone within two
  // ticks.
  w.Ticks(2);
  EXPECT_FALSE(f.Exists(drone));
}

TEST(GameDrones, ADroneOnAVehicleTakenByTheOtherTeamDiesAtOnce) {
  DroneWorld w;
  Frame& f = w.f();
  const EntityRef tank = w.Target(V(3, 0, 0), 1, 400);
  const EntityRef drone = w.Drone(tank, 1);
  // The drone has to outlive its deploy phase next to a friendly target first; otherwise its
  // removal below could have another cause. ExpireIfTargetIsEnemy is set in its prototype, so one
  // tick after the change of team is enough.
  w.Ticks(40);
  EXPECT_TRUE(f.Exists(drone));
  f.Get<Team>(tank).TeamId = 2;
  w.Tick();
  EXPECT_FALSE(f.Exists(drone));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
