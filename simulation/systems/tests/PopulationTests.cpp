/*
 * Tests how players, teams, characters and spawned entities enter and leave a match. Small worlds
 * derived from MatchWorld prepare a game mode, team spawn points or a crate spawner, and the tests
 * then connect slots, raise signals or send commands and tick. Signals take effect within the
 * call, while events are gathered by the OnEvents callback and compared after a tick. Several
 * timing checks subtract one from the frame number, because a tick has already advanced it when
 * the test reads it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Lifecycle/EntityParentingSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/CharacterSpawnSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/SpawnPointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Population/TeamManagementSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::MatchWorld;
using Testing::PlaceCharacter;

// A world whose game mode assigns teams by the strategy.
struct TeamWorld : MatchWorld {
  // The base world is already built here, so the mode is added as an asset and installed as the
  // singleton afterwards. This must happen before a slot connects, since the team is given on
  // joining. A forcedTeam of 0 leaves the choice to the strategy.
  explicit TeamWorld(TeamAssignmentStrategy strategy, std::int32_t forcedTeam = 0) {
    auto config = std::make_unique<TeamDeathmatchConfig>();
    config->Id = 990001;
    config->Path = "Test/Mode";
    config->TeamAssignment = strategy;
    // The move empties config, so its fields are filled in first; the mode component refers to it
    // by the same id.
    Assets.Add(std::move(config));
    GameModeComponent mode{};
    mode.GameModeConfig = AssetRef<GameModeConfig>{990001};
    F->SetSingleton(mode);
    Runtime.ForcedPlayerTeam = forcedTeam;
  }
  // Returns the teams in joining order. Slots start at 0 on every call, so use it once per world:
  // connecting a slot again gives back the player it already has.
  std::vector<std::int32_t> ConnectSlots(std::int32_t count) {
    std::vector<std::int32_t> teams;
    for (std::int32_t slot = 0; slot < count; ++slot) teams.push_back(GetTeamId(*F, Connect(slot)));
    return teams;
  }
};

// The teams are 1 and 2, so 3 - first is the other one: a count of 5 starting with 2 gives 2, 1,
// 2, 1, 2.
std::vector<std::int32_t> Alternating(std::int32_t count, std::int32_t first) {
  std::vector<std::int32_t> teams;
  for (std::int32_t i = 0; i < count; ++i) teams.push_back(i % 2 == 0 ? first : 3 - first);
  return teams;
}

// Each expectation gets its own TeamWorld, because a team choice depends on who has joined before.
TEST(GameTeams, FourFiveAndTwentySlotsJoinByTheStrategy) {
  for (const std::int32_t count : {4, 5, 20}) {
    EXPECT_EQ(TeamWorld(TeamAssignmentStrategy::EqualFill).ConnectSlots(count), Alternating(count, 1))
        << count;
    EXPECT_EQ(TeamWorld(TeamAssignmentStrategy::EqualReverseFill).ConnectSlots(count), Alternating(count, 2))
        << count;
    // Random among the smallest teams: never more than one apart, and the same draw on every peer.
    const auto random = TeamWorld(TeamAssignmentStrategy::EqualRandomFill).ConnectSlots(count);
    // Two separate worlds must draw the same sequence, or peers simulating the same match would
    // disagree on the teams.
    EXPECT_EQ(random, TeamWorld(TeamAssignmentStrategy::EqualRandomFill).ConnectSlots(count));
    std::int32_t ones = 0;
    for (std::size_t i = 0; i < random.size(); ++i) {
      ones += random[i] == 1 ? 1 : 0;
      const auto joined = static_cast<std::int32_t>(i) + 1;
      // 2 × ones - joined equals team 1's size minus team 2's. After three joins with two on team
      // 1 it is 4 - 3 = 1. Checking after every join catches an imbalance that later joins would
      // even out.
      EXPECT_LE(std::abs(2 * ones - joined), 1) << count << " after " << joined;
    }
  }
}

// Forcing puts three humans on team 1 and leaves team 2 empty, so a bot filled in by size must
// land on 2.
TEST(GameTeams, ForcedTeamTakesHumansAndBotsStillFill) {
  TeamWorld w(TeamAssignmentStrategy::EqualFill, /*forcedTeam=*/1);
  EXPECT_EQ(w.ConnectSlots(3), (std::vector<std::int32_t>{1, 1, 1}));
  const EntityRef bot = PlayerSystem::CreatePlayerEntity(*w.F);
  w.F->Add<Bot>(bot);
  EXPECT_EQ(GetTeamId(*w.F, bot), 2);
  // No game mode: two teams filled equally.
  MatchWorld plain;
  EXPECT_EQ(GetTeamId(*plain.F, plain.Connect(0)), 1);
  EXPECT_EQ(GetTeamId(*plain.F, plain.Connect(1)), 2);
}

