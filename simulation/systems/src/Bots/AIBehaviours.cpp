/*
 * Turns a bot's situation into button presses, stick directions and waypoints, one behaviour per
 * kind of action. IsAvailable and AddTargets supply the candidates for scoring; SlowUpdate then
 * makes the decisions for the chosen target, and Update carries them on by letting go of buttons
 * in time or walking to TargetPosition. The methods are const, so what must last between calls
 * lives in the Bot component: the input, the target position and rotation, the line of sight
 * counters and the waypoint indexes. Walking and attacking share those indexes, and attacking
 * clears the current one.
 */
#include <ZibbleRaiders/Simulation/Systems/Bots/AIBehaviours.h>

#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/Commands.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/InteractHelper.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIScoreFunctions.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>
#include <ZibbleRaiders/Simulation/Systems/Combat/WeaponActivationSystem.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Waypoint indexes are stored in a byte, so a usable index must stay below this value, and
// IsValidWaypointIndex has to reject it.
constexpr std::uint8_t kNoWaypoint = 255;
const FP kVehicleInteractDistance = FP::FromInt(5);
const FP kStrafeAngleStep = FP::FromInt(30);
const FP kMaxStrafeAngle = FP::FromInt(180);
const FPVector2 kForward{FP::Zero, FP::One};

bool Has(CharacterState state, CharacterState flags) { return (state & flags) != CharacterState::None; }

// The seat's parent vehicle when the bot sits in a seat of another vehicle (a gunner), else none.
EntityRef GunnerParentVehicle(Frame& frame, const BotCharacter& bot) {
  const EntityRef seat = bot.Character->PilotedVehicle;
  if (!frame.Exists(seat)) return EntityRef::None;
  const EntityRef parent = Vehicle::FindParentVehicle(frame, seat);
  // A seat that comes back as its own parent belongs to no other vehicle, so its occupant is not a
  // gunner.
  return parent != seat ? parent : EntityRef::None;
}

// Nobody has sat in the vehicle for the configured time.
bool HasBeenEmptyLongEnough(Frame& frame, EntityRef vehicleEntity) {
  Vehicle vehicle{};
  if (!frame.TryGet<Vehicle>(vehicleEntity, vehicle) || vehicle.State != VehicleState::Empty) return false;
  // Frames since the vehicle became empty, turned into seconds: with a delta time of 0.125, 40
  // frames make 5 seconds, which already satisfies a limit of 5.
  const FP empty = frame.DeltaTime() * (frame.Number() - vehicle.EnteredStateFrameNumber);
  return empty >= GetSimulationConfig(frame).VehicleEmptyTimeSeconds;
}

void AddAimTargets(Frame& frame, const BotCharacter& bot, const AimSettings& settings, ITargetList& targets) {
  for (auto [entity, aimTarget] : frame.Filter<AimTarget>())
    if (AimingHelper::CheckAimTarget(frame, entity, bot.Entity, settings, *aimTarget, false))
      targets.Add(entity);
}

}  // namespace

// ---- Kick ----

AIBehaviour_Kick::AIBehaviour_Kick(FP priority)
    : AIBehaviour(priority, {&AIScoreFunctions::KickTargetingDistance}) {}

// The chance is rolled only outside a vehicle and again on each query, so the answer can differ
// from one search to the next.
bool AIBehaviour_Kick::IsAvailable(Frame& frame, BotCharacter& bot) const {
  return bot.Character->State != CharacterState::InVehicle &&
         AIUtil::RandomChance(frame, bot.Config->AIParameters.KickChance);
}

void AIBehaviour_Kick::AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const {
  AimSettings settings{};
  AIUtil::ApplyTargetingParams(settings, bot.Settings->KickTargeting);
  // A target needs both components and has to pass the aim check with the kick's own targeting
  // values, not those of the held weapon.
  for (auto [entity, aimTarget, kickTarget] : frame.Filter<AimTarget, KickTarget>()) {
    (void)kickTarget;
    if (AimingHelper::CheckAimTarget(frame, entity, bot.Entity, settings, *aimTarget, false))
      targets.Add(entity);
  }
}

