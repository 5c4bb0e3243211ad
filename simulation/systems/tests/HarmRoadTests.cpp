/*
 * Runs many sources of damage and healing side by side for 120 ticks and checks a bookkeeping
 * rule: the change of an entity's health in a tick equals the sum of its reported damage and heal
 * events. A probe system records which damage types and heals were signalled, so the test also
 * proves that the sources really acted. In each tick the test notes health amounts, advances the
 * world, adds up the events per entity and compares. The setup before the loop gives the sources
 * their own targets, placed apart along the X axis.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <ZibbleRaiders/Simulation/Systems/Combat/StatusEffectSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Schedule.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

// One pulse of the wrench's repair, from team 2, at the target.
void RepairPulseAt(Frame& f, EntityRef target) {
  const EntityRef pulse = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1347});
  f.Set<TargetReference>(pulse, TargetReference{target});
  f.Set<Team>(pulse, Team{2});
}

using Testing::CombatWorld;
using Testing::V;
namespace Physics = Simkit::Physics;

// Sees every DealDamage and AddHealth raised, before the health system applies it.
struct RoadProbe : Simkit::SystemSignalsOnly, ISignalDealDamage, ISignalAddHealth {
  // Static because the schedule creates the probe and the test keeps no pointer to it. The values
  // outlive a world, so the test resets them before it builds one.
  static inline std::set<DamageType> Sources;
  static inline int Heals = 0;
  RoadProbe() : Simkit::SystemSignalsOnly("RoadProbe") {}
  void DealDamage(Frame&, DamageInfo& info) override { Sources.insert(info.DamageType); }
  void AddHealth(Frame&, EntityRef, EntityRef, std::int32_t) override { ++Heals; }
};

// The drone has a TargetReference but no target set, and 20 health. It provides the case of an
// entity that dies and disappears during the run.
constexpr const char* kRoad = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/LostDrone", "Id": 97001, "Components": [
    {"$type": "Transform3DPrototype"}, {"$type": "PhysicsCollider3DPrototype", "Shape": {"Type": 1, "Radius": 0.3}, "Layer": 3},
    {"$type": "PhysicsBody3DPrototype", "Mass": 1, "GravityScale": 0}, {"$type": "HealthPrototype", "Amount": 20, "MaxAmount": 20},
    {"$type": "TargetReferencePrototype"}, {"$type": "DronePrototype", "MaxSpeed": 1}]}
]})";

// Every source of harm and healing of combat at once: an explosion, a damage zone, damage over
// time, a vehicle collision, a projectile, a burn, burning heat, a repair and a drone that dies.
// Each frame every entity's health changes by exactly what the health system reported (its
// DamageDealt and AddHealth events), so nothing else changes health.
TEST(GameHarmRoad, HealthChangesOnlyThroughTheHealthSystem) {
  RoadProbe::Sources.clear();
  RoadProbe::Heals = 0;
  // The probe is added ahead of the game's systems so that it receives a damage signal before the
  // health system handles it.
  CombatWorld w([](Simkit::SystemSchedule& s) {
    s.Add<Physics::PhysicsSystem3D>();
    s.Add<RoadProbe>();
    AddSystemsUser(s);
  });
  Frame& f = w.f();
  w.Load(kRoad);
  const EntityRef shooter = w.Player(2);

  // Targets are 40 units apart along X and have 1000 health, so they can take two seconds of harm
  // and a loss can be traced to its own source.
  const EntityRef blasted = w.Target(V(0, 0, 0), 1, 1000);
  const EntityRef blast = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1350});
  f.Get<Transform3D>(blast).Position = V(1, 0, 0);
  f.Set<Owner>(blast, Owner{EntityRef::None, shooter});
  f.Set<Team>(blast, Team{2});

  const EntityRef zone = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1610});
  f.Get<Transform3D>(zone).Position = V(40, 0, 0);
  const EntityRef bathing = w.Target(V(40, 0, 0), 1, 1000);
  // Raises the zone-entry signal by hand, so the zone knows its victim without waiting for physics
  // to find the overlap.
  f.Signal(&ISignalEntityAddedInZone::EntityAddedInZone, bathing, zone, f.GetPointer<Zone>(zone));

  const EntityRef dotted = w.Target(V(80, 0, 0), 1, 1000);
  // Built from bare components instead of a prototype: the damage, the target and a hostile team
  // are enough for harm over time.
  const EntityRef dot = f.Create();
  f.Add<DamageTarget>(dot, DamageTarget{7, TargetTypes::Enemies, FP::Half, FP::Zero});
  f.Add<TargetReference>(dot, TargetReference{dotted});
  f.Add<Team>(dot, Team{2});

  const EntityRef rammed = w.Target(V(120, 0, 0), 1, 1000);
  const EntityRef carrier = f.Create();
  // The carrier holds a finished DamageInfo of 33 points, so no vehicle has to be driven into the
  // target.
  f.Add<CollisionDamage>(
      carrier, CollisionDamage{DamageInfo::Create(rammed, EntityRef::None, shooter, 2, 33,
                                                  DamageType::VehicleCollision, 0, false, FPVector3::Zero)});

  const EntityRef shot = w.Target(V(160, 0, 5), 1, 1000);
  f.Add<AimTarget>(shot);
  const EntityRef bullet = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1340});
  f.Set<Transform3D>(bullet, Transform3D{V(160, 0, 0), FPQuaternion::Identity});
  // At 60 units per second the bullet covers the 5 units to its target in about five ticks, well
  // within the 120 of the run.
  f.Get<Projectile>(bullet).Velocity = V(0, 0, 60);
  f.Set<Team>(bullet, Team{2});

  const EntityRef burnt = w.Target(V(200, 0, 0), 1, 1000);
  StatusEffectSystem::AddStatusEffect(f, burnt, burnt, shooter, 2, AssetRef<StatusEffectConfig>{1700});

  const EntityRef hot = w.Target(V(240, 0, 0), 1, 1000);
  f.Add<Temperature>(hot);
  f.Get<Temperature>(hot).Value = FP::FromInt(150);

  const EntityRef site = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1361});
  f.Get<Transform3D>(site).Position = V(280, 0, 0);
  // Progress is set before the repair pulse arrives, so the turret stands early enough to be
  // damaged on tick 10 and repaired afterwards.
  f.Get<Buildable>(site).ProgressAmount = 100;
  RepairPulseAt(f, site);
  const EntityRef lost = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{97001});
  // Skips the deployment time, so the drone's behaviour without a target starts at once.
  f.Get<Drone>(lost).DeployTimer = FP::Zero;

  std::map<std::uint64_t, std::int32_t> before;
  // Index in the upper half, version in the lower: index 5, version 2 gives 5 x 2^32 + 2. The
  // version keeps a new entity in a reused slot apart from the old one, and the cast to 32 bits
  // keeps a negative version from spilling into the index.
  auto key = [](EntityRef e) {
    return (static_cast<std::uint64_t>(e.Index) << 32) | static_cast<std::uint32_t>(e.Version);
  };
  bool turretHealed = false;
  for (int tick = 0; tick < 120; ++tick) {
    before.clear();
    for (auto [e, health] : f.Filter<Health>()) before[key(e)] = health->Amount;
    // Damage to the built turret, to be repaired.
    const EntityRef turret = f.Get<Buildable>(site).BuiltEntity;
    if (tick == 10 && f.Exists(turret)) {
      DamageInfo hit = DamageInfo::Create(turret, EntityRef::None, EntityRef::None, 2, 50, DamageType::Bullet,
                                          0, false, FPVector3::Zero);
      f.Signal(&ISignalDealDamage::DealDamage, hit);
      // The hit was applied outside the tick, so the amount is noted again; the check below is
      // about what the tick itself changes.
      before[key(turret)] = f.Get<Health>(turret).Amount;
      RepairPulseAt(f, turret);
    }
    w.Tick();
    // Damage counts down and healing up: 7 damage and 5 healing give -2. An entity without events
    // reads as zero, so a health change nobody reported fails the comparison.
    std::map<std::uint64_t, std::int32_t> reported;
    for (const auto& d : w.Events<EventDamageDealt>())
      reported[key(d.DamageInfo.TargetEntity)] -= d.DamageInfo.Amount;
    for (const auto& h : w.Events<EventAddHealth>()) {
      reported[key(h.Target)] += h.HealAmount;
      turretHealed = turretHealed || h.Target == turret;
    }
    for (auto [e, health] : f.Filter<Health>()) {
      const auto was = before.find(key(e));
      if (was == before.end()) continue;  // made this tick
      EXPECT_EQ(health->Amount - was->second, reported[key(e)])
          << "tick " << tick << " entity " << e.ToString();
    }
  }
  // These checks keep the loop from passing on nothing: if no source had acted, each comparison
  // would have been 0 against 0.
  EXPECT_TRUE(turretHealed);
  EXPECT_GT(RoadProbe::Heals, 0);
  for (DamageType t : {DamageType::Explosion, DamageType::DamageZone, DamageType::BurnStatusEffect,
                       DamageType::VehicleCollision, DamageType::Bullet})
    EXPECT_TRUE(RoadProbe::Sources.count(t)) << static_cast<int>(t);
  for (EntityRef hurt : {blasted, bathing, dotted, rammed, shot, burnt, hot})
    EXPECT_LT(w.HealthOf(hurt), 1000);
  EXPECT_FALSE(f.Exists(lost));  // killed outright: no target
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
