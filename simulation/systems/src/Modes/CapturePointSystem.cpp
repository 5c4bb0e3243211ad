/*
 * Runs each capture point as a state machine driven by who stands inside its cylinder. An update
 * counts attackers and defenders, moves the capture progress and returns the next state. Every
 * transition made after a point is added goes through ChangeState, which runs the entry effects
 * before telling listeners. Points begin Locked, and both Locked and FinishCapture hold until a
 * caller or a map reset moves them on. Players on the point earn score while capturing or
 * defending and when the capture completes.
 */
#include <ZibbleRaiders/Simulation/Systems/Modes/CapturePointSystem.h>

#include <string>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Events/Events.h>
#include <ZibbleRaiders/Simulation/Prototypes/GameModePrototypes.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Modes/ScoreSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Used for exception text; a value outside the enum falls through the switch and is shown as its
// number.
std::string StateName(CapturePointState state) {
  switch (state) {
    case CapturePointState::None:
      return "None";
    case CapturePointState::Idle:
      return "Idle";
    case CapturePointState::Capture:
      return "Capture";
    case CapturePointState::Defend:
      return "Defend";
    case CapturePointState::Pause:
      return "Pause";
    case CapturePointState::FinishCapture:
      return "FinishCapture";
    case CapturePointState::Locked:
      return "Locked";
    case CapturePointState::Unlocked:
      return "Unlocked";
  }
  return std::to_string(static_cast<std::int32_t>(state));
}

// Without a game mode singleton the answer is false, so the normal rates apply.
bool IsOvertime(Frame& frame) {
  GameModeComponent* mode = nullptr;
  return frame.TryGetSingleton<GameModeComponent>(mode) && mode->GameModeState == GameModeState::Overtime;
}

}  // namespace

const CapturePointPrototype* CapturePointSystem::GetSettings(Frame& frame, const CapturePoint& point) {
  return FindComponentPrototype<CapturePointPrototype>(frame, point.Prototype);
}

// Tests a cylinder that stands on the point's position and rises by Height, both ends included. A
// disabled point, a missing transform or a downed character gives false. Entities that are not
// characters are accepted if they have a transform.
bool CapturePointSystem::IsEntityOnCapturePoint(Frame& frame, EntityRef entity,
                                                EntityRef capturePointEntity) {
  CapturePoint* point = nullptr;
  Transform3D* pointTransform = nullptr;
  Transform3D* transform = nullptr;
  if (!IsEnabled(frame, capturePointEntity) ||
      !frame.TryGetPointer<CapturePoint>(capturePointEntity, point) ||
      !frame.TryGetPointer<Transform3D>(capturePointEntity, pointTransform) ||
      !frame.TryGetPointer<Transform3D>(entity, transform))
    return false;
  Character* character = nullptr;
  if (frame.TryGetPointer<Character>(entity, character) && character->State == CharacterState::Downed)
    return false;
  const CapturePointPrototype* settings = GetSettings(frame, *point);
  if (settings == nullptr) return false;
  const FPVector3 d = transform->Position - pointTransform->Position;
  if (d.Y < FP::Zero || d.Y > settings->Height) return false;
  // Compares squares, which avoids a square root. With radius 5, an offset of 3 and 4 gives 25 <=
  // 25, so the rim counts as inside.
  return d.X * d.X + d.Z * d.Z <= settings->Radius * settings->Radius;
}

bool CapturePointSystem::IsEntityOnAnyCapturePoint(Frame& frame, EntityRef entity) {
  for (auto [point, component] : frame.Filter<CapturePoint>())
    if (IsEntityOnCapturePoint(frame, entity, point)) return true;
  return false;
}

// Overwrites both outputs. A character on any team other than the point's counts as an attacker,
// so sides swap as soon as the point's team changes.
void CapturePointSystem::CountEntitiesOnCapturePoint(Frame& frame, EntityRef capturePointEntity,
                                                     std::int32_t& attackingTeamEntities,
                                                     std::int32_t& defendingTeamEntities) {
  attackingTeamEntities = 0;
  defendingTeamEntities = 0;
  const std::int32_t pointTeam = GetTeamId(frame, capturePointEntity);
  for (auto [entity, character] : frame.Filter<Character>()) {
    if (!IsEntityOnCapturePoint(frame, entity, capturePointEntity)) continue;
    if (GetTeamId(frame, entity) == pointTeam)
      ++defendingTeamEntities;
    else
      ++attackingTeamEntities;
  }
}

