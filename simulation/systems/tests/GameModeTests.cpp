/*
 * Drives the match state machine through its phases on short timers and checks the winner, the
 * time left, the scores and the raised events. JSON content defines configs, mode prototypes and
 * capture points; a world fixture adds one soldier per side and spawns the mode, then a test moves
 * soldiers, timers or capture progress and steps the simulation. Results are read from components
 * in the frame and from an event log that grows until a test clears it. A mode has to be started
 * before its component is read, and a changed timer or capture bar takes effect with the next
 * step.
 */
#include <gtest/gtest.h>

#include <simkit/Events.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Rules/GameModeHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>

#include "ModesFixture.h"

namespace ZibbleRaiders::Simulation {
namespace {

using Testing::ModesWorld;

// Short phases: 1 s warm-up, 2 s match (60 s in attack and defend), 1 s win/lose, 1 s end.
const char* const kModeContent = R"({"Assets": [
  {"$type": "TeamDeathmatchConfig", "Path": "Test/Tdm", "Id": 9200, "GameMode": 1, "AutoRestartMatch": true,
   "StartTimeLimit": 1, "MatchTimeLimit": 2, "WinLoseTimeLimit": 1, "EndTimeLimit": 1},
  {"$type": "TeamDeathmatchConfig", "Path": "Test/TdmOnce", "Id": 9201, "GameMode": 1,
   "StartTimeLimit": 1, "MatchTimeLimit": 2, "WinLoseTimeLimit": 1, "EndTimeLimit": 1},
  {"$type": "ScoreConfig", "Path": "Test/TdmScores", "Id": 9202},
  {"$type": "EntityPrototype", "Path": "Test/TdmMode", "Id": 9210, "Components": [
    {"$type": "GameModeComponentPrototype", "GameModeConfig": 9200}, {"$type": "TeamDeathmatchPrototype"},
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 9202, "TeamScoreConfig": 9202},
    {"$type": "TeamScoreVictoryPrototype", "ScoreLimit": 300}]},
  {"$type": "EntityPrototype", "Path": "Test/TdmOnceMode", "Id": 9211, "Components": [
    {"$type": "GameModeComponentPrototype", "GameModeConfig": 9201},
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 9202, "TeamScoreConfig": 9202}]},
  {"$type": "AttackAndDefendConfig", "Path": "Test/Aad", "Id": 9220, "GameMode": 2, "AutoRestartMatch": true,
   "StartTimeLimit": 1, "MatchTimeLimit": 60, "WinLoseTimeLimit": 1, "EndTimeLimit": 1,
   "AttackingTeamId": 1, "DefendingTeamId": 2},
  {"$type": "EntityPrototype", "Path": "Test/AadMode", "Id": 9230, "Components": [
    {"$type": "GameModeComponentPrototype", "GameModeConfig": 9220},
    {"$type": "AttackAndDefendPrototype", "CapturePointEntities": [0, 1, 2]},
    {"$type": "ScoreConfigurationPrototype", "PlayerScoreConfig": 1403, "TeamScoreConfig": 1403}]},
  {"$type": "EntityPrototype", "Path": "Test/Point", "Id": 9100, "Components": [
    {"$type": "CapturePointPrototype", "AddedTimeOnCapture": 60, "Radius": 5, "Height": 3, "MaxCapturePoint": 100,
     "CaptureRateLimit": 12, "CaptureRatePerPlayer": 5, "DefendRate": 4, "OvertimeCaptureLimit": 6,
     "OvertimeCaptureRatePerPlayer": 2, "OvertimeDefendRate": 50},
    {"$type": "TeamPrototype", "TeamId": 2}, {"$type": "EnabledPrototype"}, {"$type": "Transform3DPrototype"}]},
  {"$type": "GameModeConfig", "Path": "Test/Tutorial", "Id": 9240, "GameMode": 3},
  {"$type": "EntityPrototype", "Path": "Test/TutorialMode", "Id": 9241, "Components": [
    {"$type": "GameModeComponentPrototype", "GameModeConfig": 9240}, {"$type": "TutorialPrototype", "CapturePoint": 0}]}
]})";

