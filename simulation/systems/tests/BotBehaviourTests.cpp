// What the behaviours write into a bot's input on its slow updates, on a flat floor with the
// authored soldier and weapons: kicking in range, the shooting rhythm, holding fire without a
// view, strafing at a distance set by the weapon, and walking the waypoints past an obstacle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviours.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

namespace Physics = Simkit::Physics;
using Testing::MatchWorld;
using Testing::PlaceCharacter;

FP I(int v) { return FP::FromInt(v); }
FPVector3 At(int x, int z) { return {I(x), FP::Zero, I(z)}; }

// One bot with a soldier at the origin facing +z, its weapon and utility made by the loadout, and
// the behaviours called directly, one slow update at a time.
struct BehaviourWorld : MatchWorld {
  EntityRef Player, Soldier;

  explicit BehaviourWorld(const std::string& parameters, std::uint64_t weapon = 1310,
                          std::uint64_t utility = 1330) {
    LoadSimulationContent(
        R"({"$type": "BotPlayerConfig", "Path": "Test/Bot", "Id": 9801, "Class": 1200, "AIParameters": {)" +
            parameters + "}}",
        Assets);
    Player = PlayerSystem::CreatePlayerEntity(*F);
    Bot bot{};
    bot.Config = AssetRef<BotPlayerConfig>{9801};
    bot.BehaviourIndex = bot.WaypointIndex = bot.PrevWaypointIndex = BotSystem::None;
    F->Add<Bot>(Player, bot);
    Soldier = PlaceCharacter(*F, Player, {}, GetTeamId(*F, Player));
    Loadout loadout{};
    loadout.WeaponEntityPrototype = AssetRef<EntityPrototype>{weapon};
    loadout.UtilityEntityPrototype = AssetRef<EntityPrototype>{utility};
    F->Add<Loadout>(Soldier, loadout);
  }
  Bot& B() { return F->Get<Bot>(Player); }
  EntityRef Enemy(FPVector3 at) {
    return PlaceCharacter(*F, EntityRef::None, at, GetTeamId(*F, Player) == 1 ? 2 : 1);
  }
  // The next tick's record, as the bot system builds it for a slow update.
  BotCharacter Next() {
    F->SetNumber(F->Number() + 1);
    BotCharacter bot{};
    EXPECT_TRUE(BotSystem::InitBotData(*F, Player, bot));
    AIUtil::CarryButtons(*F, bot.Bot->Input);
    AIUtil::LoadItemSettings(*F, bot);
    return bot;
  }
  void SlowUpdate(const AIBehaviour& behaviour) {
    BotCharacter bot = Next();
    behaviour.SlowUpdate(*F, bot);
    if (B().BehaviourSlowUpdateCount < 127) ++B().BehaviourSlowUpdateCount;
  }
  // A box on the placed pieces' layer, held in place.
  EntityRef Wall(FPVector3 at, FPVector3 halfSize) {
    const EntityRef wall = F->Create();
    F->Add<Transform3D>(wall, Transform3D::Create(at));
    F->Add<Physics::PhysicsCollider3D>(wall,
                                       Physics::PhysicsCollider3D::Create(Shape3D::CreateBox(halfSize), 0));
    Physics::PhysicsBody3D body{};
    body.Flags = Physics::PhysicsBody3D::Kinematic;
    F->Add<Physics::PhysicsBody3D>(wall, body);
    return wall;
  }
};

TEST(GameBotBehaviours, AKickingBotRunsUpAndKicksOnEverySecondSlowUpdateInRange) {
  BehaviourWorld w(R"("KickChance": 1)");
  const AIBehaviour_Kick kick(I(200));
  // 3 away with an activation range of 1.5: run, no kick.
  w.B().Target = w.Enemy(At(0, 3));
  w.SlowUpdate(kick);
  EXPECT_EQ(w.B().Input.MoveY, 127);
  EXPECT_FALSE(w.B().Input.IsDown(InputButtons::Kick));
  EXPECT_LE(FPMath::Abs(w.B().TargetRotation), FP::FromString("0.01"));
  // In range: stand and kick, let go, kick.
  w.F->Get<Transform3D>(w.B().Target).Position = At(0, 1);
  std::vector<bool> kicks;
  for (int i = 0; i < 4; ++i) {
    w.SlowUpdate(kick);
    EXPECT_EQ(w.B().Input.MoveY, 0);
    kicks.push_back(w.B().Input.IsDown(InputButtons::Kick));
  }
  EXPECT_EQ(kicks, (std::vector<bool>{true, false, true, false}));
}

