/*
 * Tests how entity prototypes, loaded from JSON or built in code, become entities in a frame.
 * Creation copies starting values into components, while settings stay in the prototype and are
 * looked up later through the entity or a stored reference. Map entity numbers are resolved
 * through a context given at creation. The tests also cover lists and fixed arrays, timer start
 * values, and a creation that fails halfway and must leave the frame as it was.
 */
#include <gtest/gtest.h>

#include <simkit/AssetJson.h>
#include <nlohmann/json.hpp>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::SimWorld;

TEST(GamePrototypes, EveryAuthoredPrototypeMaterialises) {
  SimWorld w;
  Frame& f = *w.F;
  const std::uint64_t ids[] = {1101, 1310, 1311, 1312, 1313, 1314, 1330, 1331, 1332, 1340,
                               1342, 1343, 1344, 1346, 1347, 1361, 1345, 1350, 1360, 1410,
                               1411, 1420, 1430, 1510, 1511, 1610, 1620, 1630, 1800};
  for (std::uint64_t id : ids) {
    const auto* prototype = w.Assets.Find<Simkit::EntityPrototype>(id);
    // Stops the test here on a missing asset, because the pointer is dereferenced below.
    ASSERT_NE(prototype, nullptr) << id;
    const EntityRef e = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{id});
    // Asks the frame for the component type that each authored part stands for, so a part that is
    // loaded but never added to the entity is caught.
    for (const auto& component : prototype->Components)
      EXPECT_NE(f.RawGet(e, component->ComponentTypeIdValue()), nullptr) << id;
    // Game modes are singletons: one at a time.
    f.Destroy(e);
    // The destroy must also be committed within the pass, so that the next prototype starts
    // without this entity.
    f.CommitDestroys();
  }
  // Every asset of the content is loaded (prototypes and configurations).
  EXPECT_GE(w.Assets.Count(), 50u);
}

TEST(GamePrototypes, CopiesSettingsAndInitialisation) {
  SimWorld w;
  Frame& f = *w.F;
  // Set before the first weapon is made, because creation uses the frame number as the seed.
  f.SetNumber(7);
  const EntityRef rifle = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310});
  const Weapon& weapon = f.Get<Weapon>(rifle);
  EXPECT_EQ(weapon.WeaponConfig.Id, 1300u);
  EXPECT_EQ(weapon.WeaponState, WeaponState::Idle);
  EXPECT_EQ(f.Get<WeaponReload>(rifle).Ammo, 24);
  // Start frames begin at -1 and not at the current frame 7, so a new weapon is not taken to have
  // started a reload. The wrench's cooldown below follows the same rule.
  EXPECT_EQ(f.Get<WeaponReload>(rifle).ReloadStartFrame, -1);
  EXPECT_EQ(f.Get<WeaponActivateOnHold>(rifle).ActiveDuration, FP::FromString("0.2"));
  // Settings stay in the prototype and are read through the entity's source prototype.
  EXPECT_EQ(GetComponentPrototype<WeaponFireratePrototype>(f, rifle).FireRatePerSecond, FP::FromInt(8));
  EXPECT_EQ(GetComponentPrototype<AimingPrototype>(f, rifle).AimSettings().AimRange, FP::FromInt(25));
  const Aiming& aiming = f.Get<Aiming>(rifle);
  // The component keeps a reference back to its prototype, and GetComponentPrototype accepts that
  // reference in place of the entity.
  EXPECT_EQ(aiming.Prototype.Asset.Id, 1310u);
  EXPECT_TRUE(GetComponentPrototype<AimingPrototype>(f, aiming.Prototype).PreserveCurrentTarget);

  // The weapon's generator is seeded with the frame number.
  const EntityRef sameFrame = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310});
  // The frame number is the one thing changed between the second and third rifle. Two weapons made
  // on the same frame therefore share a random sequence, and one made a frame later does not.
  f.SetNumber(8);
  const EntityRef nextFrame = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1310});
  EXPECT_EQ(f.Get<Weapon>(sameFrame).RNG, weapon.RNG);
  EXPECT_NE(f.Get<Weapon>(nextFrame).RNG, weapon.RNG);

  const EntityRef wrench = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1312});
  EXPECT_EQ(f.Get<WeaponCooldown>(wrench).CooldownStartFrame, -1);
  const EntityRef bullet = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1340});
  // The same config id as the rifle's, 1300, which is how a bullet leads back to the weapon it
  // belongs to.
  EXPECT_EQ(f.Get<DamageAssetReference>(bullet).Id, 1300u);
  // The collection has to exist as soon as the bullet is made, before it has hit anything.
  EXPECT_TRUE(f.Get<BulletPenetration>(bullet).HitTargets.IsValid());
  EXPECT_EQ(GetComponentPrototype<ProjectilePrototype>(f, bullet).HitDamage, 12);

  const EntityRef character = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1101});
  EXPECT_EQ(f.Get<Character>(character).CharacterConfig.Id, 1100u);
  EXPECT_EQ(f.Get<Character>(character).State, CharacterState::Idle);
  EXPECT_EQ(f.Get<Health>(character).MaxAmount, 100);
  EXPECT_EQ(f.Get<AimTarget>(character).Flags, TargetingFlags::Damageable | TargetingFlags::Alive);

  const EntityRef mode = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1410});
  EXPECT_EQ(f.GetSingleton<GameModeComponent>().GameModeConfig.Id, 1400u);
  EXPECT_EQ(f.GetSingletonEntity<GameModeComponent>(), mode);
  EXPECT_EQ(f.GetSingleton<ScoreConfiguration>().PlayerScoreConfig.Id, 1401u);
}

