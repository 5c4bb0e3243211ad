// The bot life cycle and the per-frame driver: filling the match, numbering and configuring the
// bots, spawning after the delay, making room for humans, letting go of the controls, turning in
// sweeps, and stepping out of harmful ground.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/PrototypeLookup.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotSystem.h>

#include "MatchFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::MatchWorld;

// A bot configuration of the assault class with the given AI parameters (JSON members).
std::string BotConfig(std::uint64_t id, const std::string& parameters) {
  return R"({"$type": "BotPlayerConfig", "Path": "Test/Bot)" + std::to_string(id) + R"(", "Id": )" +
         std::to_string(id) + R"(, "Class": 1200, "AIParameters": {)" + parameters + "}}";
}

// Bots on the floor, with the shipped line-up unless a test names its own.
struct BotWorld : MatchWorld {
  explicit BotWorld(Ground ground = Ground::Floor, std::int32_t minPlayers = 0, std::int32_t maxPlayers = 20)
      : MatchWorld(ground) {
    Runtime.BotMatchConfig = AssetRef<BotMatchConfig>{1900};
    Runtime.MinPlayerCount = minPlayers;
    Runtime.MaxPlayerCount = maxPlayers;
  }
  void Load(const std::string& json) { LoadSimulationContent(json, Assets); }
  // A character spawn point of the team on the floor.
  EntityRef SpawnPoint(std::int32_t team, FPVector3 at) {
    const EntityRef point = CreateWithSourcePrototype(*F, AssetRef<EntityPrototype>{1430});
    F->Get<Transform3D>(point).Position = at;
    F->Set<Team>(point, Team{team});
    return point;
  }
  std::vector<EntityRef> Bots() {
    std::vector<EntityRef> out;
    for (auto [entity, player, bot] : F->Filter<Player, Bot>()) out.push_back(entity);
    return out;
  }
  Bot& BotOf(EntityRef player) { return F->Get<Bot>(player); }
  EntityRef CharacterOf(EntityRef player) { return F->Get<Player>(player).ControlledCharacter; }
};

TEST(GameBots, TheMatchFillsToItsMinimumThenEvensTheTeamsNeverPastItsMaximum) {
  BotWorld w(MatchWorld::Ground::Floor, 6, 10);
  w.Runtime.ForcedPlayerTeam = 1;
  w.Connect(0);
  w.Connect(1);
  // One bot per ten verified frames up to six players: 2 + 4, three a side.
  std::vector<std::int32_t> counts;
  for (int i = 0; i < 6; ++i) {
    w.Run(10);
    counts.push_back(w.F->Count<Player>());
  }
  EXPECT_EQ(counts, (std::vector<std::int32_t>{3, 4, 5, 6, 6, 6}));
  EXPECT_EQ(BotSystem::CountPlayersInTeam(*w.F, 1), 3);
  EXPECT_EQ(BotSystem::CountBotsInTeam(*w.F, 2), 3);
  // Above the minimum only while the teams differ: two more humans of team 1 bring two bots.
  w.Connect(2);
  w.Connect(3);
  w.Run(30);
  EXPECT_EQ(w.F->Count<Player>(), 10);
  EXPECT_EQ(BotSystem::CountPlayersInTeam(*w.F, 1), 5);
  // A human joining the full match takes the place of a bot of the forced team; no bot comes
  // back past the maximum.
  ASSERT_EQ(BotSystem::CountBotsInTeam(*w.F, 1), 1);
  w.Connect(4);
  w.Run(30);
  EXPECT_EQ(w.F->Count<Player>(), 10);
  EXPECT_EQ(BotSystem::CountBotsInTeam(*w.F, 1), 0);
  EXPECT_EQ(BotSystem::CountBotsInTeam(*w.F, 2), 5);
  // Nothing is predicted: bots join on verified frames only.
  BotWorld predicted(MatchWorld::Ground::Floor, 6, 10);
  for (int i = 0; i < 30; ++i) predicted.Tick(false);
  EXPECT_EQ(predicted.F->Count<Player>(), 0);
}