void AIBehaviour_Kick::SlowUpdate(Frame& frame, BotCharacter& bot) const {
  Input& input = bot.Bot->Input;
  FPVector3 toTarget{};
  AIUtil::RotateToTarget(frame, bot, toTarget);
  if (toTarget.Magnitude() > bot.Settings->KickTargeting.ActivationRange) {
    input.SetDirection(kForward);
    AIUtil::SetButton(frame, input.Kick, false);
  } else {
    input.SetDirection(FPVector2::Zero);
    // In range the button flips on each slow update, down and then up, so the bot makes a new
    // press every second time instead of holding the button.
    AIUtil::SetButton(frame, input.Kick, !input.Kick.IsDown());
  }
}

// ---- UseUtility ----

AIBehaviour_UseUtility::AIBehaviour_UseUtility(FP priority)
    : AIBehaviour(priority, {&AIScoreFunctions::TargetedByCount, &AIScoreFunctions::UtilityTargetingDistance,
                             &AIScoreFunctions::UtilityTargetingLOS}) {}

// A utility in its PostActivate phase keeps the behaviour available even when a new activation is
// not allowed.
bool AIBehaviour_UseUtility::IsAvailable(Frame& frame, BotCharacter& bot) const {
  if (bot.Utility == nullptr) return false;
  return WeaponActivationSystem::IsActivationAllowed(frame, bot.UtilityEntity, *bot.Utility,
                                                     bot.UtilityPrototype, true) ||
         (bot.Utility->ActivationFlags & WeaponActivationFlags::PostActivate) != WeaponActivationFlags::None;
}

void AIBehaviour_UseUtility::AddTargets(Frame& frame, BotCharacter& bot, ITargetList& targets) const {
  AddAimTargets(frame, bot, bot.UtilityAim, targets);
}

void AIBehaviour_UseUtility::SlowUpdate(Frame& frame, BotCharacter& bot) const {
  Input& input = bot.Bot->Input;
  input.SetDirection(FPVector2::Zero);
  AIUtil::SetButton(frame, input.Shoot, false);
  FPVector3 toTarget{};
  AIUtil::RotateToTarget(frame, bot, toTarget);
  // Utility and Cancel take opposite values from here on: in range, the limit included, Utility is
  // down and Cancel up; out of range it is the other way round.
  const bool inRange = toTarget.Magnitude() <= AIUtil::GetUtilityActivationRange(frame, bot);
  if (inRange) {
    AIUtil::SetButton(frame, input.Cancel, false);
  } else {
    // An aimed utility is put away while the bot walks into range.
    input.SetDirection(kForward);
    AIUtil::SetButton(frame, input.Cancel, true);
  }
  AIUtil::SetButton(frame, input.Utility, inRange);
}

void AIBehaviour_UseUtility::Update(Frame& frame, BotCharacter& bot) const {
  Input& input = bot.Bot->Input;
  if (!input.Utility.IsDown() || bot.Utility == nullptr) return;
  if (frame.Has<WeaponActivateOnPress>(bot.UtilityEntity)) {
    if (bot.Utility->WeaponState != WeaponState::Idle) AIUtil::SetButton(frame, input.Utility, false);
    return;
  }
  WeaponActivateOnRelease onRelease{};
  if (frame.TryGet<WeaponActivateOnRelease>(bot.UtilityEntity, onRelease) &&
      bot.Utility->WeaponState == WeaponState::Aim &&
      WeaponExtensions::GetStateElapsedTime(*bot.Utility, frame) >
          bot.Config->AIParameters.UtilityReleaseToShootDelay + onRelease.MinAimDuration)
    AIUtil::SetButton(frame, input.Utility, false);
}

// ---- AttackTarget ----

AIBehaviour_AttackTarget::AIBehaviour_AttackTarget(FP priority)
    : AIBehaviour(priority, {&AIScoreFunctions::TargetedByCount, &AIScoreFunctions::WeaponTargetingDistance,
                             &AIScoreFunctions::Angle, &AIScoreFunctions::NeutralRandomChance,
                             &AIScoreFunctions::WeaponAttackLOS}) {}

// Nothing is filtered here, so range, angle and sight are left to the score functions.
// WeaponAttackLOS stands last in their list and therefore runs only for candidates that are still
// leading after the others.
void AIBehaviour_AttackTarget::AddTargets(Frame& frame, BotCharacter& /*bot*/, ITargetList& targets) const {
  for (auto [entity, aimTarget] : frame.Filter<AimTarget>()) {
    (void)aimTarget;
    targets.Add(entity);
  }
}