// Out of reach of the capture points, which stand on the X axis at 0, 20 and 40 with a radius of
// 5, while this spot is 80 away along Z.
const FPVector3 kFar{FP::FromInt(80), FP::Zero, FP::FromInt(80)};

// Adds one player with one soldier for each of teams 1 and 2. Both soldiers start at kFar, so a
// point stays uncontested until a test moves somebody. Mode is unset until StartMode runs, and M,
// P and Aad look up what that call created.
struct ModeWorld : ModesWorld {
  EntityRef Mode;
  // The index here is also the map entity index that CapturePointEntities in the mode prototype
  // refers to.
  std::vector<EntityRef> Points;
  EntityRef RedPlayer, Red, BluePlayer, Blue;

  ModeWorld() : ModesWorld(kModeContent) {
    RedPlayer = AddPlayer(1);
    Red = AddCharacter(RedPlayer, kFar);
    BluePlayer = AddPlayer(2);
    Blue = AddCharacter(BluePlayer, kFar);
  }
  // The mode entity, with the given capture points as the map's entities 0, 1, 2, ...
  void StartMode(std::uint64_t prototype, int points = 0) {
    Simkit::MaterializationContext context;
    // The points must exist before the mode is created, because the context turns the prototype's
    // indices into entity references: entry 1 of CapturePointEntities becomes Points[1], at X =
    // 20. With a radius of 5 and a spacing of 20, a soldier on one point is outside its
    // neighbours.
    for (int i = 0; i < points; ++i) Points.push_back(Spawn(9100, {FP::FromInt(20 * i), FP::Zero, FP::Zero}));
    context.MapEntities = Points;
    Mode = F->Create(Assets.Get<EntityPrototype>(prototype), &context);
  }
  // Looked up again on each call, so tests do not hold a component reference across a step, which
  // may change the frame's storage.
  GameModeComponent& M() { return F->Get<GameModeComponent>(Mode); }
  CapturePoint& P(int i) { return F->Get<CapturePoint>(Points[static_cast<std::size_t>(i)]); }
  AttackAndDefend& Aad() { return F->GetSingleton<AttackAndDefend>(); }
  // The result is the number of frames stepped, which tests compare with PhaseTicks. The limit of
  // 20000 frames, more than five minutes of game time, keeps a stuck mode from hanging the test.
  int StepUntilState(GameModeState state, int limit = 20000) {
    return StepUntil([&] { return M().GameModeState == state; }, limit);
  }
  // Lists the phases entered since the log was last cleared, in the order they were raised.
  // Creating the mode already contributes Ready.
  std::vector<GameModeState> StateEvents() {
    std::vector<GameModeState> out;
    for (const auto& e : Events.All<EventGameModeStateChanged>()) out.push_back(e.NextState);
    return out;
  }
  // Collects the results rather than reading WinningTeamId, because a winner reported twice shows
  // up only as a second entry here.
  std::vector<std::int32_t> Results() {
    std::vector<std::int32_t> out;
    for (const auto& e : Events.All<Simkit::EventGameResult>()) out.push_back(e.Result);
    return out;
  }
  // Finishes a point's capture within the next frame.
  void AlmostCapture(int i) {
    // A full bar is MaxCapturePoint, 100. One raw unit less is the smallest possible gap, so any
    // progress closes it, and the capture still runs through the point's own update.
    P(i).CaptureProgress = FP::FromInt(100) - FP::FromRaw(1);
    // Red is on the attacking team. Blue has to be off the point, or the point pauses instead of
    // filling.
    Place(Red, F->Get<Transform3D>(Points[static_cast<std::size_t>(i)]).Position);
  }
};

// Ticks of a phase of `seconds` at 60 ticks per second (1/60 is a little less than 1092/65536,
// so a whole second takes 61 ticks).
int PhaseTicks(ModeWorld& w, int seconds) {
  const FP dt = w.Fr().DeltaTime();
  // Rounds up in raw units. One second gives (65536 + 1092 - 1) / 1092 = 61, since 60 ticks use
  // 65520 and leave 16. Two seconds give 121, not 122: the extra tick comes once per phase, not
  // once per second.
  return static_cast<int>((FP::FromInt(seconds).RawValue + dt.RawValue - 1) / dt.RawValue);
}

