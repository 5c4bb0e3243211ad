/*
 * Checks how a capture point changes state, progress, owner and scores as characters stand on it
 * or leave it. Each test builds a world with one point and three characters per team, places them,
 * steps the simulation and reads the point's component back. A step first settles the state, and
 * progress then moves at the rate of that state, so the tests measure progress from the frame
 * after a change. The point starts locked, so a test must unlock it or set it to idle before
 * standing on it has any effect. Other tests cover the cylinder check, errors, events, map resets
 * and rejected content.
 */
#include <gtest/gtest.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::ModesWorld;

// A point of radius 5 and height 3 defended by team 2, and the attack-and-defend score table.
const char* const kPointContent = R"({"Assets": [
  {"$type": "EntityPrototype", "Path": "Test/Point", "Id": 9100, "Components": [
    {"$type": "CapturePointPrototype", "Index": 0, "Name": "T", "AddedTimeOnCapture": 60, "Radius": 5, "Height": 3,
     "MaxCapturePoint": 100, "CaptureRateLimit": 12, "CaptureRatePerPlayer": 5, "DefendRate": 4,
     "OvertimeCaptureLimit": 6, "OvertimeCaptureRatePerPlayer": 2, "OvertimeDefendRate": 8},
    {"$type": "TeamPrototype", "TeamId": 2}, {"$type": "EnabledPrototype"}, {"$type": "Transform3DPrototype"}]},
  {"$type": "EntityPrototype", "Path": "Test/AttackAndDefendScores", "Id": 9101, "Components": [
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1403, "TeamScoreConfig": 1403}]},
  {"$type": "EntityPrototype", "Path": "Test/DeathmatchScores", "Id": 9102, "Components": [
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1401, "TeamScoreConfig": 1401}]}
]})";

// About 1.41 from the point's centre on the ground, well within the radius of 5, while kOff is
// about 28 away, so small changes to the radius do not upset the tests.
const FPVector3 kOn{FP::One, FP::Zero, FP::One};
const FPVector3 kOff{FP::FromInt(20), FP::Zero, FP::FromInt(20)};

// A world with the point at the origin and everybody off it, so a test begins with an empty point
// and decides itself who steps on.
struct PointWorld : ModesWorld {
  EntityRef Point;
  // The player and character lists run in parallel: index i in one belongs to index i in the
  // other. Scores are counted on the player, positions and states are set on the character.
  std::vector<EntityRef> AttackerPlayers, Attackers, DefenderPlayers, Defenders;

  // The score table is a parameter because the scoring test needs the same point under a
  // deathmatch table, 9102, to show that it gives nothing.
  explicit PointWorld(std::uint64_t scores = 9101) : ModesWorld(kPointContent) {
    Spawn(scores, {});
    Point = Spawn(9100, {});
    for (int i = 0; i < 3; ++i) {
      AttackerPlayers.push_back(AddPlayer(1));
      Attackers.push_back(AddCharacter(AttackerPlayers.back(), kOff));
      DefenderPlayers.push_back(AddPlayer(2));
      Defenders.push_back(AddCharacter(DefenderPlayers.back(), kOff));
    }
  }
  // Looked up at each call, so a test reads the component as it stands after the latest step.
  CapturePoint& P() { return F->Get<CapturePoint>(Point); }
  // The first `attackers` attackers and `defenders` defenders stand on the point, the rest off it.
  void Stand(int attackers, int defenders) {
    // All six are placed again on each call, so nobody stays on the point from an earlier call.
    // This moves characters without stepping; the point reacts at the next Step.
    for (int i = 0; i < 3; ++i) {
      Place(Attackers[static_cast<std::size_t>(i)], i < attackers ? kOn : kOff);
      Place(Defenders[static_cast<std::size_t>(i)], i < defenders ? kOn : kOff);
    }
  }
};