void AIBehaviour_AttackTarget::SlowUpdate(Frame& frame, BotCharacter& bot) const {
  Bot& b = *bot.Bot;
  const BotAIParameters& ai = bot.Config->AIParameters;
  // Dropping the waypoint makes MoveAround start again from the closest one, wherever the fight
  // has taken the bot.
  b.WaypointIndex = kNoWaypoint;
  // While the update count is 0 the line of sight counts as clear without a test. When a later
  // test fails, the method returns before any steering, so the bot keeps its last stick direction
  // and target position.
  const bool clear = b.BehaviourSlowUpdateCount == 0 ||
                     AIUtil::HasShootingLineOfSight(frame, bot, b.Target, bot.WeaponAim.AimTargets);
  if (!clear) {
    AIUtil::IncrementLOSBlocked(b);
    StopShooting(frame, bot);
    return;
  }
  const std::int32_t v = AIUtil::IncrementLOSValid(b);
  Transform3D target{};
  // If the target has no transform, the last known position stays in use.
  if (frame.TryGet<Transform3D>(b.Target, target)) b.TargetPosition = target.Position;
  StrafeMovement(frame, bot, b.TargetPosition, FP::One);
  if (bot.WeaponPrototype == nullptr) return;
  // Aim is checked only at the start of the behaviour; later slow updates shoot without asking
  // again.
  if (b.BehaviourSlowUpdateCount <= 0 && !IsAimingAtTarget(frame, bot)) {
    StopShooting(frame, bot);
    return;
  }
  if (v < ai.ShootingStartDelay) {
    StopShooting(frame, bot);
    return;
  }
  if (frame.Has<WeaponActivateOnPress>(bot.WeaponEntity) ||
      frame.Has<WeaponActivateOnHold>(bot.WeaponEntity)) {
    // Press and hold weapons fire in bursts counted in slow updates with a clear line. With a
    // start delay of 2, a duration of 3 and a pause of 2, v = 2, 3, 4 shoots, 5 and 6 pause, and 7
    // shoots again. The test for cycle > 0 prevents a modulo by zero.
    const std::int32_t cycle = ai.ShootingDuration + ai.ShootingPause;
    const std::int32_t at = v - ai.ShootingStartDelay;
    AIUtil::SetButton(frame, b.Input.Shoot, (cycle > 0 ? at % cycle : at) < ai.ShootingDuration);
  } else if (frame.Has<WeaponActivateOnRelease>(bot.WeaponEntity)) {
    // Pressed only from Idle, which starts the aim; Update lets go later, and that fires the shot.
    if (bot.Weapon != nullptr && bot.Weapon->WeaponState == WeaponState::Idle)
      AIUtil::SetButton(frame, b.Input.Shoot, true);
  }
}

// A hold weapon matches neither branch, so its button stays down until SlowUpdate ends the burst.
// A press weapon is released once it has left Idle, which makes the next press a new one.
void AIBehaviour_AttackTarget::Update(Frame& frame, BotCharacter& bot) const {
  Input& input = bot.Bot->Input;
  if (!input.Shoot.IsDown() || bot.Weapon == nullptr) return;
  if (frame.Has<WeaponActivateOnPress>(bot.WeaponEntity)) {
    if (bot.Weapon->WeaponState != WeaponState::Idle) AIUtil::SetButton(frame, input.Shoot, false);
  } else if (frame.Has<WeaponActivateOnRelease>(bot.WeaponEntity)) {
    if (bot.Weapon->WeaponState == WeaponState::Aim &&
        WeaponExtensions::GetStateElapsedTime(*bot.Weapon, frame) >
            bot.Config->AIParameters.WeaponReleaseToShootDelay)
      AIUtil::SetButton(frame, input.Shoot, false);
  }
}

// Letting go of a weapon that fires on release would fire it, so an aimed one is left alone here.
// Its button still goes up in Update once the release delay is over.
void AIBehaviour_AttackTarget::StopShooting(Frame& frame, BotCharacter& bot) {
  Input& input = bot.Bot->Input;
  if (!input.Shoot.IsDown()) return;
  // A weapon that fires on release keeps its aim.
  if (bot.Weapon != nullptr && bot.Weapon->WeaponState == WeaponState::Aim &&
      frame.Has<WeaponActivateOnRelease>(bot.WeaponEntity))
    return;
  AIUtil::SetButton(frame, input.Shoot, false);
}