using enum GameModeState;

TEST(GameModeDeathmatch, StartMatchOvertimeWinLoseEndAndRestart) {
  ModeWorld w;
  w.StartMode(9210);
  EXPECT_EQ(w.M().GameModeState, Ready);
  w.Step();
  EXPECT_EQ(w.M().GameModeState, Start) << "the first update leaves Ready";
  EXPECT_EQ(w.StepUntilState(Match), PhaseTicks(w, 1));
  // 0:0 at time-out is a tie.
  EXPECT_EQ(w.StepUntilState(Overtime), PhaseTicks(w, 2));
  // About five seconds, more than twice the match limit of 2, so a timer still running would have
  // ended the phase.
  w.Step(300);
  EXPECT_EQ(w.M().GameModeState, Overtime) << "overtime has no timer";
  // The first kill breaks the tie.
  w.Kill(w.Blue, w.RedPlayer);
  w.Step();
  EXPECT_EQ(w.M().GameModeState, WinLose);
  EXPECT_EQ(w.M().WinningTeamId, 1);
  EXPECT_EQ(w.Results(), std::vector<std::int32_t>{1}) << "the kit's game result ends the match, once";
  EXPECT_EQ(w.StepUntilState(End), PhaseTicks(w, 1));
  EXPECT_EQ(w.StepUntilState(Start), PhaseTicks(w, 1));
  // The restart reset the map: scores and team totals start again.
  EXPECT_EQ(w.Count(w.RedPlayer, ScoreType::Kill), 0);
  // Null means the team's total was removed by the reset, not just set to zero.
  EXPECT_EQ(TeamScoreSystem::GetTeamScoreComponent(w.Fr(), 1), nullptr);
  EXPECT_EQ(w.M().TimeRemaining, FP::One) << "Start entered with its full time";
  EXPECT_EQ(w.StateEvents(),
            (std::vector<GameModeState>{Ready, Start, Match, Overtime, WinLose, End, Start}));
  // Still a single result after the whole cycle: neither End nor the restart reports one again.
  EXPECT_EQ(w.Results().size(), 1u);
}

// The room's match-result plugin places the players by the slots the game result counts as
// winners: the human players of the winning team, and no one on a draw.
TEST(GameModeDeathmatch, TheGameResultNamesTheWinningPlayersSlots) {
  ModeWorld w;
  // Red was added first but sits in slot 1, and blue in slot 0. A winner mask built from the order
  // of joining would give 1, while the right one has bit 1 set and is 2.
  w.F->Set<PlayerLink>(w.RedPlayer, PlayerLink{PlayerRef::FromSlot(1)});
  w.F->Set<PlayerLink>(w.BluePlayer, PlayerLink{PlayerRef::FromSlot(0)});
  w.StartMode(9210);
  w.StepUntilState(Overtime);
  w.Kill(w.Blue, w.RedPlayer);
  w.Step();
  ASSERT_EQ(w.M().GameModeState, WinLose);
  const auto results = w.Events.All<Simkit::EventGameResult>();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Result, 1);
  EXPECT_EQ(results[0].WinnerSlots, 1u << 1) << "red, in slot 1, won; blue did not";
}

// A kill is worth 100 team points here, so the limit of 300 takes three. One kill per side makes
// 100:100; two more by blue make 300:100, and the next step ends the match with most of its 121
// ticks unused.
TEST(GameModeDeathmatch, TheScoreLimitEndsTheMatchBeforeTime) {
  ModeWorld w;
  w.StartMode(9210);
  w.StepUntilState(Match);
  w.Kill(w.Blue, w.RedPlayer);
  w.Kill(w.Red, w.BluePlayer);
  w.Step(5);
  EXPECT_EQ(w.M().GameModeState, Match) << "100:100, below the limit of 300";
  w.Kill(w.Red, w.BluePlayer);
  w.Kill(w.Red, w.BluePlayer);
  w.Step();
  EXPECT_EQ(w.M().GameModeState, WinLose);
  EXPECT_EQ(w.M().WinningTeamId, 2);
  EXPECT_EQ(w.Results(), std::vector<std::int32_t>{2});
}

