/*
 * Flies projectiles through a small combat world and checks what they hit, the health and score
 * that result, and when they leave the frame. The prototypes are JSON text that ShotWorld loads in
 * its constructor, before Fire can create entities from their ids. A test places targets or walls,
 * fires with an explicit position and velocity, runs ticks, and then reads health, events and
 * entity existence. Shots carry team 2 and Enemy makes targets of team 1, so team rules come into
 * play without further setup.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Systems/Combat/ProjectileSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;
namespace Physics = Simkit::Physics;

// HitLayerMask 2 is bit 1, which matches the layer 1 that Wall gives its colliders, so grenades
// meet walls as well as characters. 92003 and 92004 name no HitDamage: what they deal comes from
// 92005, 40 at full strength. The ids in ExplosionPrototype, DeployablePrototype and the Fire
// calls must stay in step with the Id members here.
constexpr const char* kProjectiles = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Bullet", "Id": 92001, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "HitDamage": 12, "DamageType": 5, "InfantryDamagePercent": 100,
     "VehicleDamagePercent": 50, "Speed": 60, "TimeToLive": 1, "HitRadius": 0.05, "HitLayerMask": 2}]},
  {"$type": "EntityPrototype", "Path": "Test/Piercer", "Id": 92002, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "HitDamage": 20, "DamageType": 5, "InfantryDamagePercent": 100,
     "Speed": 60, "TimeToLive": 1, "HitRadius": 0.05, "HitLayerMask": 2},
    {"$type": "BulletPenetrationPrototype", "PenetrationCount": 2}]},
  {"$type": "EntityPrototype", "Path": "Test/ContactGrenade", "Id": 92003, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "Speed": 10, "TimeToLive": 5, "HitRadius": 0.1,
     "HitLayerMask": 2, "Bounciness": 0.5, "BounceFriction": 0.9, "ExplosionPrototype": 92005, "ExplodeOnHit": true}]},
  {"$type": "EntityPrototype", "Path": "Test/Grenade", "Id": 92004, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "Speed": 10, "TimeToLive": 1, "HitRadius": 0.1,
     "HitLayerMask": 2, "Bounciness": 0.5, "BounceFriction": 0.9, "ExplosionPrototype": 92005, "ExplodeOnExpire": true}]},
  {"$type": "EntityPrototype", "Path": "Test/Blast", "Id": 92005, "Components": [
    {"$type": "ExplosionPrototype", "HitLayerMask": 2, "HitTargets": 10, "Damage": 40, "InfantryDamagePercent": 100,
     "VehicleDamagePercent": 100, "Radius": 1.5, "FalloffStart": 1},
    {"$type": "Transform3DPrototype"}]},
  {"$type": "EntityPrototype", "Path": "Test/Rocket", "Id": 92006, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "HitDamage": 1, "Speed": 10, "TimeToLive": 5, "HitRadius": 0.1,
     "HitLayerMask": 2},
    {"$type": "ProjectileHomingPrototype", "HomingSpeed": 90}]},
  {"$type": "EntityPrototype", "Path": "Test/Mine", "Id": 92008, "Components": [{"$type": "TeamPrototype", "TeamId": 0},
    {"$type": "Transform3DPrototype"}]},
  {"$type": "EntityPrototype", "Path": "Test/MineThrow", "Id": 92007, "Components": [
    {"$type": "ProjectilePrototype", "HitTargets": 10, "Speed": 10, "TimeToLive": 0.05, "HitLayerMask": 2,
     "DeployablePrototype": 92008, "GroundLayerMask": 2, "GroundCheckDistance": 0.5}]}
]})";

struct ShotWorld : CombatWorld {
  EntityRef Player, Weapon;
  ShotWorld() {
    Load(kProjectiles);
    // Bounce events need five frames since the last one, which starts at frame 0.
    F->SetNumber(100);
    // The base name is needed: the member Player declared above hides the base class function of
    // the same name. The 2 agrees with the team that Fire gives to projectiles.
    Player = CombatWorld::Player(2);
    Weapon = F->Create();
    F->Add<Owner>(Weapon, Owner{EntityRef::None, Player});
  }
  // Creates the entity from its prototype, then overwrites what the test wants to control. The
  // velocity is taken as given, so a shot may differ from its prototype's Speed: the map reset
  // test fires 92001, with Speed 60, at 1. The owner names both weapon and player; the first test
  // reads the Damage score from that player.
  EntityRef Fire(std::uint64_t prototype, FPVector3 at, FPVector3 velocity) {
    const EntityRef p = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{prototype});
    F->Set<Transform3D>(p, Transform3D{at, FPQuaternion::Identity});
    F->Get<Projectile>(p).Velocity = velocity;
    F->Set<Owner>(p, Owner{Weapon, Player});
    F->Set<Team>(p, Team{2});
    return p;
  }
  // A wall that is no target: a box on layer 1 without health or aim target.
  EntityRef Wall(FPVector3 at, FPVector3 extents) {
    // The extents are half sizes: a box centred at y -1 with a y extent of 0.5 has its top at
    // -0.5, which is the height the deployable test expects.
    const EntityRef e = F->Create();
    F->Add<Transform3D>(e, Transform3D{at, FPQuaternion::Identity});
    F->Add<Physics::PhysicsCollider3D>(e, Physics::PhysicsCollider3D::Create(Shape3D::CreateBox(extents), 1));
    return e;
  }
  // Team 1 makes the target hostile to shots of team 2. Tests that need a team mate or a neutral
  // call Target themselves with team 2 or 0, and then have to add AimTarget by hand.
  EntityRef Enemy(FPVector3 at, std::int32_t health = 100) {
    const EntityRef e = Target(at, 1, health);
    F->Add<AimTarget>(e);
    return e;
  }
};

// The far enemy is created before the near one, so picking by creation order instead of distance
// would fail here. The tank stands in a lane of its own at x 2, so that neither shot can meet the
// other's target.
TEST(GameProjectiles, AProjectileHitsTheNearestColliderAndDealsItsDamage) {
  ShotWorld w;
  Frame& f = w.f();
  const EntityRef far = w.Enemy(V(0, 0, 6));
  const EntityRef near = w.Enemy(V(0, 0, 3));
  const EntityRef tank = w.Enemy(V(2, 0, 3));
  // With this component the target takes VehicleDamagePercent instead of the infantry value: 50
  // percent of 12 is 6, so 100 falls to 94.
  f.Add<Vehicle>(tank);
  const EntityRef bullet = w.Fire(92001, V(0, 0, 0), V(0, 0, 60));
  const EntityRef shell = w.Fire(92001, V(2, 0, 0), V(0, 0, 60));
  w.Ticks(3);
  EXPECT_EQ(w.HealthOf(near), 88);
  EXPECT_EQ(w.HealthOf(far), 100);
  EXPECT_EQ(w.HealthOf(tank), 94);  // half damage to vehicles
  EXPECT_FALSE(f.Exists(bullet));
  EXPECT_FALSE(f.Exists(shell));
  // 12 from the near enemy plus 6 from the tank: the score counts damage after the percentage, not
  // the 24 of two full hits.
  EXPECT_EQ(w.Score(w.Player, ScoreType::Damage), 18);
}

TEST(GameProjectiles, TeamMatesAreFlownThroughAndNeutralsHit) {
  ShotWorld w;
  // The mate stands in front of the neutral on the same line, and 92001 has no penetration. Damage
  // on the neutral therefore proves that the mate did not use up the bullet.
  const EntityRef mate = w.Target(V(0, 0, 2), 2, 100);
  w.f().Add<AimTarget>(mate);
  const EntityRef neutral = w.Target(V(0, 0, 4), 0, 100);
  w.f().Add<AimTarget>(neutral);
  w.Fire(92001, V(0, 0, 0), V(0, 0, 60));
  w.Ticks(6);
  EXPECT_EQ(w.HealthOf(mate), 100);
  EXPECT_EQ(w.HealthOf(neutral), 88);
}

TEST(GameProjectiles, MadeInsideATargetItHitsThroughTheOverlap) {
  ShotWorld w;
  Frame& f = w.f();
  const EntityRef enemy = w.Enemy(V(0, 0, 0), 100);
  const EntityRef bullet = w.Fire(92001, V(0, 0, 0), V(0, 0, 60));
  // Moves the creation one frame back, so that the coming tick handles a projectile from an
  // earlier frame and not one made in the same frame.
  f.Get<Projectile>(bullet).CreationFrame = f.Number() - 1;
  w.Tick();
  EXPECT_EQ(w.HealthOf(enemy), 88);
  const auto hits = w.Events<EventProjectileHit>();
  // Exactly one event: a target that the bullet starts in must not be reported a second time by
  // its flight. The assert also guards the index below.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].HitData.Entity, enemy);
}

// PenetrationCount counts the targets passed, not the hits: a and b are passed, c is the third hit
// and ends the flight, and d stays at 100. The 80 also shows that no target is hit twice in
// passing, which would leave 60.
TEST(GameProjectiles, PenetrationTwoDamagesThreeInALineOnceEach) {
  ShotWorld w;
  Frame& f = w.f();
  const EntityRef a = w.Enemy(V(0, 0, 2)), b = w.Enemy(V(0, 0, 4)), c = w.Enemy(V(0, 0, 6)),
                  d = w.Enemy(V(0, 0, 8));
  const EntityRef bullet = w.Fire(92002, V(0, 0, 0), V(0, 0, 60));
  w.Ticks(10);
  EXPECT_EQ(w.HealthOf(a), 80);
  EXPECT_EQ(w.HealthOf(b), 80);
  EXPECT_EQ(w.HealthOf(c), 80);
  EXPECT_EQ(w.HealthOf(d), 100);
  EXPECT_FALSE(f.Exists(bullet));
}

// A contact grenade bounces off a wall and goes off on the first thing it can damage.
TEST(GameProjectiles, ExplodeOnHitBouncesOffWallsAndExplodesOnADamageableHit) {
  ShotWorld w;
  Frame& f = w.f();
  w.Wall(V(0, 0, 3), V(FP::FromInt(3), FP::FromInt(3), FP::Half));
  const EntityRef enemy = w.Enemy(V(0, 0, -3), 200);
  // The wall's near face is at z 2.5 (centre 3, half size 0.5). The grenade flies into it, turns
  // round and meets the enemy at z -3 on the way back.
  const EntityRef grenade = w.Fire(92003, V(0, 0, 0), V(0, 0, 10));
  int bounces = 0;
  // The bound of 200 ends the test even if the grenade never goes off. Bounces are summed tick by
  // tick because the check is on the whole flight.
  for (int i = 0; i < 200 && f.Exists(grenade); ++i) {
    w.Tick();
    bounces += static_cast<int>(w.Events<EventProjectileBounce>().size());
  }
  EXPECT_EQ(bounces, 1);
  EXPECT_FALSE(f.Exists(grenade));
  w.Tick();                           // the explosion acts in the frame after it is made
  EXPECT_EQ(w.HealthOf(enemy), 160);  // only the explosion: the grenade itself does no damage
}

// Without ExplodeOnHit it bounces off characters too, and goes off when it stops on one or at the
// end of its life.
TEST(GameProjectiles, WithoutExplodeOnHitItBouncesOffCharactersAndExplodesWhenItStopsOrExpires) {
  ShotWorld w;
  Frame& f = w.f();
  const EntityRef enemy = w.Enemy(V(0, 0, 2), 200);
  const EntityRef grenade = w.Fire(92004, V(0, 0, 0), V(0, 0, 10));
  w.Ticks(20);
  EXPECT_TRUE(f.Exists(grenade));
  EXPECT_EQ(w.HealthOf(enemy), 200);
  // The check after 20 ticks lies within the grenade's life of 1 s, the one after 62 beyond it.
  // The explosion entity must still be there when it is counted.
  w.Ticks(42);
  EXPECT_FALSE(f.Exists(grenade));
  EXPECT_EQ(f.Count<Explosion>(), 1);

  // x 10 keeps this second half clear of the first blast, whose radius is 1.5. Raw 32900 is 32900
  // / 65536, about 0.502.
  const EntityRef slow =
      w.Enemy(V(FP::FromInt(10), FP::Zero, FP::FromRaw(32900)), 200);  // its surface right ahead
  const EntityRef dud =
      w.Fire(92004, V(10, 0, 0), V(FP::Zero, FP::Zero, FP::FromRaw(19661)));  // 0.3, |v|^2 < 0.1
  // Leaves time for the stop and for the explosion, which acts a frame after it is made: 200 - 40
  // = 160.
  w.Ticks(3);
  EXPECT_FALSE(f.Exists(dud));
  EXPECT_EQ(w.HealthOf(slow), 160);
}

TEST(GameProjectiles, BounceEventsAtMostOncePerFiveFramesAndOnlyWhenFast) {
  ShotWorld w;
  Frame& f = w.f();
  // The two inner faces lie at z 0.5 and -0.5, so the grenade has a gap of 1 to bounce in and
  // would raise events in quick succession without the frame limit.
  w.Wall(V(0, 0, 1), V(FP::FromInt(3), FP::FromInt(3), FP::Half));
  w.Wall(V(0, 0, -1), V(FP::FromInt(3), FP::FromInt(3), FP::Half));
  const EntityRef fast = w.Fire(92004, V(0, 0, 0), V(0, 0, 30));
  std::vector<std::int32_t> frames;
  // Events at least five frames apart could still number eight in 40 ticks (at 0, 5, up to 35).
  // The final check for fewer than eight therefore needs the speed limit to silence the later
  // bounces too.
  for (int i = 0; i < 40; ++i) {
    w.Tick();
    for (const auto& b : w.Events<EventProjectileBounce>()) {
      EXPECT_EQ(b.ProjectileEntity, fast);
      // The tick has already moved the number on, so the events belong to the frame before. The
      // offset cancels out in the differences below.
      frames.push_back(f.Number() - 1);
    }
  }
  ASSERT_GE(frames.size(), 2u);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i] - frames[i - 1], 4);
  // Between the walls it keeps bouncing; under |v|^2 50 it bounces silently.
  EXPECT_LT(frames.size(), 8u);
}

TEST(GameProjectiles, AHomingRocketStopsTurningOnceItsTargetIsBehind) {
  ShotWorld w;
  Frame& f = w.f();
  // Ahead and to the right at 45 degrees, so homing has to give the velocity, which starts along
  // Z, a positive X part.
  const EntityRef target = w.Enemy(V(5, 0, 5));
  const EntityRef rocket = w.Fire(92006, V(0, 0, 0), V(0, 0, 10));
  f.Add<TargetReference>(rocket, TargetReference{target});
  w.Tick();
  const FPVector3 turned = f.Get<Projectile>(rocket).Velocity;
  EXPECT_GT(turned.X, FP::Zero);
  f.Get<Transform3D>(target).Position = V(0, 0, -5);
  w.Tick();
  // Compares exactly, with no tolerance: a target behind must leave the velocity untouched, not
  // merely turn it less.
  EXPECT_EQ(f.Get<Projectile>(rocket).Velocity, turned);
}

TEST(GameProjectiles, ADeployableLandsOnlyOnGroundWithinReach) {
  ShotWorld w;
  Frame& f = w.f();
  // Deployables land on static or dynamic ground: a body that does not fall.
  const EntityRef ground = w.Wall(V(0, -1, 0), V(FP::FromInt(3), FP::Half, FP::FromInt(3)));
  auto body = Physics::PhysicsBody3D::CreateDynamic(FP::FromInt(100),
                                                    f.Get<Physics::PhysicsCollider3D>(ground).Shape);
  // Without gravity the body stays where it is, which keeps its top at -0.5 while the ticks run.
  body.GravityScale = FP::Zero;
  f.Add<Physics::PhysicsBody3D>(ground, body);
  w.Fire(92007, V(FP::Zero, -FP::FromRaw(19661), FP::Zero), V(0, 0, 0));  // 0.2 above the ground
  // This one is 5.5 above the same ground, beyond the GroundCheckDistance of 0.5, so it must
  // expire without leaving a mine.
  w.Fire(92007, V(FP::Zero, FP::FromInt(5), FP::Zero), V(0, 0, 0));
  w.Ticks(5);
  std::vector<FPVector3> deployed;
  for (auto [e, source] : f.Filter<SourceEntityPrototype>())
    if (source->Prototype.Id == 92008) deployed.push_back(f.Get<Transform3D>(e).Position);
  ASSERT_EQ(deployed.size(), 1u);
  // The mine sits on the surface, not at the -0.3 where the projectile expired.
  EXPECT_EQ(deployed[0].Y, -FP::Half);
  // Both throws are gone after their TimeToLive of 0.05, whether they deployed or not.
  EXPECT_EQ(f.Count<Projectile>(), 0);
}

// Both shots are slow, meet nothing and have a life of 1 s, so after a single tick only the reset
// can account for their absence.
TEST(GameProjectiles, AMapResetTakesEveryProjectile) {
  ShotWorld w;
  Frame& f = w.f();
  w.Fire(92001, V(0, 0, 0), V(0, 0, 1));
  w.Fire(92004, V(0, 5, 0), V(0, 0, 1));
  f.Signal(&ISignalResetMap::ResetMap);
  w.Tick();
  EXPECT_EQ(f.Count<Projectile>(), 0);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