void AIBehaviour_AttackTarget::StrafeMovement(Frame& frame, BotCharacter& bot, FPVector3 targetPosition,
                                              FP rangeMultiplier) {
  Bot& b = *bot.Bot;
  const BotAIParameters& ai = bot.Config->AIParameters;
  const FPVector3 d = targetPosition - bot.Position();
  b.TargetRotation = AIUtil::GetAngle(d);
  FPVector2 stick = kForward;
  if (AIUtil::RandomChance(frame, ai.StrafeMoveChance)) {
    // The strafe cone widens with each blocked line of sight: a count of 0 allows 30 degrees to
    // either side, 2 allows 90, and from 5 on it is the full 180. The random yaw turns the forward
    // vector, whose X and Z become the stick's X and Y.
    const FP s = FPMath::Min(kMaxStrafeAngle, kStrafeAngleStep * (1 + AIUtil::GetLOSBlockedCount(b)));
    const FPVector3 forward = FPQuaternion::FromYaw(frame.RNG().Next(-s, s)) * FPVector3::Forward;
    stick = {forward.X, forward.Z};
  }
  // With a range of 10 and factors of 0.5 and 0.8, the stick's Y is reversed below 5, so a forward
  // push becomes a retreat; from 5 up to 8 only sideways movement remains, and from 8 on the bot
  // closes in. Without a weapon the range is 0, neither test can hold, and the stick stays as
  // chosen.
  const FP range = bot.WeaponPrototype != nullptr ? bot.WeaponAim.AimRange * rangeMultiplier : FP::Zero;
  const FP distance = d.Magnitude();
  if (distance < ai.AttackMinDistance * range)
    stick.Y = -stick.Y;
  else if (distance < ai.AttackMaxDistance * range)
    stick.Y = FP::Zero;
  b.Input.SetDirection(stick);
}

bool AIBehaviour_AttackTarget::IsAimingAtTarget(Frame& frame, BotCharacter& bot) {
  // A bot in a vehicle aims from the vehicle's transform; on foot the lookup must leave the bot's
  // own transform in place. Only the yaw counts, so pitch and roll do not affect the result.
  Transform3D origin = *bot.Transform;
  frame.TryGet<Transform3D>(bot.Character->PilotedVehicle, origin);
  const FPVector3 direction = FPQuaternion::FromYaw(origin.Rotation.Yaw()) * FPVector3::Forward;
  const AimTargetData target = AimingHelper::GetAimTargetData(frame, bot.Bot->Target);
  return AimingHelper::CalculateProximity(frame, origin.Position, direction, target, bot.WeaponAim, FP::Zero,
                                          false) > FP::Zero;
}

// ---- EnterVehicle ----

AIBehaviour_EnterVehicle::AIBehaviour_EnterVehicle(FP priority)
    : AIBehaviour(priority, {&AIScoreFunctions::EnterVehicle}) {}

// As with the kick, the chance is rolled only if the bot is not piloting anything.
bool AIBehaviour_EnterVehicle::IsAvailable(Frame& frame, BotCharacter& bot) const {
  return !frame.Exists(bot.Character->PilotedVehicle) &&
         AIUtil::RandomChance(frame, bot.Config->AIParameters.VehicleEnterChance);
}

// Occupied and distant vehicles are added too; the EnterVehicle score function has to rule them
// out.
void AIBehaviour_EnterVehicle::AddTargets(Frame& frame, BotCharacter& /*bot*/, ITargetList& targets) const {
  for (auto [entity, vehicle] : frame.Filter<Vehicle>()) {
    (void)vehicle;
    targets.Add(entity);
  }
}

void AIBehaviour_EnterVehicle::SlowUpdate(Frame& frame, BotCharacter& bot) const {
  Input& input = bot.Bot->Input;
  AIUtil::ResetInput(frame, input);
  FPVector3 toTarget{};
  AIUtil::RotateToTarget(frame, bot, toTarget);
  input.SetDirection(kForward);
  // The order of the conditions matters: FindInteractTarget fills in the interaction whose type is
  // read next. The command acts on whatever that search found, which need not be the vehicle the
  // bot was walking to.
  InteractCommand interact;
  if (toTarget.Magnitude() < kVehicleInteractDistance &&
      InteractHelper::FindInteractTarget(frame, bot.Entity, interact.Interaction) &&
      interact.Interaction.Type == InteractionType::EnterVehicle)
    interact.ExecuteForCharacter(frame, bot.Entity);
}

// ---- MoveAround ----

AIBehaviour_MoveAround::AIBehaviour_MoveAround(FP priority) : AIBehaviour(priority, {}) {}