// The losers' kills in the win/lose and end phases would overtake the winners: the score stays
// the one the match was decided on, and the next match after the restart counts again.
TEST(GameModeDeathmatch, ScoresAreFinalOnceTheWinnerIsNamed) {
  ModeWorld w;
  w.StartMode(9210);
  w.StepUntilState(Overtime);
  w.Kill(w.Blue, w.RedPlayer);
  w.Step();
  ASSERT_EQ(w.M().GameModeState, WinLose);
  ASSERT_EQ(w.M().WinningTeamId, 1);
  // The deciding kill raised score events of its own. They are dropped here so that the empty
  // checks after the loop cover just the time after the decision.
  w.ClearEvents();
  // WinLose is already the current phase on the first pass, so no step is needed; the second pass
  // runs on until End.
  for (GameModeState phase : {WinLose, End}) {
    SCOPED_TRACE(GameModeStateName(phase));
    ASSERT_GE(w.StepUntilState(phase), 0);
    w.Kill(w.Red, w.BluePlayer);
    // If scores still counted, these two kills would put blue at 200 against red's 100 and change
    // the leader.
    w.Kill(w.Red, w.BluePlayer);
    w.Hit(w.Red, w.BluePlayer, 40);
    w.Step();
    EXPECT_EQ(w.Count(w.BluePlayer, ScoreType::Kill), 0);
    EXPECT_EQ(w.Count(w.BluePlayer, ScoreType::Damage), 0);
    EXPECT_EQ(TeamScoreSystem::GetTeamScore(w.Fr(), 1), 100);
    EXPECT_EQ(TeamScoreSystem::GetTeamScore(w.Fr(), 2), 0);
    // No team has the id -1, so a call that fills in nothing fails the comparison with the winner.
    std::int32_t leader = -1, points = 0;
    TeamScoreSystem::GetTeamWithHighestScore(w.Fr(), leader, points);
    EXPECT_EQ(leader, w.M().WinningTeamId);
  }
  EXPECT_TRUE(w.Events.All<EventPlayerScoreUpdated>().empty());
  EXPECT_TRUE(w.Events.All<EventTeamScoreUpdated>().empty());
  // Runs through the rest of End, the restart and the new warm-up, so the next kill falls into a
  // fresh match.
  w.StepUntilState(Match);
  w.Red = w.AddCharacter(w.RedPlayer, kFar);  // the restart took the soldiers away
  w.Kill(w.Red, w.BluePlayer);
  EXPECT_EQ(w.Count(w.BluePlayer, ScoreType::Kill), 1);
}

// Mode 9211 has no TeamScoreVictoryPrototype, so five kills, 500 points, do not end the match
// although mode 9210 would stop at 300. Red leads 500:0 when time runs out, so there is no tie and
// no overtime.
TEST(GameModeDeathmatch, WithoutScoreLimitOnlyTimeEndsItAndWithoutRestartItQuits) {
  ModeWorld w;
  w.StartMode(9211);
  w.StepUntilState(Match);
  for (int i = 0; i < 5; ++i) w.Kill(w.Blue, w.RedPlayer);
  w.Step(10);
  EXPECT_EQ(w.M().GameModeState, Match);
  // Ten of the 121 match ticks are already used, which leaves 111.
  EXPECT_EQ(w.StepUntilState(WinLose), PhaseTicks(w, 2) - 10);
  EXPECT_EQ(w.M().WinningTeamId, 1);
  w.StepUntilState(End);
  // Config 9201 does not set AutoRestartMatch, so End leads to Quit instead of back to Start.
  EXPECT_EQ(w.StepUntilState(Quit), PhaseTicks(w, 1));
  w.Step(120);
  EXPECT_EQ(w.M().GameModeState, Quit);
  EXPECT_EQ(w.Count(w.RedPlayer, ScoreType::Kill), 5) << "no restart, no reset";
}