// One level of children follows; an entity without a team is a defect of the caller, not a no-op.
TEST(GameTeams, AnEntitysTeamReachesItsDirectChildrenAndATeamlessEntityRaises) {
  MatchWorld w;
  Frame& f = *w.F;
  const auto withTeam = [&](std::int32_t team) {
    const EntityRef e = f.Create();
    f.Add<Transform3D>(e);
    f.Add<Team>(e, Team{team});
    return e;
  };
  // Root and seat change together, while the grandchild hangs under the seat to show where the
  // change stops. All three start on team 1, so a 2 afterwards can only come from the signal.
  const EntityRef root = withTeam(1), seat = withTeam(1), grandchild = withTeam(1);
  const EntityRef teamlessChild = f.Create();
  f.Add<Transform3D>(teamlessChild);
  EntityParentingSystem::ParentEntity(f, seat, root, true);
  EntityParentingSystem::ParentEntity(f, teamlessChild, root, true);
  EntityParentingSystem::ParentEntity(f, grandchild, seat, true);
  std::vector<EntityRef> announced;
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records())
      if (r.Id == EventEntityTeamAssigned::Id)
        announced.push_back(frame.Events().Get<EventEntityTeamAssigned>(r).Entity);
  };
  f.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, root, 2);
  w.Tick();
  EXPECT_EQ(GetTeamId(f, root), 2);
  EXPECT_EQ(GetTeamId(f, seat), 2);
  EXPECT_EQ(GetTeamId(f, grandchild), 1) << "one level only";
  EXPECT_FALSE(f.Has<Team>(teamlessChild));
  // Compares the whole list, so it also proves that the parent is announced before its child and
  // that the grandchild and the teamless child raise no event.
  EXPECT_EQ(announced, (std::vector<EntityRef>{root, seat}));
  for (const EntityRef teamless : {teamlessChild, EntityRef::None})
    EXPECT_THROW(f.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, teamless, 1),
                 Simkit::InvalidOperationError)
        << teamless.ToString();
}