TEST(GameCapturePoint, StatesFollowWhoStandsOnThePoint) {
  PointWorld w;
  EXPECT_EQ(w.P().State, CapturePointState::Locked);
  w.Stand(1, 0);
  w.Step(5);
  EXPECT_EQ(w.P().State, CapturePointState::Locked) << "nothing opens a locked point but the game mode";
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Unlocked);
  ASSERT_EQ(w.P().State, CapturePointState::Unlocked);
  w.Stand(0, 0);

  const FP dt = w.Fr().DeltaTime();
  // The change happens on the first frame of a row; each later frame runs the new state, whose
  // progress moves by `perFrame`.
  struct Row {
    // The frames count includes the one on which the change happens, so a row of 30 frames checks
    // 29 frames of progress.
    const char* what;
    int attackers, defenders, frames;
    CapturePointState expected;
    FP perFrame;
  } rows[] = {
      {"an unlocked point opens at the next update", 0, 0, 1, CapturePointState::Idle, FP::Zero},
      {"one attacker alone starts the capture", 1, 0, 30, CapturePointState::Capture, dt * 5},
      {"a defender joining pauses and the bar holds", 1, 1, 20, CapturePointState::Pause, FP::Zero},
      {"the defender leaving resumes the capture", 1, 0, 10, CapturePointState::Capture, dt * 5},
      {"two attackers capture twice as fast", 2, 0, 10, CapturePointState::Capture, dt * 10},
      {"three attackers reach the limit of 12", 3, 0, 10, CapturePointState::Capture, dt * 12},
      {"the attackers leaving drain the point", 0, 0, 10, CapturePointState::Defend, -(dt * 4)},
      {"defenders drain it no faster", 0, 3, 10, CapturePointState::Defend, -(dt * 4)},
      {"an attacker among defenders pauses a draining point", 1, 2, 5, CapturePointState::Pause, FP::Zero},
      {"a paused point left by everyone drains", 0, 0, 5, CapturePointState::Defend, -(dt * 4)},
      {"an attacker alone on a draining point captures", 1, 0, 5, CapturePointState::Capture, dt * 5},
  };
  // The rows run on one world and in order: each starts from the state and progress the previous
  // one left. Moving or removing a row can change what the later ones test.
  for (const Row& row : rows) {
    w.Stand(row.attackers, row.defenders);
    // The first step lets the new state or rate take hold, and progress is read after it. The
    // second row then runs 29 more frames at 5 per second, about 2.4 points.
    w.Step();
    const FP before = w.P().CaptureProgress;
    w.Step(row.frames - 1);
    EXPECT_EQ(w.P().State, row.expected) << row.what;
    // The expected value is built from the same fixed-point dt that moves the bar, so an exact
    // comparison holds. For three attackers the rate is 3 * 5 = 15, cut to the limit of 12.
    EXPECT_EQ(w.P().CaptureProgress, before + row.perFrame * (row.frames - 1)) << row.what;
    EXPECT_EQ(w.P().AttackerEntities, row.attackers) << row.what;
  }

  // Drained below zero it is idle again at exactly zero.
  w.Stand(0, 0);
  EXPECT_GT(w.StepUntil([&] { return w.P().State != CapturePointState::Defend; }), 0);
  // The last drain step may go past zero, so the exact zero checked below shows that the bar does
  // not stay negative.
  EXPECT_EQ(w.P().State, CapturePointState::Idle);
  EXPECT_EQ(w.P().CaptureProgress, FP::Zero);
  // A contested point at zero pauses; left by everyone it is idle, not draining.
  w.Stand(1, 1);
  w.Step();
  EXPECT_EQ(w.P().State, CapturePointState::Pause);
  w.Stand(0, 0);
  w.Step();
  EXPECT_EQ(w.P().State, CapturePointState::Idle);
}