// A gunner stays in the seat while the parent vehicle is in use and may move on only after it has
// been empty long enough. Drivers and bots on foot can always move around.
bool AIBehaviour_MoveAround::IsAvailable(Frame& frame, BotCharacter& bot) const {
  const EntityRef parent = GunnerParentVehicle(frame, bot);
  return !parent.IsValid() || HasBeenEmptyLongEnough(frame, parent);
}

// The bot is its own single target, and since there are no score functions its initial score
// stands unchanged. That makes this the behaviour to fall back on.
void AIBehaviour_MoveAround::AddTargets(Frame& /*frame*/, BotCharacter& bot, ITargetList& targets) const {
  targets.Add(bot.Entity);
}

// Called only while the bot stands in the area of its current waypoint. Derived behaviours
// override this to choose another goal and keep the rest of the walking logic.
std::int32_t AIBehaviour_MoveAround::GetNextWaypoint(Frame& frame, BotCharacter& bot,
                                                     const AIWaypointData& waypoints) const {
  const std::int32_t goal = frame.RNG().Next(0, waypoints.Count());
  return waypoints.GetRandomNextWaypoint(frame.RNG(), bot.Bot->WaypointIndex, goal);
}

void AIBehaviour_MoveAround::SlowUpdate(Frame& frame, BotCharacter& bot) const {
  Bot& b = *bot.Bot;
  const EntityRef parent = GunnerParentVehicle(frame, bot);
  if (parent.IsValid() && HasBeenEmptyLongEnough(frame, parent))
    ChangeSeatCommand{}.ExecuteForCharacter(frame, bot.Entity);

  // Determined after the possible seat change. Infantry and vehicles use separate waypoint data,
  // so an index from one set means nothing in the other and is dropped when the type changes.
  const auto moveType =
      frame.Exists(bot.Character->PilotedVehicle) ? AIMoveType::Vehicle : AIMoveType::Infantry;
  if (static_cast<std::uint8_t>(moveType) != b.PrevMoveType) {
    b.WaypointIndex = kNoWaypoint;
    b.PrevMoveType = static_cast<std::uint8_t>(moveType);
  }
  const AIWaypointData& waypoints = AIUtil::GetWaypointData(frame, moveType);
  const FPVector3 position = bot.Position();
  // Without a valid waypoint the bot adopts the closest one and goes on below. If there is none at
  // all, its target is its own position and it stays where it is.
  if (!waypoints.IsValidWaypointIndex(b.WaypointIndex)) {
    const std::int32_t closest = waypoints.FindClosestWaypoint(position);
    b.WaypointIndex = closest < 0 ? kNoWaypoint : static_cast<std::uint8_t>(closest);
    b.TargetPosition = position;
    if (closest < 0) return;
  }

  const std::int32_t current = b.WaypointIndex;
  if (waypoints.IsInWaypointArea(position, current)) {
    const std::int32_t next = GetNextWaypoint(frame, bot, waypoints);
    if (!waypoints.IsValidWaypointIndex(next)) {
      Approach(frame, bot, waypoints, current);
      return;
    }
    // Where the two areas overlap, the bot has already arrived: only the indexes move on, and the
    // next slow update picks the waypoint after that.
    if (waypoints.IsInWaypointArea(position, next)) {
      b.PrevWaypointIndex = b.WaypointIndex;
      b.WaypointIndex = static_cast<std::uint8_t>(next);
      b.TargetPosition = position;
      return;
    }
    FPVector3 spot{};
    if (AIUtil::FindPositionOnWaypoint(frame, bot, waypoints.Waypoints[static_cast<std::size_t>(next)], true,
                                       spot, true)) {
      b.PrevWaypointIndex = b.WaypointIndex;
      b.WaypointIndex = static_cast<std::uint8_t>(next);
      b.TargetPosition = spot;
      return;
    }
    // No reachable spot was found on the next waypoint. The indexes stay as they are, so the next
    // slow update can draw a different one.
    Approach(frame, bot, waypoints, current);
    return;
  }
  const std::int32_t closest = waypoints.FindClosestWaypoint(position);
  // Between two waypoints, either end may be the closest. On the way from 3 to 4, a closest
  // waypoint of 3 or 4 changes nothing, but 7 means the bot has strayed: 4 becomes the previous
  // waypoint and 7 the current one.
  if (closest == b.WaypointIndex || closest == b.PrevWaypointIndex) {
    Approach(frame, bot, waypoints, current);
    return;
  }
  b.PrevWaypointIndex = b.WaypointIndex;
  b.WaypointIndex = static_cast<std::uint8_t>(closest);
  b.TargetPosition = position;
  Approach(frame, bot, waypoints, closest);
}

