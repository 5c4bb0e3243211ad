/*
 * Runs status effects and burning by temperature in a combat world and checks timers, health,
 * score and events. EffectWorld loads the effect assets and fixes the frame length; a test then
 * puts an effect on an entity through Add or a weapon kit, ticks, and reads the outcome with
 * Effects and Info. Effect durations are whole multiples of 1/64 s, so timers can be compared for
 * equality.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Systems/Combat/StatusEffectSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/TemperatureSystem.h>

#include "CombatFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::CombatWorld;
using Testing::V;

// Times are whole frames at 64 frames per second.
constexpr const char* kEffects = R"({"Assets": [
  {"$type": "BurnStatusEffectConfig", "Path": "Test/Burn", "Id": 94001, "Duration": 0.25, "DamagePerUpdate": 2},
  {"$type": "BurnStatusEffectConfig", "Path": "Test/Embers", "Id": 94002, "Duration": 0.5, "DamagePerUpdate": 1},
  {"$type": "ShieldStatusEffectConfig", "Path": "Test/Shield", "Id": 94003, "Duration": 0.5},
  {"$type": "TurboBoostStatusEffectConfig", "Path": "Test/Turbo", "Id": 94004, "Duration": 0.25,
   "ForwardMaxSpeedBonus": 0.5, "ForwardAccelerationBonus": 1},
  {"$type": "HoverVehicleConfig", "Path": "Test/Hover", "Id": 94005, "ForwardMaxSpeed": 10, "ForwardAcceleration": 4},
  {"$type": "HoverVehicleConfig", "Path": "Test/FastHover", "Id": 94006, "ForwardMaxSpeed": 20, "ForwardAcceleration": 8},
  {"$type": "SimulationConfig", "Path": "Test/Sim", "Id": 94010,
   "Temperature": {"CombustionTemperature": 100, "AmbientTemperature": 0, "AmbientHeatTransferRate": 10,
                   "BurningDamagePerSecond": 1, "BurningDamageThreshold": 1}},
  {"$type": "EntityPrototype", "Path": "Test/ShieldKit", "Id": 94020, "Components": [
    {"$type": "WeaponPrototype", "ShootingStates": 3},
    {"$type": "WeaponActivateOnPressPrototype"},
    {"$type": "ApplyStatusEffectPrototype", "StatusEffectConfig": 94003}]}
]})";

// The EntityRef member Player hides the inherited function of the same name, so a test that wants
// another player has to call CombatWorld::Player, as the constructor does.
struct EffectWorld : CombatWorld {
  EntityRef Player;
  EffectWorld() {
    Load(kEffects);
    F->SetDeltaTime(FP::One / 64);
    Player = CombatWorld::Player(2);
  }
  void Add(EntityRef target, std::uint64_t config, EntityRef source = EntityRef::None,
           EntityRef player = EntityRef::None) {
    StatusEffectSystem::AddStatusEffect(*F, target, source, player, 2, AssetRef<StatusEffectConfig>{config});
  }
  // Zero stands for a missing component as well as an empty list, so a loop can keep asking after
  // the last effect has ended.
  std::int32_t Effects(EntityRef target) {
    StatusEffect effect{};
    return F->TryGet<StatusEffect>(target, effect) ? F->ResolveList(effect.Infos).Count() : 0;
  }
  // Returns a copy, which later ticks do not change. The target must still have its StatusEffect
  // component.
  StatusEffectInfo Info(EntityRef target, std::int32_t index) {
    return F->ResolveList(F->Get<StatusEffect>(target).Infos)[index];
  }
};

// A burn deals its damage every frame for Duration, the frame it runs out included.
TEST(GameStatusEffects, ABurnTicksEveryFrameAndEnds) {
  EffectWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  w.Add(target, 94001, target, w.Player);
  EXPECT_EQ(w.Events<EventStatusEffectAdded>().size(), 1u);
  std::int32_t frames = 0;
  // The limit of 40 ends the loop if the effect stays on. A duration of 0.25 s is 16 frames, and
  // 16 hits of 2 take health from 100 to 68.
  while (w.Effects(target) > 0 && frames < 40) {
    w.Tick();
    ++frames;
  }
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(w.HealthOf(target), 100 - 16 * 2);
  EXPECT_EQ(w.Events<EventStatusEffectRemoved>().size(), 1u);
  EXPECT_FALSE(f.Has<StatusEffect>(target));
  EXPECT_EQ(w.Score(w.Player, ScoreType::Damage), 32);
}

TEST(GameStatusEffects, BurnsOfTwoConfigurationsRunSideBySideAndOneOfTheSameRefreshes) {
  EffectWorld w;
  const EntityRef target = w.Target(V(0, 0, 0), 1, 1000);
  const EntityRef other = w.CombatWorld::Player(2);
  w.Add(target, 94001, target, w.Player);
  w.Add(target, 94002, target, w.Player);
  EXPECT_EQ(w.Effects(target), 2);
  // Half of the burn's 16 frames pass before the second Add, so a full timer afterwards proves a
  // restart. The entry at index 0 is reused and credits the new player from then on: 16 frames of
  // 2 make 32.
  w.Ticks(8);
  w.Add(target, 94001, target, other);
  EXPECT_EQ(w.Effects(target), 2);
  const StatusEffectInfo refreshed = w.Info(target, 0);
  EXPECT_EQ(refreshed.DurationTimer, FP::One / 4);
  EXPECT_EQ(refreshed.SourcePlayer, other);
  w.Ticks(16);
  EXPECT_EQ(w.Effects(target), 1);  // the refreshed burn ran 16 more frames; the embers run 32
  EXPECT_EQ(w.Score(other, ScoreType::Damage), 32);
}

// A second shield keeps the first one's time; when it ends its modifier goes and damage lands
// again. Damage that ignores reduction always lands.
TEST(GameStatusEffects, AShieldBlocksDamageUntilItEnds) {
  EffectWorld w;
  Frame& f = w.f();
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  // Raises the damage signal directly with an amount of 10, so health can be checked without a
  // tick.
  auto hit = [&](bool ignoreReduction) {
    DamageInfo info = DamageInfo::Create(target, EntityRef::None, EntityRef::None, 2, 10, DamageType::Bullet,
                                         0, ignoreReduction, FPVector3::Zero);
    f.Signal(&ISignalDealDamage::DealDamage, info);
  };
  w.Add(target, 94003, target);
  w.Ticks(10);
  w.Add(target, 94003, target);
  // The shield lasts 32 frames; after 10 of them 22/64 s is left, where a restarted timer would
  // read 1/2. The 22 ticks further down use up exactly that rest.
  EXPECT_EQ(w.Info(target, 0).DurationTimer, FP::One / 2 - FP::FromInt(10) / 64);
  hit(false);
  EXPECT_EQ(w.HealthOf(target), 100);
  hit(true);
  EXPECT_EQ(w.HealthOf(target), 90);
  w.Ticks(22);
  EXPECT_FALSE(f.Has<StatusEffect>(target));
  EXPECT_FALSE(f.Has<DamageReduction>(target));
  hit(false);
  EXPECT_EQ(w.HealthOf(target), 80);
}

TEST(GameStatusEffects, ATurboBoostTakesAwayWhatTheCurrentConfigurationGives) {
  EffectWorld w;
  Frame& f = w.f();
  const EntityRef hover = f.Create();
  // The starting values are those of configuration 94005. The boost adds a share of them: 10 + 0.5
  // * 10 = 15 for speed and 4 + 1 * 4 = 8 for acceleration.
  f.Add<HoverVehicleStateComponent>(
      hover, HoverVehicleStateComponent{{94005}, FP::FromInt(4), FP::FromInt(10), FP::One});
  w.Add(hover, 94004, hover);
  EXPECT_EQ(f.Get<HoverVehicleStateComponent>(hover).ForwardMaxSpeed, FP::FromInt(15));
  EXPECT_EQ(f.Get<HoverVehicleStateComponent>(hover).ForwardAcceleration, FP::FromInt(8));
  // Swapping the configuration during the boost shows which one its end uses: 0.5 * 20 = 10 comes
  // off 15 and 1 * 8 comes off 8, leaving 5 and 0.
  f.Get<HoverVehicleStateComponent>(hover).Config = {94006};
  w.Ticks(16);
  EXPECT_FALSE(f.Has<StatusEffect>(hover));
  EXPECT_EQ(f.Get<HoverVehicleStateComponent>(hover).ForwardMaxSpeed, FP::FromInt(5));
  EXPECT_EQ(f.Get<HoverVehicleStateComponent>(hover).ForwardAcceleration, FP::Zero);

  // Meant for hover vehicles: anything else does not take it.
  const EntityRef walker = w.Target(V(0, 0, 0), 1, 100);
  w.Add(walker, 94004, walker);
  EXPECT_FALSE(f.Has<StatusEffect>(walker));
}

TEST(GameStatusEffects, AnActivatedUtilityPutsItsEffectOnItsHolder) {
  EffectWorld w;
  Frame& f = w.f();
  const EntityRef holder = w.Target(V(0, 0, 0), 2, 100);
  f.Add<Owner>(holder, Owner{w.Player, w.Player});
  const EntityRef kit = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{94020});
  f.Set<Owner>(kit, Owner{holder, w.Player});
  f.Add<LoadoutItem>(kit);
  // The press carries the current frame number and comes before the tick; that single tick has to
  // turn it into an effect on the kit's owner.
  f.Get<LoadoutItem>(kit).btn.Update(f.Number(), true);
  w.Tick();
  ASSERT_EQ(w.Effects(holder), 1);
  EXPECT_EQ(w.Info(holder, 0).Type, StatusEffectType::Shield);
  EXPECT_EQ(w.Info(holder, 0).SourcePlayer, w.Player);
  EXPECT_TRUE(f.Has<DamageReduction>(holder));
}

// Temperature 120 with combustion at 100 and 10 degrees a second of cooling burns for 2 s and one
// frame; the damage accumulated but not yet dealt waits for the next fire.
TEST(GameTemperature, BurnsUntilCooledBelowCombustionAndKeepsTheRest) {
  EffectWorld w;
  Frame& f = w.f();
  w.Runtime.SimulationConfig = AssetRef<SimulationConfig>{94010};
  const EntityRef target = w.Target(V(0, 0, 0), 1, 100);
  f.Add<Temperature>(target);
  EXPECT_EQ(f.Get<Temperature>(target).Value, FP::Zero);
  f.Get<Temperature>(target).Value = FP::FromInt(120);
  f.Get<Temperature>(target).DamageSourcePlayer = w.Player;
  std::int32_t burning = 0;
  // Cooling takes 10/64 a frame, so after 128 ticks the value is exactly 100, which still counts
  // as burning: 129 frames with the first. At 1/64 damage a frame that is 2 + 1/64, dealt as two
  // points at the threshold of 1. The frames left over show that the fire stays out.
  for (int i = 0; i < 200; ++i) {
    if (TemperatureSystem::IsBurning(f, f.Get<Temperature>(target))) ++burning;
    w.Tick();
  }
  EXPECT_EQ(burning, 129);
  EXPECT_EQ(w.HealthOf(target), 98);
  EXPECT_EQ(f.Get<Temperature>(target).AccumulatedDamage, FP::One / 64);
  EXPECT_EQ(w.Score(w.Player, ScoreType::Damage), 2);
  TemperatureSystem::ResetTemperature(f, f.Get<Temperature>(target));
  EXPECT_EQ(f.Get<Temperature>(target).DamageSourcePlayer, EntityRef::None);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