TEST(GameBots, BotsAreNumberedFromZeroAndAFreedNumberIsGivenAgain) {
  BotWorld w(MatchWorld::Ground::Floor, 1, 20);
  w.Run(10);
  ASSERT_EQ(w.Bots().size(), 1u);
  EXPECT_EQ(w.BotOf(w.Bots()[0]).BotIndex, 0);
  EXPECT_EQ(w.BotOf(w.Bots()[0]).BehaviourIndex, BotSystem::None);
  EXPECT_EQ(w.BotOf(w.Bots()[0]).WaypointIndex, BotSystem::None);
  PlayerSystem::RemovePlayerEntity(*w.F, w.Bots()[0]);
  w.Run(10);
  ASSERT_EQ(w.Bots().size(), 1u);
  EXPECT_EQ(w.BotOf(w.Bots()[0]).BotIndex, 0);
  // Twenty bots fill a match of bots only, numbered 0 to 19.
  w.Runtime.MinPlayerCount = 20;
  w.Run(200);
  std::set<std::int32_t> indices;
  for (const EntityRef bot : w.Bots()) indices.insert(w.BotOf(bot).BotIndex);
  EXPECT_EQ(indices.size(), 20u);
  EXPECT_EQ(*indices.rbegin(), 19);
}

TEST(GameBots, BotsOfATeamHoldDifferentConfigurationsUntilTheListRunsOut) {
  BotWorld w(MatchWorld::Ground::Floor, 8, 8);
  w.Load(
      R"({"$type": "BotMatchConfig", "Path": "Test/LineUp", "Id": 9800, "Team1Bots": [1901, 1902, 1903], "Team2Bots": [1911]})");
  w.Runtime.BotMatchConfig = AssetRef<BotMatchConfig>{9800};
  w.Run(80);
  std::vector<std::uint64_t> team1;
  for (const EntityRef bot : w.Bots())
    if (GetTeamId(*w.F, bot) == 1) team1.push_back(w.BotOf(bot).Config.Id);
  ASSERT_EQ(team1.size(), 4u);
  EXPECT_EQ(std::set<std::uint64_t>(team1.begin(), team1.begin() + 3).size(), 3u);
  EXPECT_TRUE(std::set<std::uint64_t>({1901, 1902, 1903}).count(team1[3]));
}

TEST(GameBots, ABotSpawnsAfterItsDelayAndLongerForEachDeath) {
  BotWorld w(MatchWorld::Ground::Floor, 1, 1);
  w.Load(BotConfig(9801, R"("SpawnDelayMin": 3, "SpawnDelayMax": 3, "SpawnDelayIncreasePerDeath": 2)"));
  w.Load(
      R"({"$type": "BotMatchConfig", "Path": "Test/LineUp", "Id": 9800, "Team1Bots": [9801], "Team2Bots": [9801]})");
  w.Runtime.BotMatchConfig = AssetRef<BotMatchConfig>{9800};
  w.SpawnPoint(1, {});
  w.SpawnPoint(2, {});
  // The first spawn after the three seconds; then the character is lost after two deaths.
  std::int32_t frames = 0;
  while ((w.Bots().empty() || !w.F->Exists(w.CharacterOf(w.Bots()[0]))) && frames < 1000) {
    w.Tick();
    ++frames;
  }
  EXPECT_NEAR(frames, 10 + 3 * 60, 1);
  const EntityRef bot = w.Bots()[0];
  w.F->Get<ScoreComponent>(bot).Score.ScoreCounts[static_cast<int>(ScoreType::Death)] = 2;
  w.F->Destroy(w.CharacterOf(bot));
  w.Tick();
  // 3 seconds and 2 for each death, counted on verified frames only.
  frames = 0;
  for (int i = 0; i < 2000 && !w.F->Exists(w.CharacterOf(bot)); ++i) {
    const bool verified = i % 3 != 2;
    w.Tick(verified);
    frames += verified ? 1 : 0;
  }
  EXPECT_NEAR(frames, 7 * 60, 1);
  EXPECT_EQ(w.BotOf(bot).UpdateTimer, FP::Zero) << "the next frame is a slow update";
}