TEST(GameCapturePoint, AFullBarCapturesScoresAndHandsThePointOver) {
  PointWorld w;
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Unlocked);
  w.Stand(3, 0);
  // 100 at 12 per second: a little over 8.3 s.
  const int frames = w.StepUntil([&] { return w.P().State == CapturePointState::FinishCapture; });
  // 100 / 12 is about 8.33 s, or 500 frames at 60 per second. The few frames above that leave room
  // for the changes through Idle and Capture before the bar moves, and for rounding of dt.
  EXPECT_GE(frames, 500);
  EXPECT_LE(frames, 505);
  EXPECT_GE(w.P().CaptureProgress, FP::FromInt(100));
  // The count is cleared on finishing although the three attackers still stand on the point.
  EXPECT_EQ(w.P().AttackerEntities, 0);
  EXPECT_EQ(GetTeamId(w.Fr(), w.Point), 1) << "the point belongs to the attackers";
  for (const EntityRef player : w.AttackerPlayers) EXPECT_EQ(w.Count(player, ScoreType::PointCaptured), 1);
  // A finished point keeps its state and its full bar; only the game mode moves it on.
  w.Stand(0, 3);
  // The point now belongs to team 1, so the three team 2 characters are no longer its defenders.
  // Two seconds of them standing there start neither a drain nor a new capture.
  w.Step(120);
  EXPECT_EQ(w.P().State, CapturePointState::FinishCapture);
  EXPECT_GE(w.P().CaptureProgress, FP::FromInt(100));

  // Each change was one verified event, in order.
  std::vector<CapturePointState> changes;
  // The list holds the events of the whole test, starting with the direct change to Unlocked, so a
  // repeated or skipped change would show here.
  for (const auto& e : w.Events.All<EventCapturePointStateChanged>()) {
    EXPECT_EQ(e.Entity, w.Point);
    changes.push_back(e.NextState);
  }
  EXPECT_EQ(changes,
            (std::vector<CapturePointState>{CapturePointState::Unlocked, CapturePointState::Idle,
                                            CapturePointState::Capture, CapturePointState::FinishCapture}));
}

TEST(GameCapturePoint, OvertimeUsesItsOwnRates) {
  PointWorld w;
  // A game mode in overtime (without a config, so nothing moves it on).
  GameModeComponent overtime{};
  // The point takes its overtime rates from this singleton's state, so it must be set before the
  // measured steps.
  overtime.GameModeState = GameModeState::Overtime;
  w.Fr().SetSingleton<GameModeComponent>(overtime);
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Unlocked);
  const FP dt = w.Fr().DeltaTime();
  w.Stand(3, 0);
  // Enough for the point to go from Unlocked through Idle to Capture; measuring earlier would
  // include frames without progress.
  w.Step(2);
  const FP before = w.P().CaptureProgress;
  w.Step(10);
  // In normal time the same three attackers would move the bar by 12 per second.
  EXPECT_EQ(w.P().CaptureProgress, before + dt * 6 * 10) << "3 attackers at 2 each, limited to 6";
  w.Stand(0, 0);
  w.Step();
  const FP drained = w.P().CaptureProgress;
  w.Step(4);
  // The overtime drain is 8 per second against 4 in normal time.
  EXPECT_EQ(w.P().CaptureProgress, drained - dt * 8 * 4);
}

