#pragma once
// The state behaviours of the game modes and the services that map each mode's states to them.

#include <span>

#include <ZibbleRaiders/Simulation/Events/Signals.h>
#include <ZibbleRaiders/Simulation/GameModeStateMachine/GameModeStateBehaviour.h>

namespace ZibbleRaiders::Simulation {

namespace GameModeStates {

// ---- every mode ----

class Ready final : public IGameModeStateBehaviour {
 public:
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Ready; }
};

// Counts down EndTimeLimit, then restarts the map (ResetMap) or quits.
class End final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::End; }
};

class Quit final : public IGameModeStateBehaviour {
 public:
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Quit; }
};

// ---- team deathmatch ----

class Start final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Start; }
};

// Ends at the score limit, or at time-out with a single leader; a tie goes to overtime.
class Match final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Match; }
};

// No timer: the first score that breaks the tie ends the match.
class Overtime final : public IGameModeStateBehaviour {
 public:
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Overtime; }
};

class WinLose final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::WinLose; }
};

// ---- attack and defend ----

// Unlocks the first point; the match timer is set when the warm-up ends.
class StartAttackAndDefend final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Start; }
};

// Capturing a point adds its time and unlocks the next; the last one wins for the attackers.
class MatchAttackAndDefend final : public IGameModeStateBehaviour, public ICapturePointStateListener {
 public:
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState OnCapturePointStateChanged(Frame& frame, GameModeView& view, EntityRef capturePointEntity,
                                           CapturePointState nextState) const override;
  GameModeState ExecutableState() const override { return GameModeState::Match; }
};

// Lasts while the current point is contested: drained to Idle the defenders win, captured the
// match goes on at the next point.
class OvertimeAttackAndDefend final : public IGameModeStateBehaviour, public ICapturePointStateListener {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  void Exit(Frame& frame, GameModeView& view) const override;
  GameModeState OnCapturePointStateChanged(Frame& frame, GameModeView& view, EntityRef capturePointEntity,
                                           CapturePointState nextState) const override;
  GameModeState ExecutableState() const override { return GameModeState::Overtime; }
};

class WinLoseAttackAndDefend final : public IGameModeStateBehaviour {
 public:
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::WinLose; }
};

// ---- tutorial ----

class TutorialStart final : public IGameModeStateBehaviour {
 public:
  static constexpr std::int32_t TutorialPlayerTeamId = 1;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Start; }
};

// Has no end of its own: the tutorial flow of the client ends it.
class TutorialMatch final : public IGameModeStateBehaviour {
 public:
  static constexpr std::int32_t TutorialPlayerTeamId = 1;
  void Enter(Frame& frame, GameModeView& view) const override;
  GameModeState Update(Frame& frame, GameModeView& view) const override;
  GameModeState ExecutableState() const override { return GameModeState::Match; }
};

}  // namespace GameModeStates

// ---- services ----

// A fixed table from state to behaviour.
class GameModeBehaviourServiceBase : public IGameModeStateBehaviourService {
 public:
  const IGameModeStateBehaviour& GetBehaviour(GameModeState state) const override;

 protected:
  struct Entry {
    GameModeState State;
    const IGameModeStateBehaviour* Behaviour;
  };
  virtual std::span<const Entry> Behaviours() const = 0;
};

class TeamDeathmatchBehaviourService final : public GameModeBehaviourServiceBase {
 public:
  Simulation::GameMode GameMode() const override { return GameMode::TeamDeathmatch; }

 protected:
  std::span<const Entry> Behaviours() const override;
};

// Also puts the points back to the defending team when the map is reset: a restarted match
// starts from the authored sides, not from the captures of the last one.
class AttackAndDefendBehaviourService final : public GameModeBehaviourServiceBase, public ISignalResetMap {
 public:
  Simulation::GameMode GameMode() const override { return GameMode::AttackAndDefend; }
  void ResetMap(Frame& frame) override;

 protected:
  std::span<const Entry> Behaviours() const override;
};

class TutorialBehaviourService final : public GameModeBehaviourServiceBase {
 public:
  Simulation::GameMode GameMode() const override { return GameMode::Tutorial; }

 protected:
  std::span<const Entry> Behaviours() const override;
};

}  // namespace ZibbleRaiders::Simulation
