/*
 * Pins down the simulation's configuration values and the path from JSON content to a running
 * frame. The first tests build config objects directly and check their defaults, team and score
 * tables and id lookups. The content tests then load JSON into an asset database, follow
 * references from the simulation config to mappings, classes and weapons, and check that unusable
 * values are refused with an exact message. The last test covers the runtime config and player
 * records, including which of their serialisers write, throw or do nothing.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Configs/Configs.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>

#include "SimFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

// Keeps the ids in the order given and lets duplicates and zeros through, so a test can describe a
// broken team list. Id 2 becomes the entry {"Team2", 2}.
GameModeConfig ModeWithTeams(std::vector<std::int32_t> ids) {
  GameModeConfig mode;
  for (std::int32_t id : ids) mode.m_teamSettings.push_back({"Team" + std::to_string(id), id});
  return mode;
}

// The expected results fit one rule: the first non-zero team id in list order that differs from
// the one asked for. With {0, 1, 2} and 2 asked, 0 is skipped and 1 returned; with {1, 2} and the
// unlisted team 7, the answer is 1. If only zeros or the asked team remain, the lookup throws.
TEST(GameGameModeConfig, OppositeTeamTable) {
  struct Case {
    std::vector<std::int32_t> teams;
    std::int32_t asked;
    std::int32_t expected;  // 0: the lookup fails
  } cases[] = {{{1, 2}, 1, 2},    {{1, 2}, 2, 1}, {{1, 2}, 0, 1}, {{1, 2}, 7, 1}, {{0, 2}, 1, 2},
               {{0, 1, 2}, 2, 1}, {{1}, 1, 0},    {{}, 1, 0},     {{0, 0}, 2, 0}};
  for (const auto& c : cases) {
    const GameModeConfig mode = ModeWithTeams(c.teams);
    if (c.expected != 0) {
      EXPECT_EQ(mode.GetOppositeTeamId(c.asked), c.expected);
    } else {
      try {
        mode.GetOppositeTeamId(c.asked);
        // Reached only when the lookup returns. Without it a missing exception would let the case
        // pass unnoticed.
        ADD_FAILURE() << "no error for team " << c.asked;
      } catch (const ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't find opposite team. TeamId: " + std::to_string(c.asked));
      }
    }
  }
  // Team 1 sits at position 2 here, so a lookup that used the id as an index would find nothing or
  // the wrong entry.
  const GameModeConfig mode = ModeWithTeams({2, 0, 1});
  EXPECT_EQ(mode.GetTeamIds(), (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(mode.GetTeamSettings(1).TeamName, "Team1");
  // An id without an entry yields settings with id 0 and an empty name instead of throwing, unlike
  // the opposite-team lookup.
  EXPECT_EQ(mode.GetTeamSettings(5).TeamId, 0);
  EXPECT_TRUE(mode.GetTeamSettings(5).TeamName.empty());
}

TEST(GameScoreConfig, PointsTableBaseAndAttackAndDefend) {
  const ScoreConfig base;
  const AttackAndDefendScoreConfig aad;
  // Both tables are indexed by the numeric ScoreType, so reordering the enum breaks them. They
  // differ only at indices 5 to 8, the capture and objective scores, which give 0 in the base
  // config and 50, 50, 100 and 200 in attack and defend.
  const std::int32_t expectedBase[] = {100, 200, 100, 1, 1, 0, 0, 0, 0, 50, 100, 200, 1, 0, 50, 100, 100};
  const std::int32_t expectedAad[] = {100, 200, 100, 1, 1, 50, 50,  100, 200,
                                      50,  100, 200, 1, 0, 50, 100, 100};
  for (std::int32_t i = 0; i < 17; ++i) {
    EXPECT_EQ(base.GetScorePoints(static_cast<ScoreType>(i)), expectedBase[i]) << i;
    EXPECT_EQ(aad.GetScorePoints(static_cast<ScoreType>(i)), expectedAad[i]) << i;
  }
  // Values past either end of the table score 0 instead of reading outside it.
  EXPECT_EQ(base.GetScorePoints(ScoreType::Count), 0);
  EXPECT_EQ(aad.GetScorePoints(static_cast<ScoreType>(-1)), 0);
  EXPECT_EQ(base.AssistTagDuration, FP::FromInt(3));
  EXPECT_EQ(aad.CapturingAndDefendingScoreUpdateTime, FP::FromInt(3));

  // Two kills at 100 points make 200, and nine deaths at 0 add nothing. The captured point adds 0
  // with the base config and 100 with attack and defend, hence 200 against 300.
  ScoreData data{};
  data.ScoreCounts[static_cast<int>(ScoreType::Kill)] = 2;
  data.ScoreCounts[static_cast<int>(ScoreType::PointCaptured)] = 1;
  data.ScoreCounts[static_cast<int>(ScoreType::Death)] = 9;
  EXPECT_EQ(ScoreData::CalculateTotalPoints(data, &base), 200);
  EXPECT_EQ(ScoreData::CalculateTotalPoints(data, &aad), 300);
  // A missing score config is accepted and makes the total 0.
  EXPECT_EQ(ScoreData::CalculateTotalPoints(data, nullptr), 0);
  // Counts from a snapshot can be anything: the total wraps rather than overflowing.
  ScoreData huge{};
  huge.ScoreCounts[static_cast<int>(ScoreType::Kill)] = 30'000'000;  // x 100 points
  // 3,000,000,000 is above the 32-bit signed maximum of 2,147,483,647, so the expected total is
  // the same bits read as signed: -1,294,967,296.
  EXPECT_EQ(ScoreData::CalculateTotalPoints(huge, &base), static_cast<std::int32_t>(3'000'000'000u));
}

TEST(GameScoreConfig, StatKeysBothWays) {
  // Listed in numeric ScoreType order, because the loop uses the position both as the enum value
  // to convert and as the result expected back.
  const char* keys[] = {"stat.kill",
                        "stat.revive",
                        "stat.vehicle_destroyed",
                        "stat.damage",
                        "stat.repair",
                        "stat.capturing_point",
                        "stat.defending_point",
                        "stat.point_captured",
                        "stat.objective_kill",
                        "stat.vehicle_kill_assist",
                        "stat.meleekill",
                        "stat.building_complete",
                        "stat.healing",
                        "stat.death",
                        "stat.utility_destroyed",
                        "stat.hazard_kill",
                        "stat.assisted_suicide"};
  for (std::int32_t i = 0; i < 17; ++i) {
    EXPECT_EQ(ScoreConfig::GetStatString(static_cast<ScoreType>(i)), keys[i]);
    EXPECT_EQ(ScoreConfig::GetScoreType(keys[i]), static_cast<ScoreType>(i));
  }
  // Matching is exact: a different case, a trailing space or an empty key gives Count, which
  // callers have to treat as "no such score". The other direction has no such fallback and throws
  // for Count.
  EXPECT_EQ(ScoreConfig::GetScoreType("Stat.Kill"), ScoreType::Count);
  EXPECT_EQ(ScoreConfig::GetScoreType("stat.kill "), ScoreType::Count);
  EXPECT_EQ(ScoreConfig::GetScoreType(""), ScoreType::Count);
  EXPECT_THROW(ScoreConfig::GetStatString(ScoreType::Count), KeyNotFoundError);
}

// The objects are constructed without any JSON, so these are the values an asset keeps for members
// it does not author. Changing one changes the behaviour of content that leaves the member out.
TEST(GameConfigs, AuthoringDefaults) {
  const GameModeConfig mode;
  EXPECT_EQ(mode.RoomOpenTimeLeftSeconds, 120);
  EXPECT_EQ(mode.HealthRegenerationDelay, FP::FromInt(4));
  // Fixed-point values hold 65536 raw units per one, so 0.1 is 6553.6, rounded to 6554. Comparing
  // the raw value pins the exact bits the simulation computes with.
  EXPECT_EQ(mode.HealthRegenerationUpdateTime.RawValue, 6554);
  EXPECT_EQ(mode.TeamCount, 2);
  const AttackAndDefendConfig aad;
  EXPECT_EQ(aad.AttackingTeamId, 1);
  EXPECT_EQ(aad.DefendingTeamId, 2);
  const CharacterConfig character;
  EXPECT_EQ(character.GroundSlopeAngle, FP::FromString("0.7"));
  EXPECT_EQ(character.KickIgnoreCharacterStates, CharacterState::InVehicle);
  const HoverVehicleConfig hover;
  EXPECT_EQ(hover.TurnAngleThreshold.RawValue, 6554);
  EXPECT_EQ(hover.StoppingStartDelay, FP::Half);
  EXPECT_EQ(hover.FreezingVelocityThreshold, FP::FromString("0.75"));
  EXPECT_EQ(hover.MaxAngle, FP::FromInt(90));
  EXPECT_TRUE(hover.NeutralAsEmpty);
  EXPECT_EQ(hover.VehicleType(), VehicleType::HoverVehicle);
  EXPECT_EQ(TurretConfig{}.VehicleType(), VehicleType::Turret);
  EXPECT_EQ(GrabTargetConfig{}.GrabSpeedMultiplier, FP::One);
  const DamageZoneConfig zone;
  EXPECT_EQ(zone.InfantryDamagePercent, FP::FromInt(100));
  EXPECT_TRUE(zone.IgnoreDamageReduction);
  EXPECT_EQ(BurnStatusEffectConfig{}.DamagePerUpdate, 1);
  // Type() is what ties a config class to its StatusEffectType, so a new effect needs a matching
  // pair.
  EXPECT_EQ(BurnStatusEffectConfig{}.Type(), StatusEffectType::Burn);
  EXPECT_EQ(TurboBoostStatusEffectConfig{}.Type(), StatusEffectType::TurboBoost);
  EXPECT_EQ(ShieldStatusEffectConfig{}.Type(), StatusEffectType::Shield);
}

TEST(GameItemIdMapping, LookupsAreExactAndFirstMatchWins) {
  ItemIdMappingList<WeaponConfig> list;
  // The rifle key is listed twice, for assets 10 and 11. The lookup must return 10, so the order
  // of the mappings is part of their meaning.
  list.Mappings = {{"weapon.rifle", {10}}, {"weapon.rifle", {11}}, {"weapon.smg", {12}}};
  AssetRef<WeaponConfig> ref{};
  EXPECT_TRUE(list.TryGetAssetRef("weapon.rifle", ref));
  EXPECT_EQ(ref.Id, 10u);
  EXPECT_FALSE(list.TryGetAssetRef("Weapon.Rifle", ref));
  // A failed lookup resets the output: ref still held 10 from the successful call and is now 0.
  // Callers cannot preload a fallback value and expect it to survive.
  EXPECT_EQ(ref.Id, 0u);
  std::string id = "x";
  EXPECT_TRUE(list.TryGetItemId({12}, id));
  EXPECT_EQ(id, "weapon.smg");
  // The same rule for the reverse lookup: id held "weapon.smg" before this call and is cleared
  // when asset 99 is not found.
  EXPECT_FALSE(list.TryGetItemId({99}, id));
  EXPECT_TRUE(id.empty());
}

TEST(GameContent, LoadsWithAuthoredValuesAndDefaults) {
  Simkit::AssetDB db;
  Testing::LoadContent(db);
  const auto& sim = db.Get<SimulationConfig>(1000);
  EXPECT_EQ(sim.CharacterPrototype.Id, 1101u);
  EXPECT_EQ(sim.AimTargetYOffset, FP::Half);
  EXPECT_EQ(sim.KickTargeting.TargetingRange, FP::FromString("2.5"));
  // Follows the chain used to turn an item id into a config: simulation config, then its mapping
  // asset, then the class reference, then the class itself. A wrong id at one of these steps makes
  // the test fail.
  const auto& mapping = db.Get<ItemIdMapping>(sim.ItemIdMapping.Id);
  AssetRef<ClassConfig> medic{};
  EXPECT_TRUE(mapping.Classes.TryGetAssetRef("class.medic", medic));
  EXPECT_EQ(db.Get<ClassConfig>(medic).Class, Class::Medic);
  const int classes[] = {1200, 1201, 1202, 1203};
  for (int id : classes) {
    const auto& c = db.Get<ClassConfig>(static_cast<std::uint64_t>(id));
    // Default equipment is stored as a reference, which may name an asset that does not exist.
    // Looking it up as an entity prototype also catches a reference to an asset of another kind.
    EXPECT_NE(db.Find<Simkit::EntityPrototype>(c.DefaultWeapon), nullptr) << id;
    EXPECT_NE(db.Find<Simkit::EntityPrototype>(c.DefaultUtility), nullptr) << id;
  }
  const auto& tdm = db.Get<TeamDeathmatchConfig>(1400);
  EXPECT_EQ(tdm.RoomOpenTimeLeftSeconds, 120);  // not authored: the default
  EXPECT_EQ(tdm.GetOppositeTeamId(1), 2);
  const auto& aadScore = db.Get<AttackAndDefendScoreConfig>(1403);
  EXPECT_EQ(aadScore.GetScorePoints(ScoreType::CapturingPoint), 50);
  const auto& hover = db.Get<HoverVehicleConfig>(1500);
  EXPECT_EQ(hover.HoverThrusters.size(), 4u);
  EXPECT_EQ(hover.TurnAngleThreshold.RawValue, 6554);
  EXPECT_NE(db.Find<TurretConfig>(1501), nullptr);
  EXPECT_EQ(db.Get<GrabTargetConfig>(1102).MaxGrabCharacters, 1);
  EXPECT_EQ(db.Get<DamageZoneConfig>(1600).Damage, 5);
  EXPECT_EQ(db.Get<CharacterConfig>(1100).NormalCollisionShape.Type, Simkit::Physics::Shape3DType::Capsule);
  const auto& weaponMapping = mapping.Weapons.Mappings;
  // Goes one step further than the mapping itself: the weapon config must exist, and the prototype
  // it names must exist too, or the item could be mapped but not spawned.
  for (const auto& m : weaponMapping)
    EXPECT_NE(db.Find<Simkit::EntityPrototype>(db.Get(m.AssetRef).WeaponPrototype), nullptr);
}

// Values a tick could not use are content errors of the asset, found when it loads.
TEST(GameContent, ValuesTheTickCannotUseAreRejectedAtLoad) {
  // Pastes the text straight into the Components array, so one argument may hold several
  // components separated by commas, as the shoulder pads case does.
  auto prototype = [](const std::string& component) {
    return R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9000, "Components": [)" + component +
           "]}";
  };
  // 31 bytes is one more than the 30 an item id can hold. The accepted content further down uses
  // exactly 30, so the two together fix the limit.
  const std::string hat31(31, 'h'), pads40(40, 'p');
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"$type": "HoverVehicleConfig", "Path": "Test/Hover", "Id": 9001, "HoverForce": -0.5})",
       R"(Asset "Test/Hover": Member "HoverForce": -0.5 is negative; the hover damping takes the square root of mass * HoverForce * mass)"},
      {prototype(R"({"$type": "TagPrototype", "Name": "toolong"})"),
       R"(Asset "Test/Bad": TagPrototype member "Name": text of 7 bytes does not fit in 6 bytes)"},
      {prototype(R"({"$type": "EnabledExclusiveTagPrototype", "Tag": "ninebytes"})"),
       R"(Asset "Test/Bad": EnabledExclusiveTagPrototype member "Tag": text of 9 bytes does not fit in 8 bytes)"},
      {prototype(R"({"$type": "HatPrototype", "ItemId": ")" + hat31 + R"("})"),
       R"(Asset "Test/Bad": HatPrototype member "ItemId": text of 31 bytes does not fit in 30 bytes)"},
      {prototype(R"({"$type": "HealthPrototype"}, {"$type": "ShoulderPadsPrototype", "ItemId": ")" + pads40 +
                 R"("})"),
       R"(Asset "Test/Bad": ShoulderPadsPrototype member "ItemId": text of 40 bytes does not fit in 30 bytes)"},
      {prototype(R"({"$type": "OutfitPrototype", "ItemId": ")" + hat31 + R"("})"),
       R"(Asset "Test/Bad": OutfitPrototype member "ItemId": text of 31 bytes does not fit in 30 bytes)"},
  };
  // One database serves all the bad cases, so the count of 0 after the loop shows that a rejected
  // text leaves no asset behind.
  Simkit::AssetDB db;
  for (const Case& c : cases) {
    try {
      LoadSimulationContent(c.text, db);
      ADD_FAILURE() << "loaded: " << c.text;
    } catch (const Simkit::FormatError& e) {
      // The whole message is compared, because the path, member and byte counts in it are what a
      // content author has to go by.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(db.Count(), 0u);

  // The limits are inclusive, and what loads can be made and used in a tick.
  LoadSimulationContent(R"({"Assets": [
    {"$type": "HoverVehicleConfig", "Path": "Test/Hover", "Id": 9001, "HoverForce": 0},
    {"$type": "EntityPrototype", "Path": "Test/Good", "Id": 9002, "Components": [
      {"$type": "TagPrototype", "Name": "sixsix"}, {"$type": "EnabledExclusiveTagPrototype", "Tag": "eightchr"},
      {"$type": "HatPrototype", "ItemId": ")" +
                            std::string(30, 'h') + R"("}]}]})",
                        db);
  // Zero is the lowest force allowed: for mass 3 the value under the square root is 3 * 0 * 3 = 0,
  // so the coefficient is 0 and nothing fails.
  EXPECT_EQ(db.Get<HoverVehicleConfig>(9001).CalculateHoverDampingCoefficient(FP::FromInt(3)), FP::Zero);
  Testing::SimWorld w(false);
  // Creating the entity proves that text at the limit really fits the component, not just that the
  // loader let it pass.
  const EntityRef e = w.F->Create(db.Get<Simkit::EntityPrototype>(9002));
  EXPECT_EQ(w.F->Get<Tag>(e).Name.ToString(), "sixsix");
  EXPECT_EQ(w.F->Get<EnabledExclusiveTag>(e).Tag.ToString(), "eightchr");
  EXPECT_EQ(w.F->Get<Hat>(e).ItemId.ToString(), std::string(30, 'h'));
}

TEST(GameRuntimeRecords, DumpAndUserDataAndUnusedHooks) {
  RuntimeConfig config;
  EXPECT_EQ(config.ForcedPlayerTeam, 0);
  EXPECT_FALSE(config.ForcedClass.IsValid());
  config.Seed = -5;
  config.Map = {77};
  config.SimulationConfig = {1000};
  config.MaxPlayerCount = 8;
  // The dump covers the seed and the two asset references. MaxPlayerCount was set to 8 but does
  // not appear, and the space before the last line break is part of the expected text.
  EXPECT_EQ(config.Dump(), "\nSeed: -5\nMap.Guid: 77\nSimulationConfig.Guid: 1000 \n");
  EXPECT_THROW(config.ToByteArray(), NotImplementedError);
  EXPECT_THROW(RuntimeConfig::FromByteArray({}), NotImplementedError);
  BitStream none;
  // Unlike the byte array functions, which throw, Serialize accepts the call and writes no bits.
  // Code that relies on it to carry the config would get nothing.
  config.Serialize(none);
  EXPECT_EQ(none.BitPosition(), 0u);

  RuntimePlayer player;
  player.UserId = 0x0102030405060708ULL;
  player.Username = "Zibble";
  player.PlayerNickname = "ignored";
  BitStream out;
  player.SerializeUserData(out);
  // The six characters of "Zibble" take 48 bits, which brings the total to 129. A change to this
  // sum is a change to the wire format.
  EXPECT_EQ(out.BitPosition(), 64u + 1u + 16u + 6u * 8u);
  BitStream in(out.Data());
  RuntimePlayer back;
  // The same method writes or reads depending on the stream, and a stream built from existing data
  // reads. The nickname is not part of the user data, so it stays empty in the copy.
  back.SerializeUserData(in);
  EXPECT_EQ(back.UserId, player.UserId);
  EXPECT_EQ(back.Username, "Zibble");
  EXPECT_TRUE(back.PlayerNickname.empty());
  EXPECT_THROW(player.ToByteArray(), NotImplementedError);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