TEST(GameCapturePoint, OnlyStandingCharactersInsideTheCylinderCount) {
  PointWorld w;
  const EntityRef a = w.Attackers[0];
  // The cases sit on the limits of the cylinder. The rim point has 3 * 3 + 4 * 4 = 25, exactly the
  // radius squared, and counts; one raw unit, 1/65536, further out does not. The height limits of
  // 0 and 3 count as inside too. The last two cases share a position and differ in state alone.
  struct Case {
    const char* what;
    FPVector3 position;
    CharacterState state;
    bool on;
  } cases[] = {
      {"on the rim", {FP::FromInt(3), FP::Zero, FP::FromInt(4)}, CharacterState::Idle, true},
      {"just outside", {FP::FromInt(3), FP::Zero, FP::FromRaw(4 * 65536 + 1)}, CharacterState::Idle, false},
      {"at the top", {FP::Zero, FP::FromInt(3), FP::Zero}, CharacterState::Run, true},
      {"above the top", {FP::Zero, FP::FromRaw(3 * 65536 + 1), FP::Zero}, CharacterState::Jump, false},
      {"below the base", {FP::Zero, FP::FromRaw(-1), FP::Zero}, CharacterState::Idle, false},
      {"downed", {FP::Zero, FP::Zero, FP::Zero}, CharacterState::Downed, false},
      {"in ragdoll", {FP::Zero, FP::Zero, FP::Zero}, CharacterState::Ragdoll, true},
  };
  for (const Case& c : cases) {
    w.Place(a, c.position);
    // The state is written directly and no step runs before the checks, so no character update can
    // replace it.
    w.Fr().Get<Character>(a).State = c.state;
    EXPECT_EQ(CapturePointSystem::IsEntityOnCapturePoint(w.Fr(), a, w.Point), c.on) << c.what;
    // There is one point in this world, so both questions must have the same answer.
    EXPECT_EQ(CapturePointSystem::IsEntityOnAnyCapturePoint(w.Fr(), a), c.on) << c.what;
  }
  // A disabled point holds nobody; a downed attacker neither captures nor blocks.
  w.Place(a, kOn);
  w.Fr().Get<Character>(a).State = CharacterState::Idle;
  w.Fr().Remove<Enabled>(w.Point);
  EXPECT_FALSE(CapturePointSystem::IsEntityOnCapturePoint(w.Fr(), a, w.Point));
  w.Fr().Add<Enabled>(w.Point);
  // Starting from Idle skips the frame an unlocked point needs to open, so the single step below
  // reaches Capture.
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Idle);
  w.Stand(1, 1);
  // Were the downed defender still counted, the step would give Pause instead of Capture.
  w.Fr().Get<Character>(w.Defenders[0]).State = CharacterState::Downed;
  w.Step();
  EXPECT_EQ(w.P().State, CapturePointState::Capture);
  // With both characters downed nobody counts as standing there, so the started capture drains as
  // if the point were empty.
  w.Fr().Get<Character>(w.Attackers[0]).State = CharacterState::Downed;
  w.Step();
  EXPECT_EQ(w.P().State, CapturePointState::Defend);
}

// The game mode only names checked points; anything else asked to change is a defect, not a no-op.
TEST(GameCapturePoint, ChangingWhatIsNoCapturePointWithATeamRaises) {
  PointWorld w;
  const EntityRef teamless = w.Fr().Create();
  w.Fr().Add<CapturePoint>(teamless);
  // Three ways to fail: a character that is no capture point, no entity at all, and a capture
  // point without a team.
  for (const EntityRef entity : {w.Attackers[0], EntityRef::None, teamless}) {
    try {
      // Caught by hand instead of with EXPECT_THROW because the message is checked as well.
      CapturePointSystem::ChangeCapturePointState(w.Fr(), entity, CapturePointState::Unlocked);
      ADD_FAILURE() << entity.ToString() << ": no error";
    } catch (const Simkit::InvalidOperationError& e) {
      EXPECT_STREQ(e.what(), "Failed to get CapturePoint filter") << entity.ToString();
    }
  }
  // The failed call must leave the component in its starting state.
  EXPECT_EQ(w.Fr().Get<CapturePoint>(teamless).State, CapturePointState::Locked);
}

