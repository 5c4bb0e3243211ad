#pragma once

#include <simkit/Systems.h>

#include <ZibbleRaiders/Simulation/Events/Signals.h>

namespace ZibbleRaiders::Simulation {

class CapturePointPrototype;

// Runs every capture point as a small state machine: attackers standing in the point's cylinder
// raise its progress, contested points pause, abandoned points drain, a full bar captures it.
// The point's team defends it; everybody else attacks.
class CapturePointSystem : public Simkit::SystemFiltered<CapturePoint, Team>,
                           public ISignalResetMap,
                           public Simkit::ISignalOnComponentAdded<CapturePoint> {
 public:
  CapturePointSystem() : Simkit::SystemFiltered<CapturePoint, Team>("CapturePointSystem") {}

  // The point's settings; null for a point made without its prototype.
  static const CapturePointPrototype* GetSettings(Frame& frame, const CapturePoint& point);
  // Standing (not downed) inside an enabled point's cylinder, from its base up to Height.
  static bool IsEntityOnCapturePoint(Frame& frame, EntityRef entity, EntityRef capturePointEntity);
  static bool IsEntityOnAnyCapturePoint(Frame& frame, EntityRef entity);
  static void CountEntitiesOnCapturePoint(Frame& frame, EntityRef capturePointEntity,
                                          std::int32_t& attackingTeamEntities,
                                          std::int32_t& defendingTeamEntities);
  // For the game mode. An entity that is no capture point with a team is an InvalidOperationError
  // "Failed to get CapturePoint filter": the points the modes name are checked to be such before
  // the match starts (ValidateMatchContent), so inside a tick it is a defect.
  static void ChangeCapturePointState(Frame& frame, EntityRef entity, CapturePointState state);
  // One count of scoreType to the owning player of every character on the point whose team is
  // includeTeam (when not -1) or is not excludeTeam (when not -1).
  static void AddScoreToPlayersOnCapturePoint(Frame& frame, EntityRef capturePointEntity, ScoreType scoreType,
                                              std::int32_t includeTeam, std::int32_t excludeTeam);

  void Update(Frame& frame, EntityRef entity, CapturePoint* point, Team* team) override;
  void ResetMap(Frame& frame) override;
  void OnAdded(Frame& frame, EntityRef entity, CapturePoint* component) override;

 private:
  static void ChangeState(Frame& frame, EntityRef entity, CapturePoint& point, CapturePointState next);
  static void StateEnter(Frame& frame, EntityRef entity, CapturePoint& point);
  static CapturePointState StateUpdate(Frame& frame, EntityRef entity, CapturePoint& point, const Team& team);
  // Whether a scoring tick is due (attack-and-defend score tables only); starts the next interval.
  static bool UpdateScoring(Frame& frame, CapturePoint& point);
};

}  // namespace ZibbleRaiders::Simulation
