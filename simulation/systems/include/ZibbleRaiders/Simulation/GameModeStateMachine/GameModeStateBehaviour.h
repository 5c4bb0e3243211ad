#pragma once
// The game mode's state machine: the state lives in GameModeComponent, and each mode's service
// maps every state it has to one stateless behaviour. GameModeSystem performs every change
// (exit the old behaviour, enter the new one).

#include <ZibbleRaiders/Simulation/Components/Components.h>
#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class GameModeConfig;

// The game-mode entity and its component, as every behaviour sees them.
struct GameModeView {
  EntityRef Entity;
  GameModeComponent* Component = nullptr;

  // The mode's config; the service was chosen from it, so it is there.
  const GameModeConfig& Config(const Frame& frame) const;
};

class IGameModeStateBehaviour {
 public:
  virtual ~IGameModeStateBehaviour() = default;
  virtual void Enter(Frame& /*frame*/, GameModeView& /*view*/) const {}
  // The state to be in next.
  virtual GameModeState Update(Frame& frame, GameModeView& view) const = 0;
  virtual void Exit(Frame& /*frame*/, GameModeView& /*view*/) const {}
  virtual GameModeState ExecutableState() const = 0;
};

// Behaviours that react to capture points; the result is taken like an Update result.
class ICapturePointStateListener {
 public:
  virtual ~ICapturePointStateListener() = default;
  virtual GameModeState OnCapturePointStateChanged(Frame& frame, GameModeView& view,
                                                   EntityRef capturePointEntity,
                                                   CapturePointState nextState) const = 0;
};

class IGameModeStateBehaviourService {
 public:
  virtual ~IGameModeStateBehaviourService() = default;
  virtual Simulation::GameMode GameMode() const = 0;
  // A state the service lacks is a KeyNotFoundError.
  virtual const IGameModeStateBehaviour& GetBehaviour(GameModeState state) const = 0;
};

// The service of a mode, or null (no service for None or an unknown value).
IGameModeStateBehaviourService* FindGameModeService(Simulation::GameMode mode);

}  // namespace ZibbleRaiders::Simulation
