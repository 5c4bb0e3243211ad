#pragma once
// The helpers the bot code shares: turning and moving onto the bot's input, its buttons, the
// line-of-sight streak, aim settings of an item, distance scores, lines of sight and the frame's
// waypoints.

#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/AIWaypointData.h>
#include <ZibbleRaiders/Simulation/Prototypes/ValuePrototypes.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/BotCharacter.h>
#include <ZibbleRaiders/Simulation/Utils/UnsafeList.h>

namespace ZibbleRaiders::Simulation {

class ZoneMapPrototype;

struct AIUtil {
  // Admits every team in HasLineOfSight.
  static constexpr std::int32_t AllTeams = 2147483647;
  // The vehicle and its seats, ignored by its own movement test.
  static constexpr std::int32_t MaxIgnored = 5;

  // The yaw of a direction in degrees: 0 along +z, 90 along +x.
  static FP GetAngle(FPVector3 v);
  // A draw in [0, 1) from the frame's generator is below chance.
  static bool RandomChance(Frame& frame, FP chance);

  // Buttons are set as a human's client sets them: one state per tick, so that a press is seen on
  // the tick it happens only. Carry every button into this frame before writing any; within a
  // tick the last value set wins.
  static void CarryButtons(Frame& frame, Input& input);
  static void SetButton(Frame& frame, Button& button, bool down);
  // Stick still, no aim target, every button released; the yaw stays.
  static void ResetInput(Frame& frame, Input& input);

  // Turn towards target and walk, slower the less the bot faces it; stand within 1 unit.
  static void MoveToPosition(Frame& frame, BotCharacter& bot, FPVector3 target);
  // Turn towards Bot.Target; toTarget is the way there.
  static void RotateToTarget(Frame& frame, BotCharacter& bot, FPVector3& toTarget);

  // The streak counter: positive for blocked results in a row, negative for clear ones.
  static std::int32_t IncrementLOSValid(Bot& bot);
  static std::int32_t IncrementLOSBlocked(Bot& bot);
  static std::int32_t GetLOSBlockedCount(const Bot& bot);
  static std::int32_t GetLOSValidCount(const Bot& bot);

  // How the bot uses an item: its Aiming settings with its AIAiming targeting over them; a default
  // record when the item does not exist. An item with neither is an error (content checks keep it
  // out of a match).
  static AimSettings GetAimSettings(Frame& frame, EntityRef item);
  static void ApplyTargetingParams(AimSettings& settings, const AITargetingParams& targeting);
  // The prototypes and aim settings of the bot's weapon and utility into its record, for a
  // slow update.
  static void LoadItemSettings(Frame& frame, BotCharacter& bot);
  static FP GetUtilityActivationRange(Frame& frame, const BotCharacter& bot);

  // 1 - d^2 / m^2 below the maximum, else 0 (always 0 for a maximum of 0).
  static FP DistanceScore(FPVector3 a, FPVector3 b, FP maxDistance);
  static FP DistanceScore(Frame& frame, const BotCharacter& bot, EntityRef target, FP maxDistance);

  // Both lines start at the middle of the collider of the bot's vehicle when it pilots one, else of
  // its character. Nothing blocks a shot to the target's aim point:
  static bool HasShootingLineOfSight(Frame& frame, const BotCharacter& bot, EntityRef target,
                                     TargetTypes hitTargets);
  // The bot can move straight to target; addJumpHeight (on foot) raises both ends by 2, target
  // included.
  static bool HasMovementLineOfSight(Frame& frame, const BotCharacter& bot, FPVector3& target, FPVector3& hit,
                                     bool addJumpHeight);
  static bool HasLineOfSight(Frame& frame, FPVector3 origin, FPVector3 target, LayerMask mask,
                             std::int32_t teamMask, const UnsafeList<EntityRef>& ignore, FPVector3& hit);
  // A random standing spot on the waypoint the bot can walk to; when something is in the way, the
  // spot one unit before it, accepted only with fallbackInside and inside the waypoint.
  static bool FindPositionOnWaypoint(Frame& frame, const BotCharacter& bot, const AIWaypoint& waypoint,
                                     bool fallbackInside, FPVector3& position, bool addJumpHeight);

  // The first enabled capture point in component order, or none.
  static EntityRef FindEnabledCapturePoint(Frame& frame, CapturePoint*& capturePoint);
  // The zone map of the first entity with ZoneMap and AISafeZone, or null.
  static const ZoneMapPrototype* GetSafeZoneMap(Frame& frame);
  // The match map's set of the move type, else the set of the first AIWaypoints entity, else an
  // empty set.
  static const AIWaypointData& GetWaypointData(Frame& frame, AIMoveType moveType);
};

}  // namespace ZibbleRaiders::Simulation