// Looks for a spot on the given waypoint and makes it the target position, which Update then walks
// to. If none is found, the old target position stays and the blocked counter decides what to try
// next.
void AIBehaviour_MoveAround::Approach(Frame& frame, BotCharacter& bot, const AIWaypointData& waypoints,
                                      std::int32_t waypoint) const {
  Bot& b = *bot.Bot;
  AIUtil::SetButton(frame, b.Input.Jump, false);
  FPVector3 spot{};
  if (AIUtil::FindPositionOnWaypoint(frame, bot, waypoints.Waypoints[static_cast<std::size_t>(waypoint)],
                                     false, spot, false)) {
    AIUtil::ResetInput(frame, b.Input);
    b.TargetPosition = spot;
    AIUtil::IncrementLOSValid(b);
    return;
  }
  const std::int32_t blocked = AIUtil::IncrementLOSBlocked(b);
  const SimulationConfig& config = *bot.Settings;
  const CharacterState state = bot.Character->State;
  // Jump over what is close in front; give up on the way after a few tries.
  if (Has(state, CharacterState::Idle | CharacterState::Run) &&
      (spot - bot.Position()).Magnitude() < config.ObstacleJumpOverDistance)
    AIUtil::SetButton(frame, b.Input.Jump, true);
  if (state == CharacterState::Jump) AIUtil::SetButton(frame, b.Input.Jump, false);
  if (blocked >= config.ObstacleMoveToPrevWaypointUpdateCount) {
    // Swapping the two indexes sends the bot back: blocked on the way from 3 to 4, it now heads
    // for 3, with 4 as the previous waypoint.
    const std::uint8_t previous = b.PrevWaypointIndex;
    b.PrevWaypointIndex = b.WaypointIndex;
    b.WaypointIndex = previous;
  }
}

// SlowUpdate only chooses TargetPosition; the movement itself happens here, so the bot keeps
// walking between slow updates.
void AIBehaviour_MoveAround::Update(Frame& frame, BotCharacter& bot) const {
  AIUtil::MoveToPosition(frame, bot, bot.Bot->TargetPosition);
}

// ---- MoveToCapturePoint ----

AIBehaviour_MoveToCapturePoint::AIBehaviour_MoveToCapturePoint(FP priority)
    : AIBehaviour_MoveAround(priority) {}

// With no enabled capture point there is no target, and so the behaviour cannot be chosen.
void AIBehaviour_MoveToCapturePoint::AddTargets(Frame& frame, BotCharacter& /*bot*/,
                                                ITargetList& targets) const {
  for (auto [entity, point, enabled] : frame.Filter<CapturePoint, Enabled>()) {
    (void)point;
    (void)enabled;
    targets.Add(entity);
  }
}

std::int32_t AIBehaviour_MoveToCapturePoint::GetNextWaypoint(Frame& frame, BotCharacter& bot,
                                                             const AIWaypointData& waypoints) const {
  CapturePoint* point = nullptr;
  const EntityRef entity = AIUtil::FindEnabledCapturePoint(frame, point);
  Transform3D transform{};
  // With -1 the caller finds no valid next waypoint and keeps the bot at its current one.
  if (point == nullptr || !frame.TryGet<Transform3D>(entity, transform)) return -1;
  const auto* prototype = FindComponentPrototype<CapturePointPrototype>(frame, point->Prototype);
  const FP radius = prototype != nullptr ? prototype->Radius : FP::Zero;
  std::int32_t goal = -1;
  // Inside the radius the goal is a random waypoint of the area, so the bot keeps moving around
  // the point. Squares are compared to avoid a root: with a radius of 5, a squared distance of 24
  // is inside and 25 is not. Without a prototype the radius is 0, nothing counts as inside, and
  // the closest waypoint becomes the goal.
  if ((bot.Position() - transform.Position).SqrMagnitude() < radius * radius)
    goal = waypoints.FindRandomWaypointInRadius(frame.RNG(), transform.Position, radius);
  // A point whose area holds no waypoint is walked to like one the bot is not at yet.
  if (goal < 0) goal = waypoints.FindClosestWaypoint(transform.Position);
  return waypoints.GetRandomNextWaypoint(frame.RNG(), bot.Bot->WaypointIndex, goal);
}

}  // namespace ZibbleRaiders::Simulation
