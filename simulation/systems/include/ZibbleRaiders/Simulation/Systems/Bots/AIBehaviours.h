#pragma once
// The bot behaviours: what each offers the selection, when it is available and how it writes the
// bot's input. Requests a human makes by command (entering a vehicle, changing seat) go through
// the same commands.

#include <ZibbleRaiders/Simulation/Map/AIWaypointData.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviour.h>

namespace ZibbleRaiders::Simulation {

// Runs up to kickable targets near the bot and kicks on every second slow update in range.
class AIBehaviour_Kick final : public AIBehaviour {
 public:
  explicit AIBehaviour_Kick(FP priority);
  bool IsAvailable(Frame& frame, BotCharacter& bot) const override;
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  void SlowUpdate(Frame& frame, BotCharacter& bot) const override;
  void Update(Frame& /*frame*/, BotCharacter& /*bot*/) const override {}
};

// Walks into the utility's range of a target and uses it there.
class AIBehaviour_UseUtility final : public AIBehaviour {
 public:
  explicit AIBehaviour_UseUtility(FP priority);
  bool IsAvailable(Frame& frame, BotCharacter& bot) const override;
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  void SlowUpdate(Frame& frame, BotCharacter& bot) const override;
  void Update(Frame& frame, BotCharacter& bot) const override;
};

// Strafes at a distance set by the weapon's range and shoots in the bot's rhythm while in sight.
class AIBehaviour_AttackTarget final : public AIBehaviour {
 public:
  explicit AIBehaviour_AttackTarget(FP priority);
  bool IsAvailable(Frame& /*frame*/, BotCharacter& /*bot*/) const override { return true; }
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  void SlowUpdate(Frame& frame, BotCharacter& bot) const override;
  void Update(Frame& frame, BotCharacter& bot) const override;

  static void StrafeMovement(Frame& frame, BotCharacter& bot, FPVector3 targetPosition, FP rangeMultiplier);
  static bool IsAimingAtTarget(Frame& frame, BotCharacter& bot);
  static void StopShooting(Frame& frame, BotCharacter& bot);
};

// Walks to a free vehicle and gets in through the interaction a human would use.
class AIBehaviour_EnterVehicle final : public AIBehaviour {
 public:
  explicit AIBehaviour_EnterVehicle(FP priority);
  bool IsAvailable(Frame& frame, BotCharacter& bot) const override;
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  void SlowUpdate(Frame& frame, BotCharacter& bot) const override;
  void Update(Frame& /*frame*/, BotCharacter& /*bot*/) const override {}
};

// Wanders over the waypoints toward random goals, on cheaper paths but not only the best one.
class AIBehaviour_MoveAround : public AIBehaviour {
 public:
  explicit AIBehaviour_MoveAround(FP priority);
  bool IsAvailable(Frame& frame, BotCharacter& bot) const override;
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  void SlowUpdate(Frame& frame, BotCharacter& bot) const override;
  void Update(Frame& frame, BotCharacter& bot) const override;
  // The waypoint to head for from the current one, or -1.
  virtual std::int32_t GetNextWaypoint(Frame& frame, BotCharacter& bot,
                                       const AIWaypointData& waypoints) const;

 private:
  void Approach(Frame& frame, BotCharacter& bot, const AIWaypointData& waypoints,
                std::int32_t waypoint) const;
};

// Walks to the first enabled capture point and roams among the waypoints inside it.
class AIBehaviour_MoveToCapturePoint final : public AIBehaviour_MoveAround {
 public:
  explicit AIBehaviour_MoveToCapturePoint(FP priority);
  void AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const override;
  std::int32_t GetNextWaypoint(Frame& frame, BotCharacter& bot,
                               const AIWaypointData& waypoints) const override;
};

}  // namespace ZibbleRaiders::Simulation