TEST(GameBots, AJoiningHumanTakesThePlaceOfABotOfTheFullerTeamWithoutACharacterFirst) {
  struct Case {
    const char* what;
    std::int32_t forcedTeam;
    // Per bot of each team: 0 no character, 1 downed, 2 standing.
    std::vector<int> team1, team2;
    std::int32_t removedTeam;
    int removedKind;
  } cases[] = {
      {"equal teams: team 2, the one without a character", 0, {2, 2, 2}, {2, 0, 2}, 2, 0},
      {"downed before standing", 0, {2, 2}, {2, 1}, 2, 1},
      {"the first when all stand", 0, {2}, {2, 2}, 2, 2},
      {"more bots in team 1", 0, {1, 2, 0}, {2, 2}, 1, 0},
      {"the forced team", 1, {2, 2}, {0, 0, 0}, 1, 2},
  };
  for (const Case& c : cases) {
    BotWorld w;
    w.Runtime.ForcedPlayerTeam = c.forcedTeam;
    std::vector<std::pair<EntityRef, int>> bots;
    for (std::int32_t team = 1; team <= 2; ++team)
      for (const int kind : team == 1 ? c.team1 : c.team2) {
        const EntityRef player = PlayerSystem::CreatePlayerEntity(*w.F);
        w.F->Set<Team>(player, Team{team});
        w.F->Add<Bot>(player);
        if (kind > 0) {
          const EntityRef character = Testing::PlaceCharacter(*w.F, player, {}, team);
          if (kind == 1) w.F->Get<Character>(character).State = CharacterState::Downed;
        }
        bots.emplace_back(player, team * 10 + kind);
      }
    ASSERT_TRUE(BotSystem::TryRemoveBotPlayer(*w.F)) << c.what;
    std::vector<int> removed;
    for (const auto& [player, code] : bots)
      if (w.F->IsDestroyPending(player)) removed.push_back(code);
    ASSERT_EQ(removed.size(), 1u) << c.what;
    EXPECT_EQ(removed[0], c.removedTeam * 10 + c.removedKind) << c.what;
  }
}

struct OneBot : BotWorld {
  EntityRef Player;
  explicit OneBot(const std::string& parameters) {
    Load(BotConfig(9801, parameters));
    Load(
        R"({"$type": "BotMatchConfig", "Path": "Test/LineUp", "Id": 9800, "Team1Bots": [9801], "Team2Bots": [9801]})");
    Runtime.BotMatchConfig = AssetRef<BotMatchConfig>{9800};
    Runtime.MinPlayerCount = Runtime.MaxPlayerCount = 1;
    SpawnPoint(1, {});
    SpawnPoint(2, {});
    while (Bots().empty() || !F->Exists(CharacterOf(Bots()[0]))) Tick();
    Player = Bots()[0];
    Run(5);
  }
  Bot& B() { return BotOf(Player); }
};

TEST(GameBots, ABotThatCannotActOrAMatchThatIsNotOnReleasesEveryControl) {
  OneBot w(R"("UpdateIntervalMin": 0.2, "UpdateIntervalMax": 0.2)");
  Input& input = w.B().Input;
  const auto hold = [&] {
    input.SetRotationX(FP::FromInt(90));
    input.MoveY = 127;
    AIUtil::SetButton(*w.F, input.Shoot, true);
    AIUtil::SetButton(*w.F, input.Jump, true);
  };
  hold();
  w.F->Get<Character>(w.CharacterOf(w.Player)).State = CharacterState::Ragdoll;
  w.Tick();
  EXPECT_FALSE(input.IsDown(InputButtons::Shoot));
  EXPECT_FALSE(input.IsDown(InputButtons::Jump));
  EXPECT_EQ(input.MoveY, 0);
  EXPECT_EQ(input.RotationX(), FP::FromInt(90)) << "the yaw stays";
  EXPECT_EQ(w.B().UpdateTimer, FP::Zero) << "a slow update once it is back";

  hold();
  w.F->Signal(&ISignalGameModeStateChanged::GameModeStateChanged, GameModeState::WinLose);
  EXPECT_FALSE(input.IsDown(InputButtons::Shoot));
  EXPECT_EQ(input.MoveY, 0);
  EXPECT_EQ(input.RotationX(), FP::FromInt(90));
}