// Predicted frames through a restart and the verified frames after them give the same frames:
// the reset belongs to the phase change, not to the frame kind, and its verified events come once.
TEST(GameModeDeathmatch, ARestartPredictedAndThenVerifiedResetsOnce) {
  ModeWorld w;
  w.StartMode(9210);
  w.StepUntilState(Match);
  // Three kills reach the limit of 300, so the match ends by score without waiting for the timer.
  w.Kill(w.Blue, w.RedPlayer);
  w.Kill(w.Blue, w.RedPlayer);
  w.Kill(w.Blue, w.RedPlayer);
  w.StepUntilState(End);
  // Uses 58 of the 61 ticks of End. The restart then falls on the third of the six frames below,
  // with frames before and after it to compare.
  w.Step(PhaseTicks(w, 1) - 3);
  w.ClearEvents();

  // A separate copy, so the predicted run leaves the world's own frame at the starting point for
  // the verified run.
  auto predicted = w.MakeFrame();
  predicted->CopyFrom(w.Fr());
  predicted->SetVerified(false);
  std::vector<std::uint64_t> predictedSums;
  for (int i = 0; i < 6; ++i) {
    w.Schedule.Update(*predicted);
    // The schedule is driven directly here, so the frame number has to be advanced by hand before
    // the checksum is taken; Step does this for the verified run.
    predicted->SetNumber(predicted->Number() + 1);
    // Compared as the verified frame would be.
    predicted->SetVerified(true);
    predictedSums.push_back(predicted->CalculateChecksum());
    // Must go back to predicted before the next update, or the later frames would run as verified
    // ones and the comparison would show nothing.
    predicted->SetVerified(false);
  }
  EXPECT_EQ(predicted->Get<GameModeComponent>(w.Mode).GameModeState, Start);
  EXPECT_EQ(predicted->Get<ScoreComponent>(w.RedPlayer).Score.ScoreCounts[0], 0);
  predicted->Events().Clear();

  std::vector<std::uint64_t> verifiedSums;
  for (int i = 0; i < 6; ++i) {
    w.Step();
    verifiedSums.push_back(w.Fr().CalculateChecksum());
  }
  // Compared frame by frame, so a difference in the restart frame fails the test even if both runs
  // end in the same state.
  EXPECT_EQ(predictedSums, verifiedSums);
  // The log was cleared three ticks before the restart, so a reset raised a second time would add
  // another entry.
  EXPECT_EQ(w.StateEvents(), std::vector<GameModeState>{Start});
}

// Mode 9230 names map entities 0, 1 and 2, hence three points. The constructor does not step, so
// the mode is still in Ready and the first point opens with the test's first step.
struct AadWorld : ModeWorld {
  AadWorld() { StartMode(9230, 3); }
};