// Connecting an occupied slot returns the same entity. Disconnecting follows ownership from the
// player to the character and on to its items, so nothing is left without an owner.
TEST(GamePlayers, ReconnectKeepsTheEntityAndLeavingTakesEverythingItOwns) {
  MatchWorld w;
  Frame& f = *w.F;
  std::vector<std::int32_t> left;
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records())
      if (r.Id == EventTeamLeft::Id) left.push_back(frame.Events().Get<EventTeamLeft>(r).TeamId);
  };
  const EntityRef player = w.Connect(4);
  EXPECT_EQ(w.Connect(4), player);
  EXPECT_EQ(f.Count<Player>(), 1);
  const EntityRef character = PlaceCharacter(f, player, {});
  Loadout loadout{};
  loadout.WeaponEntityPrototype = AssetRef<EntityPrototype>{1310};
  loadout.UtilityEntityPrototype = AssetRef<EntityPrototype>{1330};
  // The prototypes must be in the loadout before it is added: the item entities are there to be
  // read straight after the Add.
  f.Add<Loadout>(character, loadout);
  // Both references are copied now, because the loadout that holds them disappears with the
  // character.
  const EntityRef weapon = f.Get<Loadout>(character).WeaponEntity;
  const EntityRef utility = f.Get<Loadout>(character).UtilityEntity;
  ASSERT_TRUE(f.Exists(weapon) && f.Exists(utility));
  // The owning player is found through the character, while the owning entity is the character
  // itself.
  EXPECT_EQ(GetOwningPlayer(f, weapon), player);
  EXPECT_EQ(GetOwningEntity(f, weapon), character);

  f.Signal(&Simkit::ISignalOnPlayerDisconnected::OnPlayerDisconnected, PlayerRef::FromSlot(4));
  f.Signal(&Simkit::ISignalOnPlayerDisconnected::OnPlayerDisconnected,
           PlayerRef::FromSlot(5));  // no entity: nothing
  w.Tick();
  for (const EntityRef e : {player, character, weapon, utility}) EXPECT_FALSE(f.Exists(e));
  // One event for team 1, the team of the first player to join; the empty slot 5 adds none.
  EXPECT_EQ(left, (std::vector<std::int32_t>{1}));
}

TEST(GamePlayers, AHumanJoiningAFullMatchReplacesABot) {
  MatchWorld w;
  Frame& f = *w.F;
  // Three humans and one bot fill the four places, so the fourth human can only be fitted in by
  // taking the bot's.
  w.Runtime.MaxPlayerCount = 4;
  for (std::int32_t slot = 0; slot < 3; ++slot) w.Connect(slot);
  const EntityRef bot = PlayerSystem::CreatePlayerEntity(f);
  f.Add<Bot>(bot);
  ASSERT_EQ(f.Count<Player>(), 4);
  const EntityRef human = w.Connect(3);
  EXPECT_TRUE(f.Exists(human));
  // The bot is marked for destruction but not gone yet. It must no longer count as removable, or a
  // second joiner would be matched with the same bot.
  EXPECT_TRUE(f.IsDestroyPending(bot));
  // Without a bot to remove the match takes up to 20 all the same.
  EXPECT_FALSE(BotSystem::TryRemoveBotPlayer(f));
}

// Team-1 spawn points west, centre and east on the floor.
struct SpawnWorld : MatchWorld {
  // The points are created west, centre, east. That order matters: when scores are equal the last
  // one visited wins, and the tests expect that to be East.
  EntityRef Player, West, Centre, East;
  SpawnWorld() {
    Player = Connect(0);
    West = Point({FP::FromInt(-40), FP::Zero, FP::Zero}, 90);
    Centre = Point({}, 0);
    East = Point({FP::FromInt(40), FP::Zero, FP::Zero}, 270);
    F->Set<ScoreComponent>(Player, ScoreComponent{});
  }
  // The pitch of 10 degrees is deliberate: a spawned character must take over the yaw but stand
  // upright, which a level point could not show.
  EntityRef Point(FPVector3 position, std::int32_t yaw) {
    const EntityRef point = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{1430});
    F->Get<Transform3D>(point) =
        Transform3D::Create(position, FPQuaternion::Euler(FP::FromInt(10), FP::FromInt(yaw), FP::Zero));
    return point;
  }
  // Asks for a class, two items, a hat and an outfit. Shoulder pads are left out on purpose, so
  // that a test can check that an unrequested cosmetic adds no component.
  RequestSpawnCommand Request() {
    RequestSpawnCommand c;
    c.ClassConfig = {1200};
    c.Weapon = {1310};
    c.Utility = {1330};
    c.HatItemId = "hat.red";
    c.OutfitItemId = "outfit.blue";
    return c;
  }
};

