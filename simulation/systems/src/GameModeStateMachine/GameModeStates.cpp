/*
 * Defines how a match moves from phase to phase, and which behaviour each game mode uses for a
 * phase. Enter prepares a phase, Update returns the state to be in next, and a change of a capture
 * point can return one too; returning the current state means staying. The data lives in the
 * GameModeComponent behind GameModeView and in singletons such as AttackAndDefend, so the
 * behaviour objects are constant and shared between modes. FindGameModeService picks a mode's
 * service, and GetBehaviour finds the object for a state in that service's table.
 */
#include <ZibbleRaiders/Simulation/GameModeStateMachine/GameModeStates.h>

#include <string>

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/TeamScoreSystem.h>

namespace ZibbleRaiders::Simulation {

const GameModeConfig& GameModeView::Config(const Frame& frame) const {
  return frame.GetAsset(Component->GameModeConfig);
}

namespace GameModeStates {

namespace {

// One frame of the current phase's timer; false once it has run out.
bool CountDown(Frame& frame, GameModeView& view) {
  view.Component->UpdateTimeRemaining(frame);
  // Tested after the timer step, so a phase with a limit of zero ends on its first Update.
  return view.Component->TimeRemaining > FP::Zero;
}

// The attack-and-defend config; content is checked to have one, so the defaults are a fallback only.
const AttackAndDefendConfig& AttackAndDefendSettings(const Frame& frame, const GameModeView& view) {
  // Static, because a reference to it is returned and must outlive the call.
  static const AttackAndDefendConfig defaults{};
  // Gives null when the mode runs on another type of config.
  const auto* config = dynamic_cast<const AttackAndDefendConfig*>(&view.Config(frame));
  return config != nullptr ? *config : defaults;
}

// An entity without a CapturePoint reads as None, which the callers treat like a point that is not
// Idle: match time running out then leads to overtime, not to a win for the defenders.
CapturePointState PointState(Frame& frame, EntityRef point) {
  CapturePoint* component = nullptr;
  return frame.TryGetPointer<CapturePoint>(point, component) ? component->State : CapturePointState::None;
}

// Without a point or its settings no time is granted. After a capture in overtime that leaves zero
// on the clock, so the new match phase runs out on its next Update.
FP AddedTimeOnCapture(Frame& frame, EntityRef point) {
  CapturePoint* component = nullptr;
  if (!frame.TryGetPointer<CapturePoint>(point, component)) return FP::Zero;
  const CapturePointPrototype* settings = CapturePointSystem::GetSettings(frame, *component);
  return settings == nullptr ? FP::Zero : FP::FromInt(settings->AddedTimeOnCapture);
}

// The point after the current one becomes current and is unlocked.
void MoveToNextPoint(Frame& frame, AttackAndDefend& mode) {
  // Both callers rule out the last point before they get here, so a following point is expected.
  mode.CurrentCapturePoint = mode.FindNextCapturePoint(frame);
  CapturePointSystem::ChangeCapturePointState(frame, mode.CurrentCapturePoint, CapturePointState::Unlocked);
}

// Records the winner and names the next state in one step, so a state that returns this result
// cannot reach WinLose without a winning team.
GameModeState Win(GameModeView& view, std::int32_t team) {
  view.Component->WinningTeamId = team;
  return GameModeState::WinLose;
}

}  // namespace

// Passes straight on at the first Update.
GameModeState Ready::Update(Frame& /*frame*/, GameModeView& /*view*/) const { return GameModeState::Start; }

void End::Enter(Frame& frame, GameModeView& view) const {
  view.Component->TimeRemaining = view.Config(frame).EndTimeLimit;
}

GameModeState End::Update(Frame& frame, GameModeView& view) const {
  if (CountDown(frame, view)) return GameModeState::End;
  // With AutoRestartMatch the map is reset and a new round begins at Start; otherwise the match
  // goes to Quit.
  if (!view.Config(frame).AutoRestartMatch) return GameModeState::Quit;
  frame.Signal(&ISignalResetMap::ResetMap);
  return GameModeState::Start;
}

// Final state: it returns itself, so nothing here leads out of it.
GameModeState Quit::Update(Frame& /*frame*/, GameModeView& /*view*/) const { return GameModeState::Quit; }

void Start::Enter(Frame& frame, GameModeView& view) const {
  view.Component->TimeRemaining = view.Config(frame).StartTimeLimit;
}

GameModeState Start::Update(Frame& frame, GameModeView& view) const {
  return CountDown(frame, view) ? GameModeState::Start : GameModeState::Match;
}

void Match::Enter(Frame& frame, GameModeView& view) const {
  view.Component->TimeRemaining = view.Config(frame).MatchTimeLimit;
}

GameModeState Match::Update(Frame& frame, GameModeView& view) const {
  const bool timeLeft = CountDown(frame, view);
  std::int32_t team = -1, points = 0;
  TeamScoreSystem::GetTeamWithHighestScore(frame, team, points);
  TeamScoreVictory* victory = nullptr;
  // A score limit applies only if the mode's entity has a TeamScoreVictory. With a limit of 50, a
  // leader on 50 points wins at once, whatever the clock says.
  if (team != -1 && frame.TryGetPointer<TeamScoreVictory>(view.Entity, victory) &&
      points >= victory->ScoreLimit)
    return Win(view, team);
  if (timeLeft) return GameModeState::Match;
  // A team of -1 means that no leader was found, so the decision moves to overtime; otherwise the
  // leader wins even below the limit.
  return team == -1 ? GameModeState::Overtime : Win(view, team);
}

// Has no timer: it lasts until a leading team is found, and the first lead wins.
GameModeState Overtime::Update(Frame& frame, GameModeView& view) const {
  std::int32_t team = -1, points = 0;
  TeamScoreSystem::GetTeamWithHighestScore(frame, team, points);
  return team == -1 ? GameModeState::Overtime : Win(view, team);
}

void WinLose::Enter(Frame& frame, GameModeView& view) const {
  view.Component->TimeRemaining = view.Config(frame).WinLoseTimeLimit;
}

GameModeState WinLose::Update(Frame& frame, GameModeView& view) const {
  return CountDown(frame, view) ? GameModeState::WinLose : GameModeState::End;
}

void StartAttackAndDefend::Enter(Frame& frame, GameModeView& view) const {
  AttackAndDefend* mode = nullptr;
  if (frame.TryGetSingleton<AttackAndDefend>(mode)) {
    FrameList<EntityRef> points;
    // Starting again from the first point also undoes the advance of the previous round. An empty
    // or unresolved list leaves no current point.
    mode->CurrentCapturePoint = frame.TryResolveList(mode->CapturePointEntities, points) && points.Count() > 0
                                    ? points[0]
                                    : EntityRef::None;
    CapturePointSystem::ChangeCapturePointState(frame, mode->CurrentCapturePoint,
                                                CapturePointState::Unlocked);
  }
  view.Component->TimeRemaining = view.Config(frame).StartTimeLimit;
}

GameModeState StartAttackAndDefend::Update(Frame& frame, GameModeView& view) const {
  if (CountDown(frame, view)) return GameModeState::Start;
  // Set on leaving Start and not on entering Match, since overtime also returns to Match with the
  // time granted for a capture, which the full limit must not overwrite.
  view.Component->TimeRemaining = view.Config(frame).MatchTimeLimit;
  return GameModeState::Match;
}

GameModeState MatchAttackAndDefend::Update(Frame& frame, GameModeView& view) const {
  if (CountDown(frame, view)) return GameModeState::Match;
  AttackAndDefend* mode = nullptr;
  const EntityRef current =
      frame.TryGetSingleton<AttackAndDefend>(mode) ? mode->CurrentCapturePoint : EntityRef::None;
  // Time is up. An Idle point gives the win to the defenders; in any other state the point is
  // played out in overtime.
  if (PointState(frame, current) == CapturePointState::Idle)
    return Win(view, AttackAndDefendSettings(frame, view).DefendingTeamId);
  return GameModeState::Overtime;
}

GameModeState MatchAttackAndDefend::OnCapturePointStateChanged(Frame& frame, GameModeView& view,
                                                               EntityRef capturePointEntity,
                                                               CapturePointState nextState) const {
  AttackAndDefend* mode = nullptr;
  // Only the completed capture of the current point matters; other changes and other points leave
  // the match running.
  if (nextState != CapturePointState::FinishCapture || !frame.TryGetSingleton<AttackAndDefend>(mode) ||
      capturePointEntity != mode->CurrentCapturePoint)
    return GameModeState::Match;
  if (mode->IsLastCapturePoint(frame, capturePointEntity))
    return Win(view, AttackAndDefendSettings(frame, view).AttackingTeamId);
  // Added to what is left: 40 seconds on the clock and a bonus of 30 make 70.
  view.Component->TimeRemaining += AddedTimeOnCapture(frame, capturePointEntity);
  MoveToNextPoint(frame, *mode);
  return GameModeState::Match;
}

void OvertimeAttackAndDefend::Enter(Frame& frame, GameModeView& /*view*/) const {
  AttackAndDefend* mode = nullptr;
  // Holds the contested point for the length of overtime; Exit clears it again.
  if (frame.TryGetSingleton<AttackAndDefend>(mode)) mode->CapturePointAtOvertime = mode->CurrentCapturePoint;
}

// Overtime has no clock. It ends through OnCapturePointStateChanged, when the current point falls
// back to Idle or is captured.
GameModeState OvertimeAttackAndDefend::Update(Frame& /*frame*/, GameModeView& /*view*/) const {
  return GameModeState::Overtime;
}

void OvertimeAttackAndDefend::Exit(Frame& frame, GameModeView& /*view*/) const {
  AttackAndDefend* mode = nullptr;
  if (frame.TryGetSingleton<AttackAndDefend>(mode)) mode->CapturePointAtOvertime = EntityRef::None;
}

GameModeState OvertimeAttackAndDefend::OnCapturePointStateChanged(Frame& frame, GameModeView& view,
                                                                  EntityRef capturePointEntity,
                                                                  CapturePointState /*nextState*/) const {
  AttackAndDefend* mode = nullptr;
  if (!frame.TryGetSingleton<AttackAndDefend>(mode) || capturePointEntity != mode->CurrentCapturePoint)
    return GameModeState::Overtime;
  // The point's state after the change.
  switch (PointState(frame, capturePointEntity)) {
    case CapturePointState::Idle:
      // The attempt on the point has lapsed, and with the match time already gone the defenders
      // win.
      return Win(view, AttackAndDefendSettings(frame, view).DefendingTeamId);
    case CapturePointState::FinishCapture:
      if (mode->IsLastCapturePoint(frame, capturePointEntity))
        return Win(view, AttackAndDefendSettings(frame, view).AttackingTeamId);
      // Assigned, not added as in the match phase: the clock has run out, so a bonus of 30 gives a
      // new match phase of exactly 30 seconds.
      view.Component->TimeRemaining = AddedTimeOnCapture(frame, capturePointEntity);
      MoveToNextPoint(frame, *mode);
      return GameModeState::Match;
    // The point is still being fought over, so overtime goes on.
    default:
      return GameModeState::Overtime;
  }
}

void WinLoseAttackAndDefend::Enter(Frame& frame, GameModeView& view) const {
  view.Component->TimeRemaining = view.Config(frame).WinLoseTimeLimit;
}

GameModeState WinLoseAttackAndDefend::Update(Frame& frame, GameModeView& view) const {
  AttackAndDefend* mode = nullptr;
  if (frame.TryGetSingleton<AttackAndDefend>(mode)) {
    const CapturePointState state = PointState(frame, mode->CurrentCapturePoint);
    // Checked on each frame, so a point that leaves Locked while the result is shown is locked
    // again. A captured point keeps FinishCapture.
    if (state != CapturePointState::FinishCapture && state != CapturePointState::Locked)
      CapturePointSystem::ChangeCapturePointState(frame, mode->CurrentCapturePoint,
                                                  CapturePointState::Locked);
  }
  return CountDown(frame, view) ? GameModeState::WinLose : GameModeState::End;
}

// Waits without a time limit until a character of the player's team exists.
GameModeState TutorialStart::Update(Frame& frame, GameModeView& /*view*/) const {
  for (auto [entity, character] : frame.Filter<Character>())
    if (GetTeamId(frame, entity) == TutorialPlayerTeamId) return GameModeState::Match;
  return GameModeState::Start;
}

void TutorialMatch::Enter(Frame& frame, GameModeView& view) const {
  Tutorial* tutorial = nullptr;
  if (frame.TryGetSingleton<Tutorial>(tutorial))
    CapturePointSystem::ChangeCapturePointState(frame, tutorial->CapturePoint, CapturePointState::Unlocked);
  // Set at the start, because TutorialMatch stays in Match and never reaches a state that picks a
  // winner.
  view.Component->WinningTeamId = TutorialPlayerTeamId;
}

GameModeState TutorialMatch::Update(Frame& /*frame*/, GameModeView& /*view*/) const {
  return GameModeState::Match;
}

}  // namespace GameModeStates

// ---- services ----

const IGameModeStateBehaviour& GameModeBehaviourServiceBase::GetBehaviour(GameModeState state) const {
  // A state missing from the table throws, so a table must list the states its behaviours can
  // return. The tutorial gets by with three: Ready leads to Start, Start to Match, and Match
  // stays.
  for (const Entry& e : Behaviours())
    if (e.State == state) return *e.Behaviour;
  throw KeyNotFoundError("The game mode " + std::to_string(static_cast<std::int32_t>(GameMode())) +
                         " has no state " + std::to_string(static_cast<std::int32_t>(state)));
}

namespace {
// One object per behaviour, shared by the services. The tables below keep pointers to them, so
// they must live as long as the program and hold no match data.
const GameModeStates::Ready kReady;
const GameModeStates::End kEnd;
const GameModeStates::Quit kQuit;
const GameModeStates::Start kStart;
const GameModeStates::Match kMatch;
const GameModeStates::Overtime kOvertime;
const GameModeStates::WinLose kWinLose;
const GameModeStates::StartAttackAndDefend kStartAttackAndDefend;
const GameModeStates::MatchAttackAndDefend kMatchAttackAndDefend;
const GameModeStates::OvertimeAttackAndDefend kOvertimeAttackAndDefend;
const GameModeStates::WinLoseAttackAndDefend kWinLoseAttackAndDefend;
const GameModeStates::TutorialStart kTutorialStart;
const GameModeStates::TutorialMatch kTutorialMatch;
}  // namespace

std::span<const GameModeBehaviourServiceBase::Entry> TeamDeathmatchBehaviourService::Behaviours() const {
  // Static, because the returned span only points at the table and would dangle with a local one.
  // The same holds for the other two services.
  static const Entry table[] = {{GameModeState::Ready, &kReady},     {GameModeState::Start, &kStart},
                                {GameModeState::Match, &kMatch},     {GameModeState::Overtime, &kOvertime},
                                {GameModeState::WinLose, &kWinLose}, {GameModeState::End, &kEnd},
                                {GameModeState::Quit, &kQuit}};
  return table;
}

std::span<const GameModeBehaviourServiceBase::Entry> AttackAndDefendBehaviourService::Behaviours() const {
  // Ready, End and Quit are the same objects as in team deathmatch; the four phases between Ready
  // and End have their own behaviour.
  static const Entry table[] = {{GameModeState::Ready, &kReady},
                                {GameModeState::Start, &kStartAttackAndDefend},
                                {GameModeState::Match, &kMatchAttackAndDefend},
                                {GameModeState::Overtime, &kOvertimeAttackAndDefend},
                                {GameModeState::WinLose, &kWinLoseAttackAndDefend},
                                {GameModeState::End, &kEnd},
                                {GameModeState::Quit, &kQuit}};
  return table;
}

// Hands the capture points back to the defending team for the next round. The current point is not
// touched here; StartAttackAndDefend::Enter sets it back to the first.
void AttackAndDefendBehaviourService::ResetMap(Frame& frame) {
  AttackAndDefend* mode = nullptr;
  GameModeComponent* component = nullptr;
  FrameList<EntityRef> points;
  if (!frame.TryGetSingleton<AttackAndDefend>(mode) || !frame.TryGetSingleton<GameModeComponent>(component) ||
      !frame.TryResolveList(mode->CapturePointEntities, points))
    return;
  // The signal arrives without a view, so one is built from the singleton to reach the mode's
  // config.
  GameModeView view{frame.GetSingletonEntity<GameModeComponent>(), component};
  const std::int32_t defenders = GameModeStates::AttackAndDefendSettings(frame, view).DefendingTeamId;
  for (std::int32_t i = 0; i < points.Count(); ++i) {
    const EntityRef point = points[i];
    std::int32_t team = 0;
    // Points without a team stay without one, and those already held by the defenders get no
    // needless signal.
    if (frame.Has<CapturePoint>(point) && TryGetTeamId(frame, point, team) && team != defenders)
      frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, point, defenders);
  }
}

std::span<const GameModeBehaviourServiceBase::Entry> TutorialBehaviourService::Behaviours() const {
  static const Entry table[] = {{GameModeState::Ready, &kReady},
                                {GameModeState::Start, &kTutorialStart},
                                {GameModeState::Match, &kTutorialMatch}};
  return table;
}

IGameModeStateBehaviourService* FindGameModeService(GameMode mode) {
  // Created on the first call and kept until the program ends, so callers may hold the returned
  // pointer but must not delete it.
  static TeamDeathmatchBehaviourService teamDeathmatch;
  static AttackAndDefendBehaviourService attackAndDefend;
  static TutorialBehaviourService tutorial;
  switch (mode) {
    case GameMode::TeamDeathmatch:
      return &teamDeathmatch;
    case GameMode::AttackAndDefend:
      return &attackAndDefend;
    case GameMode::Tutorial:
      return &tutorial;
    default:
      // A mode without a service gives null, which callers have to check for.
      return nullptr;
  }
}

}  // namespace ZibbleRaiders::Simulation