// Entry for callers outside the update. It throws unless the entity has both a CapturePoint and a
// Team, and asking for the current state does nothing.
void CapturePointSystem::ChangeCapturePointState(Frame& frame, EntityRef entity, CapturePointState state) {
  CapturePoint* point = nullptr;
  if (!frame.TryGetPointer<CapturePoint>(entity, point) || !frame.Has<Team>(entity))
    throw Simkit::InvalidOperationError("Failed to get CapturePoint filter");
  ChangeState(frame, entity, *point, state);
}

void CapturePointSystem::AddScoreToPlayersOnCapturePoint(Frame& frame, EntityRef capturePointEntity,
                                                         ScoreType scoreType, std::int32_t includeTeam,
                                                         std::int32_t excludeTeam) {
  for (auto [entity, character] : frame.Filter<Character>()) {
    if (!IsEntityOnCapturePoint(frame, entity, capturePointEntity)) continue;
    const std::int32_t team = GetTeamId(frame, entity);
    // A value of -1 switches a filter off, and passing either active filter is enough. With
    // include -1 and exclude 1, a team 2 player scores and a team 1 player does not; with both at
    // -1 nobody scores.
    if ((includeTeam != -1 && team == includeTeam) || (excludeTeam != -1 && team != excludeTeam))
      ScoreSystem::AddPlayerScore(frame, GetOwningPlayer(frame, entity), scoreType, 1);
  }
}

void CapturePointSystem::Update(Frame& frame, EntityRef entity, CapturePoint* point, Team* team) {
  // StateUpdate may alter progress and the attacker count but leaves State alone, so a point makes
  // at most one transition here per update.
  const CapturePointState next = StateUpdate(frame, entity, *point, *team);
  if (next != point->State) ChangeState(frame, entity, *point, next);
}

void CapturePointSystem::ChangeState(Frame& frame, EntityRef entity, CapturePoint& point,
                                     CapturePointState next) {
  if (point.State == next) return;
  // Must be set before StateEnter, which switches on point.State. The signal and event follow the
  // entry effects, so their handlers run after those are done.
  point.State = next;
  StateEnter(frame, entity, point);
  frame.Signal(&ISignalCapturePointStateChanged::CapturePointStateChanged, entity, next);
  frame.Events().Raise<EventCapturePointStateChanged>(entity, next);
}

void CapturePointSystem::StateEnter(Frame& frame, EntityRef entity, CapturePoint& point) {
  switch (point.State) {
    case CapturePointState::Capture:
    case CapturePointState::Defend:
      // Starts the scoring interval afresh, so the first periodic score comes only after a full
      // interval in the new state.
      point.LastScoreUpdatedFrame = FP::FromInt(frame.Number());
      return;
    case CapturePointState::FinishCapture: {
      point.AttackerEntities = 0;
      // The old team is read and the score given before the team change is requested. The other
      // way round, the capturers would match the point's team and be the ones excluded.
      const std::int32_t team = GetTeamId(frame, entity);
      AddScoreToPlayersOnCapturePoint(frame, entity, ScoreType::PointCaptured, -1, team);
      // The point now belongs to the team that took it.
      frame.Signal(&ISignalAssignEntityTeam::AssignEntityTeam, entity, team == 1 ? 2 : 1);
      return;
    }
    case CapturePointState::Locked:
      // A locked point is no longer counted in StateUpdate, so a leftover attacker count would
      // otherwise remain.
      point.AttackerEntities = 0;
      return;
    case CapturePointState::Idle:
    case CapturePointState::Pause:
    case CapturePointState::Unlocked:
      return;
    case CapturePointState::None:
      break;
  }
  throw Simkit::InvalidOperationError("StateEnter: Unknown state " + StateName(point.State));
}