TEST(GameSpawning, ARequestSpawnsOnceOnTheVerifiedFrameAtTheBestPointWithItsItems) {
  SpawnWorld w;
  Frame& f = *w.F;
  // An enemy next to the centre point, a friend 30 units from the east point: east it is.
  PlaceCharacter(f, EntityRef::None, {FP::FromInt(2), FP::Zero, FP::Zero}, 2);
  // This friend is 30 units from East but about 85 from West. The enemy is some 40 units from
  // both, 38 and 42, so it hardly tells them apart.
  PlaceCharacter(f, EntityRef::None, {FP::FromInt(40), FP::Zero, FP::FromInt(30)}, 1);
  std::vector<EventCharacterSpawned> spawned;
  w.OnEvents = [&](Frame& frame) {
    for (const auto& r : frame.Events().Records())
      if (r.Id == EventCharacterSpawned::Id) spawned.push_back(frame.Events().Get<EventCharacterSpawned>(r));
  };
  RequestSpawnCommand request = w.Request();
  f.SetPlayerCommand(0, &request);
  // An unverified frame is a prediction that may be rolled back, so the request must not create a
  // character in it.
  w.Tick(/*verified=*/false);
  EXPECT_FALSE(f.Get<Player>(w.Player).ControlledCharacter.IsValid());
  // The command is set again for the verified tick, so the outcome doesn't depend on what the
  // unverified one did with the first.
  f.SetPlayerCommand(0, &request);
  w.Tick();
  const EntityRef character = f.Get<Player>(w.Player).ControlledCharacter;
  ASSERT_TRUE(f.Exists(character));
  // Asserted, not just expected, because the lines below index the first element.
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].CharacterEntity, character);
  EXPECT_EQ(spawned[0].SpawnPosition, f.Get<Transform3D>(w.East).Position);
  EXPECT_EQ(FPMath::RoundToInt(spawned[0].SpawnRotation), 270);
  // The tick has already moved the frame number on, so the spawn happened in the frame before the
  // current one.
  EXPECT_EQ(f.Get<CharacterSpawnpoint>(w.East).LastSpawnedFrame, f.Number() - 1);
  // Yaw only, owned by the player, in its team, with its class, items and cosmetics.
  EXPECT_EQ(FPMath::RoundToInt(f.Get<Transform3D>(character).Rotation.EulerAngles().X), 0);
  EXPECT_EQ(GetOwningPlayer(f, character), w.Player);
  EXPECT_EQ(GetTeamId(f, character), GetTeamId(f, w.Player));
  EXPECT_EQ(f.Get<Character>(character).ClassConfig, AssetRef<ClassConfig>{1200});
  const Loadout& loadout = f.Get<Loadout>(character);
  ASSERT_TRUE(f.Exists(loadout.WeaponEntity) && f.Exists(loadout.UtilityEntity));
  AssetRef<EntityPrototype> source{};
  ASSERT_TRUE(TryGetSourcePrototype(f, loadout.WeaponEntity, source));
  EXPECT_EQ(source.Id, 1310u);
  EXPECT_TRUE(f.Has<LoadoutItem>(loadout.UtilityEntity));
  EXPECT_EQ(f.Get<Hat>(character).ItemId.ToString(), "hat.red");
  EXPECT_EQ(f.Get<Outfit>(character).ItemId.ToString(), "outfit.blue");
  EXPECT_FALSE(f.Has<ShoulderPads>(character));
  // The items follow the owner's buttons and team.
  Input& input = w.InputOf(0);
  // The press is stamped with the frame about to run, so it goes in before the tick that copies
  // the owner's button to the weapon.
  input.Shoot.Update(f.Number(), true);
  w.Tick();
  EXPECT_TRUE(f.Get<LoadoutItem>(loadout.WeaponEntity).btn.IsDown());
  EXPECT_EQ(GetTeamId(f, loadout.WeaponEntity), GetTeamId(f, w.Player));

  // A second request while the character lives does nothing.
  f.SetPlayerCommand(0, &request);
  w.Tick();
  EXPECT_EQ(spawned.size(), 1u);
  EXPECT_EQ(f.Get<Player>(w.Player).ControlledCharacter, character);
}