TEST(GameBotBehaviours, AnAttackingBotShootsInItsRhythmOfSlowUpdates) {
  BehaviourWorld w(R"("ShootingStartDelay": 2, "ShootingDuration": 3, "ShootingPause": 2)");
  const AIBehaviour_AttackTarget attack(I(100));
  w.B().Target = w.Enemy(At(0, 10));
  // Clear slow updates 1 to 10 (the first counts as clear untested): down on 2, 3, 4 and 7, 8, 9.
  std::vector<bool> shoot;
  for (int i = 0; i < 10; ++i) {
    w.SlowUpdate(attack);
    shoot.push_back(w.B().Input.IsDown(InputButtons::Shoot));
  }
  EXPECT_EQ(shoot, (std::vector<bool>{false, true, true, true, false, false, true, true, true, false}));
  EXPECT_EQ(w.B().WaypointIndex, BotSystem::None) << "an attacking bot forgets its waypoint";
}

TEST(GameBotBehaviours, WithoutAViewABotHoldsItsFireUnlessItAimsAWeaponThatFiresOnRelease) {
  struct Case {
    const char* what;
    std::uint64_t weapon;
    bool aiming;
    bool shootAfter;
  } cases[] = {
      {"a rifle", 1310, false, false},
      {"a grenade being aimed", 1330, true, true},
  };
  for (const Case& c : cases) {
    BehaviourWorld w(R"("ShootingStartDelay": 0, "ShootingDuration": 1)", c.weapon);
    const AIBehaviour_AttackTarget attack(I(100));
    w.B().Target = w.Enemy(At(0, 10));
    w.SlowUpdate(attack);
    w.Wall(At(0, 5), {I(2), I(2), FP::Half});
    BotCharacter bot = w.Next();
    AIUtil::SetButton(*w.F, bot.Bot->Input.Shoot, true);
    if (c.aiming) bot.Weapon->WeaponState = WeaponState::Aim;
    attack.SlowUpdate(*w.F, bot);
    EXPECT_GT(w.B().LOSBlockedCount, 0) << c.what;
    EXPECT_EQ(w.B().Input.IsDown(InputButtons::Shoot), c.shootAfter) << c.what;
  }
}

TEST(GameBotBehaviours, StrafingKeepsADistanceSetByTheWeaponsRange) {
  // The rifle reaches 25: closer than 12.5 the bot backs away, up to 20 it circles, beyond it
  // closes in.
  struct Case {
    int distance;
    int forward;
  } cases[] = {{10, -1}, {15, 0}, {22, 1}};
  for (const Case& c : cases) {
    BehaviourWorld w(R"("AttackMinDistance": 0.5, "AttackMaxDistance": 0.8)");
    BotCharacter bot = w.Next();
    AIBehaviour_AttackTarget::StrafeMovement(*w.F, bot, At(c.distance, 0), FP::One);
    EXPECT_LE(FPMath::Abs(w.B().TargetRotation - I(90)), FP::FromString("0.01")) << c.distance;
    const int y = w.B().Input.MoveY;
    EXPECT_EQ(y > 0 ? 1 : (y < 0 ? -1 : 0), c.forward) << c.distance;
  }
}

TEST(GameBotBehaviours, AWalkingBotJumpsAnObstacleInFrontThenTurnsBackAndWaitsWithoutACapturePoint) {
  BehaviourWorld w("");
  // Two waypoints 10 apart; a low wall across the way just ahead.
  LoadSimulationContent(R"({"$type": "EntityPrototype", "Path": "Test/Waypoints", "Id": 9802, "Components": [
    {"$type": "AIWaypointsPrototype", "Data": {"MoveType": 0, "Waypoints": [
      {"position": {"X": 0, "Y": 0, "Z": 0}, "radius": 1.5, "links": [{"targetWpIndex": 1}]},
      {"position": {"X": 0, "Y": 0, "Z": 10}, "radius": 1.5, "links": [{"targetWpIndex": 0}]}]}}]})",
                        w.Assets);
  CreateWithSourcePrototype(*w.F, AssetRef<EntityPrototype>{9802});
  w.Wall(At(0, 2), {I(4), FP::One, FP::FromString("0.2")});
  const AIBehaviour_MoveAround walk(FP::One);
  // Headed for waypoint 1 from waypoint 0: its spots lie beyond the wall, blocked close ahead, so
  // the bot jumps, and after three blocked tries turns back to the previous waypoint.
  w.B().PrevWaypointIndex = 0;
  w.B().WaypointIndex = 1;
  std::vector<bool> jumps;
  for (int i = 0; i < 3; ++i) {
    w.SlowUpdate(walk);
    jumps.push_back(w.B().Input.IsDown(InputButtons::Jump));
  }
  EXPECT_EQ(jumps, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(w.B().LOSBlockedCount, 3);
  EXPECT_EQ(w.B().WaypointIndex, 0) << "turned back";
  EXPECT_EQ(w.B().PrevWaypointIndex, 1);

  // Without an enabled capture point the capture-point walk has no goal: it stays at its waypoint.
  const AIBehaviour_MoveToCapturePoint capture(I(2));
  for (int i = 0; i < 5; ++i) w.SlowUpdate(capture);
  EXPECT_EQ(w.B().WaypointIndex, 0);
  EXPECT_TRUE(w.B().TargetPosition.Z < I(2));
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