// Takes the points in order. The first two captures keep the match going and move
// CurrentCapturePoint on; the third has no successor and ends the match.
TEST(GameModeAttackAndDefend, CapturesAddTimeAndTheLastOneWinsForTheAttackers) {
  AadWorld w;
  w.Step();
  ASSERT_EQ(w.M().GameModeState, Start);
  EXPECT_EQ(w.Aad().CurrentCapturePoint, w.Points[0]);
  EXPECT_EQ(w.P(0).State, CapturePointState::Unlocked);
  EXPECT_EQ(w.P(1).State, CapturePointState::Locked);
  w.Step();
  EXPECT_EQ(w.P(0).State, CapturePointState::Idle);
  w.StepUntilState(Match);
  EXPECT_EQ(w.M().TimeRemaining, FP::FromInt(60)) << "the warm-up's end sets the match timer";

  // A middle point captured with 30 s left gives 90 s (minus this frame's tick) and opens the next.
  w.M().TimeRemaining = FP::FromInt(30);
  w.AlmostCapture(0);
  w.Step(2);  // Idle -> Capture, then the bar fills
  EXPECT_EQ(w.P(0).State, CapturePointState::FinishCapture);
  // Both frames took their tick and the point's AddedTimeOnCapture was added on top: 30 - 2 ticks
  // + 60. The time left is kept, not replaced.
  EXPECT_EQ(w.M().TimeRemaining, FP::FromInt(90) - w.Fr().DeltaTime() * 2);
  EXPECT_EQ(w.Aad().CurrentCapturePoint, w.Points[1]);
  // At the start of the mode point 0 was still Unlocked at the end of its frame. Here the
  // unlocking comes before point 1's own update, which takes it on to Idle within the same frame.
  EXPECT_EQ(w.P(1).State, CapturePointState::Idle) << "unlocked, and opened by its own update of the frame";
  EXPECT_EQ(w.M().GameModeState, Match);

  w.Step();
  w.AlmostCapture(1);
  w.Step(2);
  EXPECT_EQ(w.Aad().CurrentCapturePoint, w.Points[2]);
  // The last point wins for the attackers, whatever time is left.
  w.Step();
  w.AlmostCapture(2);
  w.Step(2);
  EXPECT_EQ(w.M().GameModeState, WinLose);
  EXPECT_EQ(w.M().WinningTeamId, 1);
  EXPECT_EQ(w.Results(), std::vector<std::int32_t>{1});
  // Time was left, so the capture decided the match and not a time-out.
  EXPECT_GT(w.M().TimeRemaining, FP::Zero);
}

// Both soldiers stay at kFar, so nobody is on the point when time runs out and the mode goes to
// WinLose without overtime.
TEST(GameModeAttackAndDefend, ATimeOutOnAnIdlePointWinsForTheDefenders) {
  AadWorld w;
  w.StepUntilState(Match);
  // One raw unit is less than a tick of 1092, so the next step runs the timer out without playing
  // the full 60 seconds.
  w.M().TimeRemaining = FP::FromRaw(1);
  w.Step();
  EXPECT_EQ(w.M().GameModeState, WinLose);
  EXPECT_EQ(w.M().WinningTeamId, 2);
  // The win/lose screen locks the current point.
  w.Step();
  EXPECT_EQ(w.P(0).State, CapturePointState::Locked);
}

// A time-out while attackers hold the point leads to overtime; there the defenders win only
// once the point drained and is idle, and a capture returns to the match with the added time.
TEST(GameModeAttackAndDefend, OvertimeLastsWhileThePointIsContested) {
  AadWorld w;
  w.StepUntilState(Match);
  // The origin is the position of the first point.
  w.Place(w.Red, {});
  // Half a second of capturing puts the point in Capture. That state at time-out is what leads to
  // overtime; an Idle point would give the defenders the win.
  w.Step(30);
  ASSERT_EQ(w.P(0).State, CapturePointState::Capture);
  w.M().TimeRemaining = FP::FromRaw(1);
  w.Step();
  EXPECT_EQ(w.M().GameModeState, Overtime);
  EXPECT_EQ(w.Aad().CapturePointAtOvertime, w.Points[0]);
  // Contested and draining are not lost yet.
  w.Place(w.Blue, {});
  w.Step(30);
  EXPECT_EQ(w.P(0).State, CapturePointState::Pause);
  EXPECT_EQ(w.M().GameModeState, Overtime);
  // A capture in overtime sets the time to the point's 60 s and goes back to the match.
  w.Place(w.Blue, kFar);
  w.AlmostCapture(0);
  w.Step(2);
  EXPECT_EQ(w.M().GameModeState, Match);
  // Two frames ran but one tick is missing from the 60 seconds, unlike a capture during the match,
  // where both ticks are taken off.
  EXPECT_EQ(w.M().TimeRemaining, FP::FromInt(60) - w.Fr().DeltaTime());
  EXPECT_EQ(w.Aad().CapturePointAtOvertime, EntityRef::None);
  EXPECT_EQ(w.Aad().CurrentCapturePoint, w.Points[1]);

  // Again on the second point: this time the attackers leave and it drains to idle.
  w.Place(w.Red, w.Fr().Get<Transform3D>(w.Points[1]).Position);
  w.Step(30);
  w.M().TimeRemaining = FP::FromRaw(1);
  w.Step();
  ASSERT_EQ(w.M().GameModeState, Overtime);
  w.Place(w.Red, kFar);
  // The drain needs some frames, so the count must be above zero: a mode that gave the defenders
  // the win at once, or none within 600 frames, fails here.
  EXPECT_GT(w.StepUntil([&] { return w.M().GameModeState != Overtime; }, 600), 0);
  EXPECT_EQ(w.M().GameModeState, WinLose);
  EXPECT_EQ(w.M().WinningTeamId, 2);
  // Drained to idle, then locked by the win/lose screen in the same frame.
  const auto changes = w.Events.All<EventCapturePointStateChanged>();
  // Guards the index size() - 2 below, which would wrap around on a list with fewer than two
  // entries.
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[changes.size() - 2].NextState, CapturePointState::Idle);
  EXPECT_EQ(changes.back().NextState, CapturePointState::Locked);
  EXPECT_EQ(changes.back().Entity, w.Points[1]);
  // The log was not cleared, so this is the full path since the mode was created, including both
  // overtimes.
  EXPECT_EQ(w.StateEvents(),
            (std::vector<GameModeState>{Ready, Start, Match, Overtime, Match, Overtime, WinLose}));
}