// The scoring function is passed in, while FindSpawnPoint itself filters by team and enabled state
// and settles ties. Each step changes one condition and asks again.
TEST(GameSpawning, SpawnPointScores) {
  SpawnWorld w;
  Frame& f = *w.F;
  EntityRef chosen{};
  // Equal scores: the point visited last.
  ASSERT_TRUE(CharacterSpawnSystem::FindSpawnPoint(
      f, 1, &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, chosen));
  EXPECT_EQ(chosen, w.East);
  // A downed enemy does not count.
  const EntityRef enemy = PlaceCharacter(f, EntityRef::None, {FP::FromInt(41), FP::Zero, FP::Zero}, 2);
  // State is written directly, so position, team and everything else about the enemy stay the same
  // between the checks. One unit from East, it matters only once it is no longer downed.
  f.Get<Character>(enemy).State = CharacterState::Downed;
  ASSERT_TRUE(CharacterSpawnSystem::FindSpawnPoint(
      f, 1, &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, chosen));
  EXPECT_EQ(chosen, w.East);
  f.Get<Character>(enemy).State = CharacterState::Idle;
  ASSERT_TRUE(CharacterSpawnSystem::FindSpawnPoint(
      f, 1, &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, chosen));
  // Only says that East is avoided; whether West or Centre wins is left open.
  EXPECT_NE(chosen, w.East);
  // Another team's points and disabled ones are not taken.
  EXPECT_FALSE(CharacterSpawnSystem::FindSpawnPoint(
      f, 2, &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, chosen));
  for (const EntityRef p : {w.West, w.Centre, w.East}) SetEnabled(f, p, false);
  EXPECT_FALSE(CharacterSpawnSystem::FindSpawnPoint(
      f, 1, &CharacterSpawnSystem::SpawnpointScore_CharacterProximity, chosen));
  // Bit n stands for team n and bit 0 for no team. Enemies of team 1 are therefore every bit
  // except 0 and 1, and team 2 alone is 1 << 2 = 0b100.
  EXPECT_EQ(CharacterSpawnSystem::GetEnemyMask(1), ~0b11u);
  EXPECT_EQ(CharacterSpawnSystem::GetTeamMask(2), 0b100u);
}

// A point that spawns crates, 5 s after the first, then 2 s longer each time.
struct PointWorld : MatchWorld {
  EntityRef Point;
  // The point is enabled only after its prototype and delays are in place, and its first crate
  // comes with the first tick, without a delay.
  PointWorld() {
    Point = F->Create();
    F->Add<Transform3D>(Point, Transform3D::Create({FP::FromInt(5), FP::One, FP::Zero}));
    Spawnpoint point{};
    point.Prototype = AssetRef<EntityPrototype>{1800};
    point.SpawnDelay = FP::FromInt(5);
    point.SpawnDelayIncreasePerSpawn = FP::FromInt(2);
    F->Add<Spawnpoint>(Point, point);
    SetEnabled(*F, Point, true);
  }
  // May name an entity that has since been destroyed: the point keeps the old reference until it
  // spawns the next one.
  EntityRef Spawned() { return F->Get<Spawnpoint>(Point).SpawnedEntity; }
};

TEST(GameSpawning, SpawnPointsWaitLongerAfterEachSpawnOnceTheirEntityIsGone) {
  PointWorld w;
  Frame& f = *w.F;
  w.Tick();
  ASSERT_TRUE(f.Exists(w.Spawned()));
  EXPECT_EQ(f.Get<Transform3D>(w.Spawned()).Position, f.Get<Transform3D>(w.Point).Position);
  std::vector<std::int32_t> waits;
  for (std::int32_t spawn = 0; spawn < 3; ++spawn) {
    f.Destroy(w.Spawned());
    const std::int32_t gone = f.Number();
    // The loop below waits for the reference to change, which works because a destroyed crate's
    // reference stays in place until its replacement exists.
    EntityRef previous = w.Spawned();
    while (w.Spawned() == previous) w.Tick();
    // The tick that spawned also advanced the number, hence the 1 taken off before subtracting the
    // frame of the destruction.
    waits.push_back(f.Number() - 1 - gone);
  }
  // 5, 7 and 9 seconds, counted from the entity's departure.
  ASSERT_EQ(waits.size(), 3u);
  // For i = 1 the wait is 5 + 2 = 7 s, or 420 frames. The tolerance of 2 absorbs fixed-point
  // rounding of the delays.
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_NEAR(waits[i], (5 + 2 * i) * 60, 2) << i;
}