// Builds one entity prototype from JSON text and materialises it with the given map entities.
struct OnePrototype {
  SimWorld W{false};
  EntityRef Entity;
  // Takes the component list as JSON array text. Errors from loading pass out of the constructor,
  // which lets a test expect bad text to throw. The world is a member, so the entity stays valid
  // as long as this object does.
  OnePrototype(const char* components, std::vector<EntityRef> mapEntities = {}) {
    const std::string text =
        std::string(R"({"$type": "EntityPrototype", "Path": "Test", "Id": 5000, "Components": )") +
        components + "}";
    LoadSimulationContent(text, W.Assets);
    Simkit::MaterializationContext context;
    // The numbers that a prototype gives for map entities are positions in this list. Left empty,
    // no such reference can be resolved.
    context.MapEntities = mapEntities;
    Entity = W.F->Create(*W.Assets.Find<Simkit::EntityPrototype>(5000), &context);
  }
};

TEST(GamePrototypes, TimersStartAtTheirDelays) {
  OnePrototype interval(R"([{"$type": "SpawnIntervalPrototype", "Interval": 5, "InitialDelay": 2.5},
                            {"$type": "DronePrototype", "DeployTime": 1.25},
                            {"$type": "OnActivatePrototype", "ActivationTime": 3}])");
  Frame& f = *interval.W.F;
  // The first wait is the InitialDelay of 2.5, not the Interval of 5.
  EXPECT_EQ(f.Get<SpawnInterval>(interval.Entity).SpawnTimer, FP::FromString("2.5"));
  EXPECT_EQ(f.Get<SpawnInterval>(interval.Entity).Prototype.Index, 0);
  EXPECT_EQ(f.Get<Drone>(interval.Entity).DeployTimer, FP::FromString("1.25"));
  // The index is the position of the component in its prototype, counted from 0: the interval came
  // first and the drone second. Reordering the JSON changes these numbers.
  EXPECT_EQ(f.Get<Drone>(interval.Entity).Prototype.Index, 1);
  // This timer starts at zero and not at the authored ActivationTime of 3, unlike the two timers
  // above.
  EXPECT_EQ(f.Get<OnActivate>(interval.Entity).ActivateTimer, FP::Zero);

  OnePrototype condition(
      R"([{"$type": "SpawnWithConditionPrototype", "InitialDelay": 4, "RequiredFlags": 4}])");
  EXPECT_EQ(condition.W.F->Get<SpawnWithCondition>(condition.Entity).SpawnTimer, FP::FromInt(4));
}