// The capture leaves three traces for the restart to undo: point 0 belongs to team 1, its bar has
// moved, and point 1 is the current one. Afterwards the points must look as they did when the mode
// first entered Start.
TEST(GameModeAttackAndDefend, ARestartOpensTheFirstPointAgainForTheDefenders) {
  AadWorld w;
  w.StepUntilState(Match);
  w.AlmostCapture(0);
  w.Step(2);
  ASSERT_EQ(GetTeamId(w.Fr(), w.Points[0]), 1) << "captured: the attackers' now";
  // With Red gone the current point is idle, so the time-out leads straight to WinLose and not to
  // overtime.
  w.Place(w.Red, kFar);
  w.M().TimeRemaining = FP::FromRaw(1);
  w.Step();
  ASSERT_EQ(w.M().GameModeState, WinLose);
  w.StepUntilState(End);
  w.StepUntilState(Start);
  EXPECT_EQ(w.Aad().CurrentCapturePoint, w.Points[0]);
  EXPECT_EQ(w.P(0).State, CapturePointState::Unlocked);
  EXPECT_EQ(w.P(0).CaptureProgress, FP::Zero);
  EXPECT_EQ(w.P(1).State, CapturePointState::Locked);
  EXPECT_EQ(w.P(2).State, CapturePointState::Locked);
  for (const EntityRef point : w.Points) EXPECT_EQ(GetTeamId(w.Fr(), point), 2);
}

TEST(GameModeTutorial, StartsWithTheFirstTeamOneCharacterAndOpensItsPoint) {
  // Uses the plain fixture because ModeWorld already adds a soldier of team 1, which is just what
  // this mode waits for.
  ModesWorld w(kModeContent);
  const EntityRef point = w.Spawn(9100, {});
  Simkit::MaterializationContext context;
  const EntityRef map[] = {point};
  context.MapEntities = map;
  const EntityRef mode = w.Fr().Create(w.Assets.Get<EntityPrototype>(9241), &context);
  w.Step(10);
  EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).GameModeState, Start);
  // A soldier of team 2 must not start the tutorial, so the mode is still in Start ten frames
  // later.
  w.AddCharacter(w.AddPlayer(2), kFar);
  w.Step(10);
  EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).GameModeState, Start);
  w.AddCharacter(w.AddPlayer(1), kFar);
  w.Step();
  EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).GameModeState, Match);
  // Team 1 is entered as the winner as soon as Match begins, without any capture or score.
  EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).WinningTeamId, 1);
  EXPECT_EQ(w.Fr().Get<CapturePoint>(point).State, CapturePointState::Unlocked);
  w.Step(600);
  EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).GameModeState, Match) << "the client's tutorial ends it";
}