// Disabling a point with YieldOnDisable passes its living entity to the target, together with the
// despawner's origin, so that the target counts it as its own.
TEST(GameSpawning, AYieldingPointHandsItsEntityOverWhenDisabled) {
  PointWorld w;
  Frame& f = *w.F;
  const EntityRef target = f.Create();
  f.Add<Transform3D>(target, Transform3D{});
  Spawnpoint other{};
  other.Prototype = AssetRef<EntityPrototype>{1800};
  f.Add<Spawnpoint>(target, other);
  SetEnabled(f, target, true);
  Spawnpoint& point = f.Get<Spawnpoint>(w.Point);
  point.YieldOnDisable = true;
  point.YieldTargetEntity = target;
  point.DespawnRange = FP::FromInt(50);
  // 100 s is longer than the 30 s run at the end, so the crate can't vanish by its despawn delay
  // while the test watches it.
  point.DespawnDelay = FP::FromInt(100);
  f.Destroy(f.Get<Spawnpoint>(target).SpawnedEntity);  // none yet: harmless
  w.Tick();
  const EntityRef crate = w.Spawned();
  ASSERT_TRUE(f.Exists(crate));
  EXPECT_EQ(f.Get<Despawner>(crate).Origin, w.Point);
  const EntityRef targetsOwn = f.Get<Spawnpoint>(target).SpawnedEntity;
  // Whatever the target spawned for itself is removed, so the crate it holds later can only be the
  // one handed over.
  f.Destroy(targetsOwn);
  w.Tick();
  SetEnabled(f, w.Point, false);
  // No tick lies between the disabling and these checks: the handover happens inside SetEnabled.
  EXPECT_FALSE(w.Spawned().IsValid());
  EXPECT_EQ(f.Get<Spawnpoint>(target).SpawnedEntity, crate);
  EXPECT_EQ(f.Get<Despawner>(crate).Origin, target);
  // The target makes no second one while the handed-over crate lives.
  w.Run(30 * 60);
  EXPECT_EQ(f.Get<Spawnpoint>(target).SpawnedEntity, crate);
}

// The prototype is built in code, with a spawner that requires the Damaged flag on its target. The
// entity must appear and disappear with the flag, within one tick each way.
TEST(GameSpawning, AConditionalSpawnerFollowsItsTargetsFlags) {
  MatchWorld w;
  Frame& f = *w.F;
  auto prototype = std::make_unique<EntityPrototype>();
  prototype->Id = 990010;
  prototype->Path = "Test/Spawner";
  auto condition = std::make_unique<SpawnWithConditionPrototype>();
  condition->SpawnPrototype = AssetRef<EntityPrototype>{1800};
  condition->RequiredFlags = TargetingFlags::Damaged;
  prototype->Components.push_back(std::move(condition));
  prototype->Components.push_back(std::make_unique<TargetReferencePrototype>());
  prototype->Components.push_back(std::make_unique<TeamPrototype>());
  // Registered only once its components are in, because the move gives the prototype away.
  w.Assets.Add(std::move(prototype));
  const EntityRef target = f.Create();
  f.Add<AimTarget>(target);
  const EntityRef spawner = CreateWithSourcePrototype(f, AssetRef<EntityPrototype>{990010});
  // Set on the created entity, since a prototype can't name a target that exists only in this
  // frame.
  f.Get<TargetReference>(spawner).TargetEntity = target;
  // The target has no flags yet, so this tick proves that having a target is not enough to spawn.
  w.Tick();
  EXPECT_FALSE(f.Get<SpawnWithCondition>(spawner).SpawnedEntity.IsValid());
  f.Get<AimTarget>(target).Flags = TargetingFlags::Damaged;
  w.Tick();
  const EntityRef spawned = f.Get<SpawnWithCondition>(spawner).SpawnedEntity;
  ASSERT_TRUE(f.Exists(spawned));
  f.Get<AimTarget>(target).Flags = TargetingFlags::None;
  w.Tick();
  EXPECT_FALSE(f.Exists(spawned));
}