CapturePointState CapturePointSystem::StateUpdate(Frame& frame, EntityRef entity, CapturePoint& point,
                                                  const Team& team) {
  const CapturePointState state = point.State;
  // Settles the states that ignore who is present before any counting is done. Unlocked lasts for
  // one update and then becomes Idle.
  switch (state) {
    case CapturePointState::FinishCapture:
    case CapturePointState::Locked:
      return state;
    case CapturePointState::Unlocked:
      return CapturePointState::Idle;
    case CapturePointState::Idle:
    case CapturePointState::Capture:
    case CapturePointState::Defend:
    case CapturePointState::Pause:
      break;
    case CapturePointState::None:
      throw Simkit::InvalidOperationError("StateUpdate: Unknown state " + StateName(state));
  }
  // A point made without its prototype has no cylinder: nobody stands on it.
  const CapturePointPrototype* settings = GetSettings(frame, point);
  if (settings == nullptr) return state;
  std::int32_t attackers = 0, defenders = 0;
  CountEntitiesOnCapturePoint(frame, entity, attackers, defenders);
  point.AttackerEntities = attackers;
  const bool overtime = IsOvertime(frame);
  switch (state) {
    case CapturePointState::Idle:
      if (attackers >= 1) return defenders == 0 ? CapturePointState::Capture : CapturePointState::Pause;
      return CapturePointState::Idle;
    case CapturePointState::Capture: {
      // Both sides present freezes progress in Pause. With no attackers the state becomes Defend,
      // even if no defender is there.
      if (attackers >= 1 && defenders >= 1) return CapturePointState::Pause;
      if (attackers == 0) return CapturePointState::Defend;
      const FP perPlayer = overtime ? settings->OvertimeCaptureRatePerPlayer : settings->CaptureRatePerPlayer;
      const FP limit = overtime ? settings->OvertimeCaptureLimit : settings->CaptureRateLimit;
      // Speed grows with the number of attackers up to the limit: at 1 per player with a limit of
      // 3, two attackers add 2 per second and five add 3.
      point.CaptureProgress += frame.DeltaTime() * FPMath::Min(perPlayer * attackers, limit);
      // Checked before periodic scoring, so the finishing update pays PointCaptured on entry
      // instead of CapturingPoint.
      if (point.CaptureProgress >= settings->MaxCapturePoint) return CapturePointState::FinishCapture;
      if (UpdateScoring(frame, point))
        AddScoreToPlayersOnCapturePoint(frame, entity, ScoreType::CapturingPoint, -1, team.TeamId);
      return CapturePointState::Capture;
    }
    case CapturePointState::Defend:
      if (attackers >= 1) return defenders == 0 ? CapturePointState::Capture : CapturePointState::Pause;
      // Drains whether or not anyone defends.
      point.CaptureProgress -=
          frame.DeltaTime() * (overtime ? settings->OvertimeDefendRate : settings->DefendRate);
      // Only a value below zero ends the drain. Progress that lands exactly on zero stays in
      // Defend for one more update, then is clamped back to zero and goes Idle.
      if (point.CaptureProgress < FP::Zero) {
        point.CaptureProgress = FP::Zero;
        return CapturePointState::Idle;
      }
      if (UpdateScoring(frame, point))
        AddScoreToPlayersOnCapturePoint(frame, entity, ScoreType::DefendingPoint, team.TeamId, -1);
      return CapturePointState::Defend;
    case CapturePointState::Pause:
      // Progress stands still while both sides remain. Once the attackers leave, any progress left
      // is drained through Defend; with none the point is Idle.
      if (attackers >= 1) return defenders >= 1 ? CapturePointState::Pause : CapturePointState::Capture;
      return point.CaptureProgress > FP::Zero ? CapturePointState::Defend : CapturePointState::Idle;
    default:
      return state;
  }
}

// Answers whether a periodic score is due and, if so, restarts the interval, so a second call in
// the same frame would return false. Score configs of another type give no periodic score.
bool CapturePointSystem::UpdateScoring(Frame& frame, CapturePoint& point) {
  const auto* config = dynamic_cast<const AttackAndDefendScoreConfig*>(ScoreSystem::GetScoreConfig(frame));
  if (config == nullptr) return false;
  const FP dt = frame.DeltaTime();
  // Elapsed time must exceed the interval. With a step of 0.25, an interval of 1 and a last score
  // at frame 100, frame 104 gives exactly 1 and is refused, and frame 105 passes.
  if (dt * FP::FromInt(frame.Number()) - dt * point.LastScoreUpdatedFrame <=
      config->CapturingAndDefendingScoreUpdateTime)
    return false;
  point.LastScoreUpdatedFrame = FP::FromInt(frame.Number());
  return true;
}

void CapturePointSystem::ResetMap(Frame& frame) {
  for (auto [entity, point] : frame.Filter<CapturePoint>()) {
    // Cleared separately because ChangeState returns early for a point that is already Locked. The
    // point's team is not touched here.
    point->CaptureProgress = FP::Zero;
    ChangeState(frame, entity, *point, CapturePointState::Locked);
  }
}

void CapturePointSystem::OnAdded(Frame& /*frame*/, EntityRef /*entity*/, CapturePoint* component) {
  // Written directly, so adding a point sends no signal or event.
  component->State = CapturePointState::Locked;
}

}  // namespace ZibbleRaiders::Simulation