TEST(GamePrototypes, MapEntityReferencesAndLists) {
  SimWorld scratch(false);
  // Made-up references that stand for map entities. In the list {a, b} the number 0 means a and 1
  // means b, while 5 and 9 lie past the end.
  const EntityRef a{10, 1}, b{11, 1};
  OnePrototype p(R"([{"$type": "SpawnpointPrototype", "YieldTargetEntity": 1, "SpawnDelay": 2},
                     {"$type": "TutorialPrototype", "CapturePoint": 9},
                     {"$type": "AttackAndDefendPrototype", "CapturePointEntities": [1, 0, 5]},
                     {"$type": "DamageReductionPrototype", "Modifiers": [{"Amount": 3, "Multiplier": 0.5}]},
                     {"$type": "EnablerControllerPrototype", "Actions": [{"CapturePointIndex": 1, "CapturePointState": 6, "Enable": true}]},
                     {"$type": "TagPrototype", "Name": "gate"}])",
                 {a, b});
  Frame& f = *p.W.F;
  EXPECT_EQ(f.Get<Spawnpoint>(p.Entity).YieldTargetEntity, b);
  EXPECT_EQ(f.Get<Tutorial>(p.Entity).CapturePoint, EntityRef::None);  // unknown entry
  FrameList<EntityRef> points = f.ResolveList(f.Get<AttackAndDefend>(p.Entity).CapturePointEntities);
  // The unknown entry 5 keeps its place as None instead of being dropped, so positions in the list
  // still match the authored ones. Code that walks the points has to allow for None.
  ASSERT_EQ(points.Count(), 3);
  EXPECT_EQ(points[0], b);
  EXPECT_EQ(points[1], a);
  EXPECT_EQ(points[2], EntityRef::None);
  FrameList<DamageModifier> modifiers = f.ResolveList(f.Get<DamageReduction>(p.Entity).Modifiers);
  ASSERT_EQ(modifiers.Count(), 1);
  EXPECT_EQ(modifiers[0].Amount, 3);
  EXPECT_EQ(modifiers[0].Multiplier, FP::Half);
  // The source is not authored, so it must be set to None and not left undefined.
  EXPECT_EQ(modifiers[0].Source, EntityRef::None);
  FrameList<EnablerControllerAction> actions = f.ResolveList(f.Get<EnablerController>(p.Entity).Actions);
  ASSERT_EQ(actions.Count(), 1);
  EXPECT_EQ(actions[0].CapturePointState, CapturePointState::Locked);
  EXPECT_TRUE(actions[0].Enable);
  EXPECT_EQ(f.Get<Tag>(p.Entity).Name.ToString(), "gate");

  // A tag longer than its six bytes is a content error of the asset, before any entity is made.
  EXPECT_THROW(OnePrototype(R"([{"$type": "TagPrototype", "Name": "toolong"}])"), Simkit::FormatError);
}

// A prototype built in code can still fail while its entity is made; the frame is then untouched.
TEST(GamePrototypes, CreationThatFailsLeavesNoEntityOrCollection) {
  SimWorld w;
  Frame& f = *w.F;
  // Gives the frame an entity with a collection of its own before the failure, so the checksum is
  // compared on a frame that is already in use.
  CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{1340});
  Simkit::EntityPrototype prototype;
  // The order matters: the zone and the penetration, which creates a collection, come before the
  // part that fails. The error then arises with work already done that has to be undone.
  prototype.Components.push_back(std::make_unique<ZonePrototype>());
  prototype.Components.push_back(std::make_unique<BulletPenetrationPrototype>());
  auto hat = std::make_unique<HatPrototype>();
  // One byte over the limit of 30. Setting it in code avoids the check made when JSON is loaded,
  // so the error is an InvalidOperationError at creation and not a FormatError.
  hat->ItemId = std::string(31, 'h');
  prototype.Components.push_back(std::move(hat));
  const std::uint64_t before = f.CalculateChecksum();
  const std::int32_t zones = f.Count<Zone>();
  EXPECT_THROW(f.Create(prototype), Simkit::InvalidOperationError);
  // An unchanged checksum stands for the whole frame state, which matters because peers that run
  // the same match compare results and a leftover would make them differ.
  EXPECT_EQ(f.CalculateChecksum(), before);
  EXPECT_EQ(f.Count<Zone>(), zones);
  w.Tick();  // the match goes on
}

TEST(GamePrototypes, FixedArraysTakeAtMostTheirCapacity) {
  SimWorld w(false);
  Frame& f = *w.F;
  Simkit::MaterializationContext context;
  // Five shots are authored for an array of four. The count is cut to 4 together with the data, so
  // a loop up to ShotCount stays inside the array, and the fifth shot is dropped without an error.
  ShootArrayDataPrototype five;
  five.ShotCount = 5;
  for (int i = 0; i < 5; ++i) five.ShootData.push_back({FPVector3::Zero, i, FPVector3::Forward});
  ShootArrayData shots{};
  five.Materialize(f, shots, context);
  EXPECT_EQ(shots.ShotCount, 4);
  EXPECT_EQ(shots.Shots[3].OriginPointIndex, 3);
  ShootArrayDataPrototype two;
  two.ShotCount = 2;
  two.ShootData.resize(2);
  ShootArrayData fewer{};
  two.Materialize(f, fewer, context);
  // A shorter list keeps its own count and is not raised to the capacity.
  EXPECT_EQ(fewer.ShotCount, 2);

  ScoreDataPrototype score;
  // Twenty counts are more than there are score types. The surplus is ignored, and the last type,
  // AssistedSuicide, still gets its value.
  score.ScoreCounts.assign(20, 1);
  ScoreData data{};
  score.Materialize(f, data, context);
  EXPECT_EQ(data.GetCount(ScoreType::AssistedSuicide), 1);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