TEST(GameBots, TurnsComeInSweepsWithAStopBetween) {
  // 6 degrees a frame; after 90 degrees a stop of half a second.
  OneBot w(
      R"("UpdateIntervalMin": 5, "UpdateIntervalMax": 5, "RotationSpeedLinear": 360, "RotationSwipeDistance": 90, "RotationSwipeDelay": 0.5)");
  w.B().Input.SetRotationX(FP::Zero);
  w.B().RotationSwipe = FP::Zero;
  w.B().TargetRotation = FP::FromInt(180);
  std::vector<std::int32_t> yaw;
  for (int i = 0; i < 60; ++i) {
    w.Tick();
    yaw.push_back(FPMath::RoundToInt(w.B().Input.RotationX()));
  }
  // About 90 degrees (the stored yaw is a 16-bit step, so the sweep may take one frame more),
  // a stop of 30 frames, then on to 180.
  std::size_t stop = 1;
  while (stop < yaw.size() && yaw[stop] != yaw[stop - 1]) ++stop;
  EXPECT_GE(yaw[stop], 90);
  EXPECT_LE(yaw[stop], 96);
  std::size_t held = stop;
  while (held < yaw.size() && yaw[held] == yaw[stop]) ++held;
  EXPECT_GE(held - stop, 30u);
  EXPECT_LE(held - stop, 32u);
  EXPECT_EQ(yaw.back(), 180);
}

TEST(GameBots, OnHarmfulGroundABotHeadsForTheNearestHarmlessCellAndGetsOut) {
  // The acid pool of the full map, around (45, 30).
  BotWorld w(MatchWorld::Ground::FullMap, 1, 1);
  const ZRMap& map = *GetFrameMap(*w.F);
  const TerrainPalette& palette = *w.F->FindAsset(map.TerrainPalette);
  const auto harm = [&](FPVector3 at) {
    return palette.GetGroundType(map.GetGroundTypeIndex(at)).DamagePerSecond;
  };
  // The start phase, the bot's place filled, its spawn delay.
  w.Run(60 * 10);
  ASSERT_EQ(w.Bots().size(), 1u);
  const EntityRef character = w.CharacterOf(w.Bots()[0]);
  ASSERT_TRUE(w.F->Exists(character));
  const FPVector3 acid{FP::FromInt(45), FP::Zero, FP::FromInt(30)};
  for (const FPVector3 offset :
       {FPVector3{FP::FromInt(2), FP::Zero, FP::Zero}, FPVector3{FP::Zero, FP::Zero, FP::FromInt(-2)}}) {
    w.F->Get<Transform3D>(character).Position = acid + offset;
    w.F->Get<Simkit::Physics::PhysicsBody3D>(character).Velocity = FPVector3::Zero;
    w.Tick();
    const FPVector3 heading = w.BotOf(w.Bots()[0]).Input.GetMoveDirection();
    EXPECT_GT(FPVector3::Dot(heading, offset.Normalized()), FP::FromString("0.7")) << offset.X.ToString();
    // Heading out is not enough: the acid's drag must let it wade out before it is downed.
    w.Run(120);
    const FPVector3 at = w.F->Get<Transform3D>(character).Position;
    EXPECT_EQ(harm(at), FP::Zero) << offset.X.ToString() << ": still in the acid at " << at.X.ToString()
                                  << ", " << at.Z.ToString();
    EXPECT_NE(w.F->Get<Character>(character).State, CharacterState::Downed) << offset.X.ToString();
  }
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