// Team 0 is neutral as a target, so it matches Neutral and not Enemies; as a source it still sees
// team 2 as an enemy. Self does not match on an equal team: {2, 2, Self} is false, because the
// same team does not mean the same entity.
TEST(GameModeHelperTest, TeamRelationsAgainstTheTargetMask) {
  struct Case {
    std::int32_t source, target;
    TargetTypes valid;
    bool expected;
  } cases[] = {
      {1, 0, TargetTypes::Neutral, true}, {1, 0, TargetTypes::Enemies, false},
      {1, 1, TargetTypes::Allies, true},  {1, 1, TargetTypes::Enemies | TargetTypes::Self, false},
      {1, 2, TargetTypes::Enemies, true}, {0, 2, TargetTypes::Enemies, true},
      {2, 2, TargetTypes::Self, false},   {1, 2, TargetTypes::Allies | TargetTypes::Neutral, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameModeHelper::ValidateTargetTeam(c.source, c.target, c.valid), c.expected)
        << c.source << " -> " << c.target;
}

// A mode content without a service, or a config that is not there, leaves the mode at rest.
TEST(GameModeContent, ModesWithoutServiceOrConfigDoNothingAndBadValuesAreRejected) {
  // The first mode has a config whose GameMode, 7, has no service; the second names config 424242,
  // which the content does not define. Both must stay in None and not even reach Ready.
  ModesWorld w(R"({"Assets": [
    {"$type": "GameModeConfig", "Path": "Test/NoMode", "Id": 9250, "GameMode": 7},
    {"$type": "EntityPrototype", "Path": "Test/NoModeMode", "Id": 9251, "Components": [
      {"$type": "GameModeComponentPrototype", "GameModeConfig": 9250}]},
    {"$type": "EntityPrototype", "Path": "Test/MissingConfig", "Id": 9252, "Components": [
      {"$type": "GameModeComponentPrototype", "GameModeConfig": 424242}]}]})");
  for (const std::uint64_t prototype : {9251u, 9252u}) {
    const EntityRef mode = w.Spawn(prototype, {});
    w.Step(5);
    EXPECT_EQ(w.Fr().Get<GameModeComponent>(mode).GameModeState, None);
    // Removed and stepped so that the next prototype's mode is the only one in the world.
    w.Fr().Destroy(mode);
    w.Step();
  }

  // Pairs one asset with the exact message it must be rejected with. The row with DefendingTeamId
  // 1 sets no attacking team: the clash comes from the default, which is 1 as well.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"$type": "TeamDeathmatchConfig", "Path": "Test/Bad", "Id": 9290, "MatchTimeLimit": -5})",
       R"(Asset "Test/Bad": Member "MatchTimeLimit": -5 is negative; it is a time)"},
      {R"({"$type": "TeamDeathmatchConfig", "Path": "Test/Bad", "Id": 9290, "GameMode": 2})",
       R"(Asset "Test/Bad": Member "GameMode": attack and defend (2) needs an AttackAndDefendConfig)"},
      {R"({"$type": "AttackAndDefendConfig", "Path": "Test/Bad", "Id": 9290, "GameMode": 2, "DefendingTeamId": 1})",
       R"(Asset "Test/Bad": Member "DefendingTeamId": 1 is also the attacking team)"},
      {R"({"$type": "AttackAndDefendConfig", "Path": "Test/Bad", "Id": 9290, "GameMode": 2, "AttackingTeamId": 0})",
       R"(Asset "Test/Bad": Member "AttackingTeamId": 0 is not above zero; team 0 is neutral)"},
      {R"({"$type": "EntityPrototype", "Path": "Test/Bad", "Id": 9290, "Components": [
          {"$type": "AttackAndDefendPrototype", "CapturePointEntities": []}]})",
       R"(Asset "Test/Bad": Member "CapturePointEntities": the list is empty; the mode starts on its first point)"},
  };
  for (const Case& c : cases) Testing::ExpectContentRejected(c.text, c.message);
}

}  // namespace
}  // namespace ZibbleRaiders::Simulation
