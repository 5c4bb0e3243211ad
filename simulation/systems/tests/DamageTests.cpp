/*
 * Checks how damage, healing, explosions, damage zones and damage over time change health in a
 * simulated world. A test builds a CombatWorld, places targets in its frame and either raises a
 * signal, which acts at once, or adds components that take effect when the world ticks. Expected
 * values are worked out by hand, so they pin down rounding, clamping and the order of modifiers.
 * Health, score and the frame's recorded events are then compared with them. Deaths are counted in
 * a static that has to be reset before use, and the explosion and zone tests load their JSON
 * assets before they create the entities that refer to them.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Systems/Combat/DamageReductionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/ExplosionSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/HealthSystem.h>
#include <ZibbleRaiders/Simulation/Utils/SaturatingMath.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;

// Builds a bullet hit with no source entity. The team is the attacker's, so team 2 against a
// target of team 1 is an enemy hit, and the source player is the one who can be credited.
DamageInfo Hit(EntityRef target, EntityRef sourcePlayer, std::int32_t team, std::int32_t amount,
               bool ignoreReduction = false) {
  return DamageInfo::Create(target, EntityRef::None, sourcePlayer, team, amount, DamageType::Bullet, 0,
                            ignoreReduction, FPVector3::Zero);
}

// Takes the info by value, so whatever the signal's handlers write to it stays in this copy and a
// test cannot read the result back from its own argument. Results are read from health and events
// instead.
void Deal(Frame& f, DamageInfo info) { f.Signal(&ISignalDealDamage::DealDamage, info); }

// The multiplier goes first, then the flat part: 30 * 0.5 - 5 = 10. The other order would give
// 12.5, so the expected 10 also fixes the order.
TEST(GameDamage, ModifiersReduceAndIgnoringReductionAlsoIgnoresInvulnerability) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  DamageReductionSystem::Add(f, target, DamageModifier::Create(target, FP::Half, -5));
  Deal(f, Hit(target, EntityRef::None, 2, 30));
  EXPECT_EQ(w.HealthOf(target), 90);
  const auto modified = w.Events<EventDamageModified>();
  ASSERT_EQ(modified.size(), 1u);
  EXPECT_EQ(modified[0].InitialDamage, 30);
  EXPECT_EQ(modified[0].ModifiedDamage, 10);

  // Starting at the current frame, it already covers the next hit, which leaves the health at 90.
  // The same hit with ignoreReduction passes both this and the modifiers and takes the full 30.
  f.Add<Invulnerability>(target, Invulnerability{f.Number()});
  Deal(f, Hit(target, EntityRef::None, 2, 30));
  EXPECT_EQ(w.HealthOf(target), 90);
  Deal(f, Hit(target, EntityRef::None, 2, 30, true));
  EXPECT_EQ(w.HealthOf(target), 60);

  // The shield's source leaves: its modifiers go, and the component with the last of them.
  DamageReductionSystem::RemoveAllFrom(f, target, target);
  EXPECT_FALSE(f.Has<DamageReduction>(target));
}

// Invulnerability that starts at the next frame does not stop a hit dealt in this one, so 100 - 30
// = 70.
TEST(GameDamage, InvulnerabilityStartsAtItsFrame) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Invulnerability>(target, Invulnerability{f.Number() + 1});
  Deal(f, Hit(target, EntityRef::None, 2, 30));
  EXPECT_EQ(w.HealthOf(target), 70);
}

// Modifiers and multipliers that would wrap are held at the ends: a hit never heals and never
// takes more than the health left.
TEST(GameDamage, AmountsSaturateAndNeverTurnIntoHealing) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef huge = w.Target(V(0, 0, 0), 1, 100);
  // Multiplied together, six factors of 30000 come to about 7.3e26, past what 64 bits hold. A
  // wrapped product could turn out small or negative and leave the target alive.
  for (int i = 0; i < 6; ++i)
    DamageReductionSystem::Add(f, huge, DamageModifier::Create(huge, FP::FromInt(30000)));
  Deal(f, Hit(huge, EntityRef::None, 2, 1000));
  EXPECT_EQ(w.HealthOf(huge), 0);

  const EntityRef negative = w.Target(V(0, 0, 0), 1, 100);
  // A factor of -1 turns 40 into -40, which has to count as no damage, not as 40 points of
  // healing.
  DamageReductionSystem::Add(f, negative, DamageModifier::Create(negative, FP::MinusOne));
  Deal(f, Hit(negative, EntityRef::None, 2, 40));
  EXPECT_EQ(w.HealthOf(negative), 100);
  // The factor of -1 is still on the target, so the largest hit becomes -2147483647 and the flat
  // part takes it to -4294967295. Wrapped to 32 bits that would be 1, and the health would drop to
  // 99.
  DamageReductionSystem::Add(f, negative, DamageModifier::Create(negative, INT32_MIN));
  Deal(f, Hit(negative, EntityRef::None, 2, INT32_MAX));
  EXPECT_EQ(w.HealthOf(negative), 100);

  // Goes straight to the health system, past the DealDamage signal, so the raw path must reject a
  // negative amount by itself. The heal of -20 below is the mirror case: healing must not hurt.
  DamageInfo raw = Hit(negative, EntityRef::None, 2, -50);
  HealthSystem::DealDamageRaw(f, raw);
  EXPECT_EQ(w.HealthOf(negative), 100);
  f.Signal(&ISignalAddHealth::AddHealth, negative, negative, -20);
  EXPECT_EQ(w.HealthOf(negative), 100);

  // The helpers on their own: products past the range stop at the maximum, 0.5 * 31 = 15.5 goes up
  // to 16, and 60 percent of 12 = 7.2 rounds to 7.
  EXPECT_EQ(SaturatingMath::CeilMul(FP::MaxValue, INT32_MAX), INT32_MAX);
  EXPECT_EQ(SaturatingMath::CeilMul(FP::Half, 31), 16);
  EXPECT_EQ(SaturatingMath::RoundPercent(FP::FromInt(60), 12), 7);
  EXPECT_EQ(SaturatingMath::Multiply(FP::MaxValue, FP::FromInt(2)), FP::MaxValue);
}

TEST(GameDamage, HumanTargetsTakeTheRuntimeMultiplier) {
  CombatWorld w;
  Frame& f = w.f();
  w.Runtime.PlayerDamageTakenMultiplier = FP::Half;
  const EntityRef human = w.Player(1);
  // The link to a player slot is all that sets the human apart from the bot. The characters
  // themselves are alike, so the multiplier has to be found through their Owner.
  f.Add<PlayerLink>(human, PlayerLink{PlayerRef::FromSlot(0)});
  const EntityRef bot = w.Player(1);
  const EntityRef humanCharacter = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Owner>(humanCharacter, Owner{human, human});
  const EntityRef botCharacter = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Owner>(botCharacter, Owner{bot, bot});
  Deal(f, Hit(humanCharacter, EntityRef::None, 2, 25));
  Deal(f, Hit(botCharacter, EntityRef::None, 2, 25));
  EXPECT_EQ(w.HealthOf(humanCharacter), 87);  // ceil(12.5)
  EXPECT_EQ(w.HealthOf(botCharacter), 75);
}

// A hit of 70 on 40 health: Amount is cut to the 40 that were there, RawAmount keeps the 70, and
// the score follows Amount. The target can still be read after its death because it stays in the
// frame until a later tick.
TEST(GameDamage, OverkillReportsTheHealthLeftAndCreditsOnlyThat) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef shooter = w.Player(2);
  const EntityRef target = w.Target(V(0, 0, 0), 1, 40);
  Deal(f, Hit(target, shooter, 2, 70));
  const auto dealt = w.Events<EventDamageDealt>();
  ASSERT_EQ(dealt.size(), 1u);
  EXPECT_EQ(dealt[0].DamageInfo.Amount, 40);
  EXPECT_EQ(dealt[0].DamageInfo.RawAmount, 70);
  EXPECT_EQ(w.Score(shooter, ScoreType::Damage), 40);
  EXPECT_EQ(f.Get<KillAssist>(target).Player, shooter);
}

// Each hit lacks one condition for credit: a target on team 0, a target on the shooter's own team,
// no source player. The damage itself still lands, 3 * 90 = 270, so only score and assist are
// withheld.
TEST(GameDamage, NoCreditForNeutralTargetsTeammatesOrWithoutASourcePlayer) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef shooter = w.Player(2);
  const EntityRef neutral = w.Target(V(0, 0, 0), 0, 100);
  const EntityRef mate = w.Target(V(0, 0, 0), 2, 100);
  const EntityRef enemy = w.Target(V(0, 0, 0), 1, 100);
  Deal(f, Hit(neutral, shooter, 2, 10));
  Deal(f, Hit(mate, shooter, 2, 10));
  Deal(f, Hit(enemy, EntityRef::None, 2, 10));
  EXPECT_EQ(w.HealthOf(neutral) + w.HealthOf(mate) + w.HealthOf(enemy), 270);
  EXPECT_EQ(w.Score(shooter, ScoreType::Damage), 0);
  EXPECT_FALSE(f.Has<KillAssist>(neutral) || f.Has<KillAssist>(mate) || f.Has<KillAssist>(enemy));
}

// Counts death signals. The schedule creates the system and the test keeps no pointer to it, hence
// the static counter, which carries over between worlds unless it is reset.
struct DeathCounter : Simkit::SystemSignalsOnly, ISignalEntityDied {
  static inline int Deaths = 0;
  DeathCounter() : Simkit::SystemSignalsOnly("DeathCounter") {}
  void EntityDied(Frame&, DamageInfo&) override { ++Deaths; }
};

// The second hit on the dead target must raise neither a death nor a damage event, so three hits
// give two of each. ManualDestroy leaves the entity in the frame with zero health after the tick
// that removes the other one.
TEST(GameDamage, ReachingZeroDiesOnceAndDestroysUnlessManual) {
  DeathCounter::Deaths = 0;
  CombatWorld w([](Simkit::SystemSchedule& s) {
    Testing::BuildDefaultSchedule(s);
    s.Add<DeathCounter>();
  });
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 30);
  const EntityRef manual = w.Target(V(0, 0, 0), 1, 30);
  f.Get<Health>(manual).ManualDestroy = true;
  Deal(f, Hit(target, EntityRef::None, 2, 30));
  Deal(f, Hit(target, EntityRef::None, 2, 30));
  Deal(f, Hit(manual, EntityRef::None, 2, 31));
  EXPECT_EQ(DeathCounter::Deaths, 2);
  EXPECT_EQ(w.Events<EventEntityDied>().size(), 2u);
  EXPECT_EQ(w.Events<EventDamageDealt>().size(), 2u);
  w.Tick();
  EXPECT_FALSE(f.Exists(target));
  EXPECT_TRUE(f.Exists(manual));
  EXPECT_EQ(w.HealthOf(manual), 0);
}

// Healing 50 at 90 health restores 10, and the event reports those 10, not the 50 asked for. Being
// full again clears Damaged but leaves Alive set, and a heal at full health raises no further
// event.
TEST(GameDamage, HealingFillsUpToTheMaximumAndKeepsTheAimFlags) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  f.Add<AimTarget>(target);
  Deal(f, Hit(target, EntityRef::None, 2, 10));
  EXPECT_TRUE(EnumUtil::HasFlag(f.Get<AimTarget>(target).Flags, TargetingFlags::Damaged));
  f.Signal(&ISignalAddHealth::AddHealth, target, target, 50);
  EXPECT_EQ(w.HealthOf(target), 100);
  const auto healed = w.Events<EventAddHealth>();
  ASSERT_EQ(healed.size(), 1u);
  EXPECT_EQ(healed[0].HealAmount, 10);
  EXPECT_FALSE(EnumUtil::HasFlag(f.Get<AimTarget>(target).Flags, TargetingFlags::Damaged));
  EXPECT_TRUE(EnumUtil::HasFlag(f.Get<AimTarget>(target).Flags, TargetingFlags::Alive));
  f.Signal(&ISignalAddHealth::AddHealth, target, target, 50);
  EXPECT_EQ(w.Events<EventAddHealth>().size(), 1u);
}

// A site with no health loses build progress instead. The hit of 30 finds 20, so the event says
// -20 and the shooter scores 20; with nothing left to remove, the second hit raises no event.
TEST(GameDamage, DamageToASiteRemovesProgress) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef shooter = w.Player(1);
  const EntityRef site = w.Target(V(0, 0, 0), 2, 0);
  Buildable buildable{};
  buildable.ProgressAmount = 20;
  buildable.ProgressRequireAmount = 100;
  f.Add<Buildable>(site, buildable);
  Deal(f, Hit(site, shooter, 1, 30));
  EXPECT_EQ(f.Get<Buildable>(site).ProgressAmount, 0);
  const auto changed = w.Events<EventBuildableProgressChanged>();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].ProgressAmount, -20);
  EXPECT_EQ(w.Score(shooter, ScoreType::Damage), 20);
  Deal(f, Hit(site, shooter, 1, 30));
  EXPECT_EQ(w.Events<EventBuildableProgressChanged>().size(), 1u);
}

// The first blast does full damage up to 0.5 * 4 = 2 and fades from there to 4; the second does
// full damage over its whole radius of 3. Their HitTargets differ by the bit 4, which the test of
// the owner's own character relies on.
constexpr const char* kExplosions = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Blast", "Id": 90001, "Components": [
    {"$type": "ExplosionPrototype", "HitLayerMask": 2, "HitTargets": 10, "Damage": 100, "InfantryDamagePercent": 100,
     "VehicleDamagePercent": 50, "Radius": 4, "FalloffStart": 0.5, "VerticalForce": 2}]},
  {"$type": "EntityPrototype", "Path": "Test/SelfBlast", "Id": 90002, "Components": [
    {"$type": "ExplosionPrototype", "HitLayerMask": 2, "HitTargets": 14, "Damage": 50, "InfantryDamagePercent": 100,
     "VehicleDamagePercent": 100, "Radius": 3, "FalloffStart": 1}]}
]})";

// Creates the explosion from its prototype and adds what the prototype lacks: place, owner and
// team. Nothing is hit until the world ticks.
EntityRef Blast(CombatWorld& w, std::uint64_t prototype, FPVector3 at, EntityRef owner, EntityRef player,
                std::int32_t team) {
  const EntityRef e = CreateWithSourcePrototype(w.f(), AssetRef<EntityPrototype>{prototype});
  w.f().Add<Transform3D>(e, Transform3D{at, FPQuaternion::Identity});
  w.f().Add<Owner>(e, Owner{owner, player});
  w.f().Add<Team>(e, Team{team});
  return e;
}

// Full damage up to FalloffStart * Radius, then linear to nothing at the radius. The hit point
// is the collider's nearest point, so tiny spheres stand at the distances.
TEST(GameExplosion, FalloffTable) {
  struct Row {
    FP Distance;
    FP Falloff;
  };
  // With the start at 2 and the radius at 4, the factor is (4 - distance) / 2 beyond the start.
  // Raw values count 65536 to one: 229376 is 3.5, which gives 0.25, or 16384.
  const Row rows[] = {{FP::Zero, FP::One},
                      {FP::One, FP::One},
                      {FP::Two, FP::One},
                      {FP::FromInt(3), FP::Half},
                      {FP::FromRaw(229376), FP::FromRaw(16384)},
                      {FP::FromInt(4), FP::Zero}};
  for (const Row& r : rows)
    EXPECT_EQ(ExplosionSystem::Falloff(FP::Half, FP::FromInt(4), r.Distance), r.Falloff)
        << r.Distance.ToString();
  EXPECT_EQ(ExplosionSystem::Falloff(FP::One, FP::FromInt(4), FP::FromInt(3)), FP::One);

  CombatWorld w;
  w.Load(kExplosions);
  // A radius of raw 66 is about 0.001, so the nearest point is almost the centre. The edge target
  // lies just inside the radius, but its share of 100 is about 0.16 and rounds to no damage.
  const EntityRef near = w.Target(V(FP::One, FP::Zero, FP::Zero), 1, 200, FP::FromRaw(66));
  const EntityRef half = w.Target(V(FP::FromInt(-3), FP::Zero, FP::Zero), 1, 200, FP::FromRaw(66));
  const EntityRef edge = w.Target(V(FP::Zero, FP::Zero, FP::FromRaw(262000)), 1, 200, FP::FromRaw(66));
  Blast(w, 90001, V(0, 0, 0), EntityRef::None, EntityRef::None, 2);
  w.Tick();
  EXPECT_EQ(w.HealthOf(near), 100);
  EXPECT_EQ(w.HealthOf(half), 150);
  EXPECT_EQ(w.HealthOf(edge), 200);
}

TEST(GameExplosion, ActsOnceAndIsGoneTheFrameAfter) {
  CombatWorld w;
  w.Load(kExplosions);
  const EntityRef target = w.Target(V(1, 0, 0), 1, 500);
  const EntityRef blast = Blast(w, 90001, V(0, 0, 0), EntityRef::None, EntityRef::None, 2);
  // A negative count holds the explosion back: two ticks pass without damage, the third hits for
  // 100 and the fourth removes the entity without a second hit.
  w.f().Get<Explosion>(blast).FrameCount = -2;
  w.Ticks(2);
  EXPECT_EQ(w.HealthOf(target), 500);
  w.Tick();
  EXPECT_EQ(w.HealthOf(target), 400);
  EXPECT_TRUE(w.f().Exists(blast));
  w.Tick();
  EXPECT_FALSE(w.f().Exists(blast));
  EXPECT_EQ(w.HealthOf(target), 400);
}

// Two colliders of one vehicle (the hull and a seat that passes damage on) take one hit; the
// owner's own character is hit only when the explosion lists Self.
TEST(GameExplosion, OneHitPerVehicleAndSelfOnlyWhenListed) {
  CombatWorld w;
  Frame& f = w.f();
  w.Load(kExplosions);
  // Half of 100 goes to vehicles, so one hit leaves 350; counting hull and seat separately would
  // leave 300. The second blast takes 50 from the hull and, as it includes the owner's character,
  // 50 from the soldier.
  const EntityRef hull = w.Target(V(1, 0, 0), 1, 400);
  f.Add<Vehicle>(hull);
  const EntityRef seat = w.Target(V(-1, 0, 0), 1, 0);
  f.Add<Vehicle>(seat);
  f.Add<Child>(seat, Child{0, hull, 0, Transform3D{}});
  const EntityRef player = w.Player(2);
  const EntityRef mine = w.Soldier(player, V(0, 0, 1));
  Blast(w, 90001, V(0, 0, 0), EntityRef::None, player, 2);
  w.Tick();
  EXPECT_EQ(w.HealthOf(hull), 350);
  EXPECT_EQ(w.HealthOf(mine), 100);
  Blast(w, 90002, V(0, 0, 0), EntityRef::None, player, 2);
  w.Tick();
  EXPECT_EQ(w.HealthOf(mine), 50);
  EXPECT_EQ(w.HealthOf(hull), 300);
}

constexpr const char* kZone = R"({"Assets": [
  {"$type": "DamageZoneConfig", "Path": "Test/ZoneConfig", "Id": 90010, "StartDelayTime": 1, "Damage": 5,
   "InfantryDamagePercent": 100, "VehicleDamagePercent": 50, "Time": 0.5, "IgnoreDamageReduction": false}
]})";

// With a time step of 1/64 s the seconds are exact frame counts.
TEST(GameDamageZone, TicksAfterTheDelayThenEveryIntervalAndSkipsTheDowned) {
  CombatWorld w;
  Frame& f = w.f();
  // 1/64 is exact in 16 fractional bits, unlike 1/60, so the zone's timers gather no rounding
  // error.
  f.SetDeltaTime(FP::One / 64);
  w.Load(kZone);
  const EntityRef zoneEntity = f.Create();
  DamageZone zone{};
  zone.TeamFilter = TeamFlags::Team1 | TeamFlags::Team2;
  zone.Config = AssetRef<DamageZoneConfig>{90010};
  f.Add<DamageZone>(zoneEntity, zone);
  f.Add<Zone>(zoneEntity, Zone{f.AllocateHashSet<EntityRef>()});
  f.Add<Enabled>(zoneEntity, Enabled{1});
  const EntityRef runner = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Simulation::Character>(runner, Simulation::Character{});
  f.Get<Simulation::Character>(runner).State = CharacterState::Run;
  const EntityRef downed = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Simulation::Character>(downed, Simulation::Character{});
  f.Get<Simulation::Character>(downed).State = CharacterState::Downed;
  const EntityRef tank = w.Target(V(0, 0, 0), 2, 100);
  f.Add<Vehicle>(tank);
  const EntityRef neutral = w.Target(V(0, 0, 0), 0, 100);

  const std::int32_t entered = f.Number();
  Zone* z = f.GetPointer<Zone>(zoneEntity);
  // Entry is signalled by hand, so the test does not depend on collision detection to fill the
  // zone.
  for (EntityRef e : {runner, downed, tank, neutral})
    f.Signal(&ISignalEntityAddedInZone::EntityAddedInZone, e, zoneEntity, z);
  ASSERT_EQ(w.Events<EventAddedInDamageZone>().size(), 3u);  // the neutral one is filtered out
  std::vector<std::int32_t> ticks;
  // The delay of 1 s ends at frame 64 and the interval of 0.5 s adds 32 each time. The next hit
  // would come at 160, beyond the 140 ticks, so there are exactly three. Number() has already
  // moved on after a tick, hence the - 1.
  for (int i = 0; i < 140; ++i) {
    w.Tick();
    for (const auto& d : w.Events<EventDamageDealt>())
      if (d.DamageInfo.TargetEntity == runner) ticks.push_back(f.Number() - 1 - entered);
  }
  EXPECT_EQ(ticks, (std::vector<std::int32_t>{64, 96, 128}));
  EXPECT_EQ(w.HealthOf(runner), 85);
  EXPECT_EQ(w.HealthOf(downed), 100);
  EXPECT_EQ(w.HealthOf(tank), 100 - 3 * 3);  // 2.5 rounds half up
  EXPECT_EQ(w.HealthOf(neutral), 100);
  // The downed character is spared but stays listed, so the count is 3 and not 2.
  EXPECT_EQ(f.ResolveList(f.Get<DamageZone>(zoneEntity).DamageZoneEntityInfos).Count(), 3);

  f.Signal(&ISignalEntityRemovedFromZone::EntityRemovedFromZone, runner, zoneEntity, z);
  EXPECT_EQ(w.Events<EventRemovedFromDamageZone>().size(), 1u);
  // Disabling the zone empties its list, although two of the entities never left it.
  f.Signal(&ISignalEnabledStateChanged::EnabledStateChanged, zoneEntity, false);
  EXPECT_EQ(f.ResolveList(f.Get<DamageZone>(zoneEntity).DamageZoneEntityInfos).Count(), 0);
}

TEST(GameDamageOverTime, HitsTheReferencedTargetAtItsIntervalWithinItsTeams) {
  CombatWorld w;
  Frame& f = w.f();
  f.SetDeltaTime(FP::One / 64);
  const EntityRef shooter = w.Player(2);
  const EntityRef enemy = w.Target(V(0, 0, 0), 1, 100);
  const EntityRef mate = w.Target(V(0, 0, 0), 2, 100);
  // Makes a damage source of team 2 that deals 10 to enemies only. An interval of zero means a
  // single hit, after which the DamageTarget component is removed.
  auto source = [&](EntityRef target, FP interval) {
    const EntityRef e = f.Create();
    f.Add<DamageTarget>(e, DamageTarget{10, TargetTypes::Enemies, interval, FP::Zero});
    f.Add<TargetReference>(e, TargetReference{target});
    f.Add<Team>(e, Team{2});
    f.Add<Owner>(e, Owner{shooter, shooter});
    return e;
  };
  const EntityRef periodic = source(enemy, FP::Half);
  const EntityRef once = source(enemy, FP::Zero);
  const EntityRef friendly = source(mate, FP::Half);
  w.Ticks(32);
  EXPECT_EQ(w.HealthOf(enemy), 80);  // the one-shot at once, the periodic one after half a second
  EXPECT_FALSE(f.Has<DamageTarget>(once));
  EXPECT_EQ(w.HealthOf(mate), 100);
  EXPECT_EQ(w.Score(shooter, ScoreType::Damage), 20);
  // A source whose target is gone is destroyed as well, while the one aimed at the living teammate
  // stays, even though it never did damage.
  f.Destroy(enemy);
  w.Ticks(2);
  EXPECT_FALSE(f.Exists(periodic));
  EXPECT_TRUE(f.Exists(friendly));
}

TEST(GameCollisionDamage, TheCarrierDealsItsHitOnceAndGoes) {
  CombatWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  const EntityRef carrier = f.Create();
  f.Add<CollisionDamage>(carrier, CollisionDamage{Hit(target, EntityRef::None, 2, 35)});
  // Its hit names an entity that does not exist. The carrier must still be removed, or it would
  // stay in the frame with nothing to hit.
  const EntityRef orphan = f.Create();
  f.Add<CollisionDamage>(orphan, CollisionDamage{Hit(EntityRef{9999, 3}, EntityRef::None, 2, 35)});
  w.Tick();
  EXPECT_EQ(w.HealthOf(target), 65);
  EXPECT_FALSE(f.Exists(carrier));
  EXPECT_FALSE(f.Exists(orphan));
  w.Tick();
  EXPECT_EQ(w.HealthOf(target), 65);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