// A spawner placed by the map: the first spawn after its initial delay, then one every interval,
// each drawn inside its offset box.
TEST(GameSpawning, AMapPlacedIntervalSpawnerSpawnsOnItsInterval) {
  // The content is tied together by ids: the map places asset 990020, and the world is started on
  // map 9951. The offset box spans -1 to 1 on X and is fixed at 1 on Y and 0 on Z.
  const std::string spawner = R"({"Assets": [{"$type": "EntityPrototype", "Path": "Test/IntervalSpawner",
    "Id": 990020, "Components": [{"$type": "Transform3DPrototype"}, {"$type": "TeamPrototype"},
      {"$type": "SpawnIntervalPrototype", "SpawnPrototype": 1800, "Interval": 2, "InitialDelay": 1,
       "SpawnParams": {"OffsetMin": {"X": -1, "Y": 1, "Z": 0}, "OffsetMax": {"X": 1, "Y": 1, "Z": 0}}}]}]})";
  const std::string map =
      R"({"Assets": [{"$type": "ZRMap", "Path": "Test/SpawnerMap", "Id": 9951, "Width": 16,
    "Height": 16, "TerrainPalette": 2000, "GroundTypeMap": {"Fill": 0}, "GameModePrototype": 1410,
    "Entities": [{"Position": {"X": 6, "Y": 0, "Z": 6}, "Asset": 990020, "Team": 2}]}]})";
  MatchWorld w(spawner, map, 9951);
  Frame& f = *w.F;
  EntityRef placed{};
  for (auto [e, interval] : f.Filter<SpawnInterval>()) placed = e;
  ASSERT_TRUE(f.Exists(placed));
  // Read from the placed entity and not from the map text, so the comparison below doesn't depend
  // on how map positions become world positions.
  const FPVector3 at = f.Get<Transform3D>(placed).Position;
  // Counts living map items, so the number grows with each new crate only as long as earlier ones
  // are still there.
  const auto crates = [&] {
    std::vector<EntityRef> found;
    for (auto [e, item] : f.Filter<MapItem>()) found.push_back(e);
    return found;
  };
  // The frames until each new crate (the step is 1/60 s, rounded in fixed point).
  std::vector<std::int32_t> waits;
  std::int32_t frames = 0;
  // The three spawns are due after 1, 3 and 5 s, about 300 frames; the limit of 600 ends the loop
  // if the spawner stalls.
  for (std::size_t seen = 0; seen < 3 && frames < 10 * 60;) {
    w.Tick();
    ++frames;
    if (crates().size() == seen) continue;
    ++seen;
    waits.push_back(frames);
    // Restarted at each crate, so each entry is the gap since the previous one and not the time
    // since the start.
    frames = 0;
  }
  ASSERT_EQ(waits.size(), 3u) << "the spawner made " << crates().size() << " crates in 10 s";
  EXPECT_NEAR(waits[0], 60, 1);
  EXPECT_NEAR(waits[1], 120, 1);
  EXPECT_NEAR(waits[2], 120, 1);
  for (const EntityRef crate : crates()) {
    EXPECT_EQ(GetTeamId(f, crate), 2) << "the spawner's team";
    // The box allows 1 unit either way; the bound of 2 leaves room for a crate that shifts a
    // little after it appears.
    EXPECT_LE(FPMath::Abs(f.Get<Transform3D>(crate).Position.X - at.X), FP::FromInt(2));
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