// Attackers score CapturingPoint and defenders DefendingPoint every update time (3 s) while the
// state lasts, the first one update time after entering it; a deathmatch table gives nothing.
TEST(GameCapturePoint, CaptureAndDefendScoreOnTicksWithTheAttackAndDefendTable) {
  for (const bool attackAndDefend : {true, false}) {
    PointWorld w(attackAndDefend ? 9101 : 9102);
    CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Idle);
    w.Stand(2, 0);
    w.Step();
    ASSERT_EQ(w.P().State, CapturePointState::Capture);
    // Two attackers fill 10 per second, so the 362 frames up to the second score bring about 60 of
    // 100 and the point stays in Capture throughout.
    w.Step(180);  // exactly 3 s after entering: not yet more than the update time
    EXPECT_EQ(w.Count(w.AttackerPlayers[0], ScoreType::CapturingPoint), 0);
    w.Step(1);
    const int ticked = attackAndDefend ? 1 : 0;
    EXPECT_EQ(w.Count(w.AttackerPlayers[0], ScoreType::CapturingPoint), ticked);
    EXPECT_EQ(w.Count(w.AttackerPlayers[1], ScoreType::CapturingPoint), ticked);
    EXPECT_EQ(w.Count(w.AttackerPlayers[2], ScoreType::CapturingPoint), 0) << "off the point";
    // The wait restarts at each score, and since it must be exceeded, the next one again takes 181
    // frames.
    w.Step(181);
    EXPECT_EQ(w.Count(w.AttackerPlayers[0], ScoreType::CapturingPoint), 2 * ticked);

    w.Stand(0, 1);
    w.Step();
    ASSERT_EQ(w.P().State, CapturePointState::Defend);
    // The drain takes about 12 from the bar in this time, so the point does not fall back to Idle
    // before the defender scores.
    w.Step(181);
    EXPECT_EQ(w.Count(w.DefenderPlayers[0], ScoreType::DefendingPoint), ticked);
    EXPECT_EQ(w.Count(w.DefenderPlayers[1], ScoreType::DefendingPoint), 0);
    EXPECT_EQ(w.Count(w.AttackerPlayers[0], ScoreType::DefendingPoint), 0);
  }
}

TEST(GameCapturePoint, PredictedFramesChangeStateButRaiseNoEvent) {
  PointWorld w;
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Idle);
  // The change to Idle above was made on a verified frame and raised its own event, which would
  // spoil the check for an empty list.
  w.ClearEvents();
  w.Stand(1, 0);
  w.Fr().SetVerified(false);
  w.Step();
  EXPECT_EQ(w.P().State, CapturePointState::Capture);
  EXPECT_TRUE(w.Events.All<EventCapturePointStateChanged>().empty());
  w.Fr().SetVerified(true);
  w.Stand(1, 1);
  w.Step();
  // The single event is the change to Pause; the earlier predicted change to Capture is not
  // reported afterwards.
  ASSERT_EQ(w.Events.All<EventCapturePointStateChanged>().size(), 1u);
  EXPECT_EQ(w.Events.All<EventCapturePointStateChanged>()[0].NextState, CapturePointState::Pause);
}

TEST(GameCapturePoint, ResetMapLocksAndEmptiesEveryPoint) {
  PointWorld w;
  CapturePointSystem::ChangeCapturePointState(w.Fr(), w.Point, CapturePointState::Idle);
  w.Stand(1, 0);
  w.Step(30);
  ASSERT_GT(w.P().CaptureProgress, FP::Zero);
  w.Fr().Signal(&ISignalResetMap::ResetMap);
  EXPECT_EQ(w.P().State, CapturePointState::Locked);
  EXPECT_EQ(w.P().CaptureProgress, FP::Zero);
  EXPECT_EQ(w.P().AttackerEntities, 0);
  // The attacker still stands on the point, so this shows that a reset point does not start again
  // by itself.
  w.Step(30);
  EXPECT_EQ(w.P().State, CapturePointState::Locked);
}

TEST(GameCapturePoint, NegativeSettingsAreRejectedWhenTheContentLoads) {
  struct Case {
    const char* member;
    const char* value;
    const char* why;
  } cases[] = {{"Radius", "-1", "a size or a rate"},
               {"Height", "-0.5", "a size or a rate"},
               {"MaxCapturePoint", "-100", "a size or a rate"},
               {"DefendRate", "-4", "a size or a rate"},
               {"OvertimeDefendRate", "-1", "a size or a rate"},
               {"AddedTimeOnCapture", "-60", "a time"}};
  // Each prototype sets one negative member and nothing else, so the error can come from that
  // member alone. For Radius the message ends in "Radius": -1 is negative; it is a size or a rate.
  for (const Case& c : cases)
    Testing::ExpectContentRejected(
        std::string(R"({"$type": "EntityPrototype", "Path": "Test/BadPoint", "Id": 9190, "Components": [)") +
            R"({"$type": "CapturePointPrototype", ")" + c.member + R"(": )" + c.value + "}]}",
        std::string(R"(Asset "Test/BadPoint": Member ")") + c.member + "\": " + c.value +
            " is negative; it is " + c.why);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
