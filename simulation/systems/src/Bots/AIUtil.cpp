/*
 * Holds the shared tools of the bot code: writing a bot's input, reading how its items aim,
 * testing lines of sight and looking up zones and waypoints. Movement helpers set an intended
 * heading in TargetRotation and leave the turning to BotSystem. Item settings are merged from
 * prototypes into the BotCharacter, where the scoring code reads them. Random choices use the
 * frame's generator, so the order of calls is part of the simulation's result.
 */
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>

#include <string>
#include <vector>

#include <physics/Physics3D.h>

#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Map/ZibbleRaidersMath.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Rules/WeaponHelper.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Utils/ExtensionMethods.h>

namespace ZibbleRaiders::Simulation {

namespace Physics = Simkit::Physics;

namespace {

// Added to both ends of a walking line when the caller asks whether the way is clear at jump
// height.
const FP kJumpHeight = FP::FromInt(2);
// Standing spots are looked for this far above the waypoint's centre.
const FPVector3 kStandingOffset{FP::Zero, FP::Half, FP::Zero};

// The vehicle's hierarchy, depth first, as far as the list holds: what is stuck to a vehicle
// during the match can make it larger than any authored one, and the rest is left out rather
// than failing the tick.
void CollectVehicle(Frame& frame, EntityRef entity, UnsafeList<EntityRef>& entities) {
  // Checked on entry to each call, so the recursion also stops adding siblings once the list is
  // full. The root goes in first and is therefore kept even when its parts are cut off.
  if (entities.IsFull()) return;
  entities.Add(entity);
  Parent parent{};
  FrameList<EntityRef> children;
  if (!frame.TryGet<Parent>(entity, parent) || !frame.TryResolveList(parent.ChildEntities, children)) return;
  for (const EntityRef child : children) CollectVehicle(frame, child, entities);
}

// Where the bot's lines start: the middle of the entity's collider, as aiming measures it. A line
// from the feet grazes the ground they stand on, which the masks include.
FPVector3 Centre(Frame& frame, EntityRef entity) {
  Transform3D transform{};
  frame.TryGet<Transform3D>(entity, transform);
  const Physics::PhysicsCollider3D* collider = frame.Find<Physics::PhysicsCollider3D>(entity);
  return collider != nullptr
             ? ZibbleRaidersMath::CalculateAverageColliderPosition(frame, *collider, transform)
             : transform.Position;
}

}  // namespace

// Yaw in degrees counted from +Z towards +X: +Z gives 90 - 90 = 0, +X gives 90 - 0 = 90 and -X
// gives 90 - 180 = -90. Results can lie outside 0 to 360, so compare them with DeltaAngle and not
// by plain subtraction.
FP AIUtil::GetAngle(FPVector3 v) { return FP::FromInt(90) - FPMath::Rad2Deg(FPMath::Atan2(v.Z, v.X)); }

// Takes a draw whatever the chance is, so even a chance of zero moves the frame's random sequence
// on.
bool AIUtil::RandomChance(Frame& frame, FP chance) { return frame.RNG().NextFP() < chance; }

// Hands each button its own present state under the current frame number, so a button that no
// behaviour touches this tick keeps its state. BotSystem calls it before anything else changes the
// input. The button list is repeated in ResetInput, and a new button belongs in both.
void AIUtil::CarryButtons(Frame& frame, Input& input) {
  for (Button* b : {&input.Cancel, &input.Jump, &input.Kick, &input.Shoot, &input.Utility})
    b->Update(frame.Number(), b->IsDown());
}

void AIUtil::SetButton(Frame& frame, Button& button, bool down) {
  const std::int32_t now = frame.Number();
  // A change made earlier in this tick is taken back, not stacked on: a human's client sends one
  // state per tick, so the last value set is the tick's value.
  if (button.UpdateFrame == now && button.IsDown() != down) {
    // Pressed at 80, released at 100 and pressed again in tick 100: ReleaseFrame goes back to 79,
    // so the press still dates from 80 and tick 100 brings no second press.
    if (down && button.ReleaseFrame == now) {
      button.ReleaseFrame = button.PressFrame - 1;  // still held since its press
      return;
    }
    // The mirror case: released at 90, pressed at 100 and let go in tick 100 puts PressFrame back
    // to 90, so the short press leaves no trace.
    if (!down && button.PressFrame == now) {
      button.PressFrame = button.ReleaseFrame;  // still up since its release
      return;
    }
  }
  button.Update(now, down);
}

// Clears movement, aim target and buttons but leaves the yaw as it is, so a reset does not turn
// the bot.
void AIUtil::ResetInput(Frame& frame, Input& input) {
  input.MoveX = 0;
  input.MoveY = 0;
  input.AimTargetId = 0;
  for (Button* b : {&input.Cancel, &input.Jump, &input.Kick, &input.Shoot, &input.Utility})
    SetButton(frame, *b, false);
}

void AIUtil::MoveToPosition(Frame& /*frame*/, BotCharacter& bot, FPVector3 target) {
  const FPVector3 d = target - bot.Position();
  // Within one unit counts as arrived. Height is part of the distance, so a point straight
  // overhead by more than one unit is not reached yet.
  if (d.SqrMagnitude() <= FP::One) {
    bot.Bot->Input.SetDirection(FPVector2::Zero);
    return;
  }
  bot.Bot->TargetRotation = GetAngle(d);
  // The drive shrinks with the angle between heading and goal: facing it gives 1, 60 degrees off
  // gives 0.5, side-on gives 0. The bot thus mostly turns first and picks up pace as it lines up.
  bot.Bot->Input.SetDirection({FP::Zero, FPVector3::Dot(d.Normalized(), bot.Transform->Forward())});
}

void AIUtil::RotateToTarget(Frame& frame, BotCharacter& bot, FPVector3& toTarget) {
  Transform3D target{};
  toTarget =
      frame.TryGet<Transform3D>(bot.Bot->Target, target) ? target.Position - bot.Position() : FPVector3::Zero;
  bot.Bot->TargetRotation = GetAngle(toTarget);
}

// One signed counter holds both streaks: above zero for blocked checks, below zero for clear ones.
// A change of result drops the old streak first, so 5 blocked checks followed by a clear one give
// -1, returned as 1. The stops at -128 and 127 keep the stored value from wrapping.
std::int32_t AIUtil::IncrementLOSValid(Bot& bot) {
  if (bot.LOSBlockedCount > 0) bot.LOSBlockedCount = 0;
  if (bot.LOSBlockedCount != -128) --bot.LOSBlockedCount;
  return -bot.LOSBlockedCount;
}

std::int32_t AIUtil::IncrementLOSBlocked(Bot& bot) {
  if (bot.LOSBlockedCount < 0) bot.LOSBlockedCount = 0;
  if (bot.LOSBlockedCount != 127) ++bot.LOSBlockedCount;
  return bot.LOSBlockedCount;
}

std::int32_t AIUtil::GetLOSBlockedCount(const Bot& bot) {
  return bot.LOSBlockedCount > 0 ? bot.LOSBlockedCount : 0;
}

std::int32_t AIUtil::GetLOSValidCount(const Bot& bot) {
  return bot.LOSBlockedCount < 1 ? -bot.LOSBlockedCount : 0;
}

AimSettings AIUtil::GetAimSettings(Frame& frame, EntityRef item) {
  // Without an item the bot still gets usable settings: living, damageable enemy characters and
  // vehicles within 10.
  if (!frame.Exists(item)) {
    AimSettings defaults{};
    defaults.AimTargets = TargetTypes::Enemies;
    defaults.TargetTypeFilter = TargetTypeFilter::Character | TargetTypeFilter::Vehicle;
    defaults.RequiredFlags = TargetingFlags::Damageable | TargetingFlags::Alive;
    defaults.AimRange = FP::FromInt(10);
    return defaults;
  }
  AimSettings settings{};
  Aiming aiming{};
  const bool hasAiming = frame.TryGet<Aiming>(item, aiming);
  if (hasAiming)
    if (const auto* p = FindComponentPrototype<AimingPrototype>(frame, aiming.Prototype))
      settings = p->AimSettings();
  AIAiming aiAiming{};
  const bool hasAIAiming = frame.TryGet<AIAiming>(item, aiAiming);
  // Applied after the Aiming settings because that step replaces the whole structure; the other
  // way round, the bot's own targeting values would be lost.
  if (hasAIAiming)
    if (const auto* p = FindComponentPrototype<AIAimingPrototype>(frame, aiAiming.Prototype))
      ApplyTargetingParams(settings, p->Targeting);
  // Having either component is enough, even if its prototype is not found. An item with neither
  // stops the tick with an error that names the prototype path, or the entity when there is no
  // prototype.
  if (!hasAiming && !hasAIAiming) {
    AssetRef<EntityPrototype> source{};
    const EntityPrototype* prototype =
        TryGetSourcePrototype(frame, item, source) ? frame.FindAsset(source) : nullptr;
    throw Simkit::InvalidOperationError("Bot doesn't know how to use item " +
                                        (prototype != nullptr ? prototype->Path : item.ToString()));
  }
  return settings;
}

// Needs the item entities and pointers that BotSystem::InitBotData sets. The prototypes start from
// null, so a bot without an item does not keep an earlier one, while aim settings are filled in
// either way.
void AIUtil::LoadItemSettings(Frame& frame, BotCharacter& bot) {
  bot.WeaponPrototype = nullptr;
  bot.UtilityPrototype = nullptr;
  if (bot.Weapon != nullptr) TryGetComponentPrototype(frame, bot.WeaponEntity, bot.WeaponPrototype);
  if (bot.Utility != nullptr) TryGetComponentPrototype(frame, bot.UtilityEntity, bot.UtilityPrototype);
  bot.WeaponAim = GetAimSettings(frame, bot.WeaponEntity);
  bot.UtilityAim = GetAimSettings(frame, bot.UtilityEntity);
}

void AIUtil::ApplyTargetingParams(AimSettings& settings, const AITargetingParams& targeting) {
  settings.AimTargets = targeting.AimTargets;
  settings.TargetTypeFilter = targeting.TargetTypeFilter;
  settings.RequiredFlags = targeting.RequiredFlags;
  settings.SkipFlags = targeting.SkipFlags;
  settings.TargetInvulnerableEntities = targeting.TargetInvulnerable;
  // Zero means no range of its own: an item range of 10 stays 10, while a targeting range of 6
  // replaces it.
  if (targeting.TargetingRange != FP::Zero) settings.AimRange = targeting.TargetingRange;
}

// Prefers a nonzero ActivationRange from AIAiming, then the range of the item's Aiming. It throws
// when neither gives one, so a utility with AIAiming alone must set ActivationRange.
FP AIUtil::GetUtilityActivationRange(Frame& frame, const BotCharacter& bot) {
  AIAiming aiAiming{};
  if (frame.TryGet<AIAiming>(bot.UtilityEntity, aiAiming))
    if (const auto* p = FindComponentPrototype<AIAimingPrototype>(frame, aiAiming.Prototype))
      if (p->Targeting.ActivationRange != FP::Zero) return p->Targeting.ActivationRange;
  Aiming aiming{};
  if (frame.TryGet<Aiming>(bot.UtilityEntity, aiming))
    if (const auto* p = FindComponentPrototype<AimingPrototype>(frame, aiming.Prototype))
      return p->AimSettings().AimRange;
  const std::uint64_t config = bot.Utility != nullptr ? bot.Utility->WeaponConfig.Id : 0;
  throw Simkit::InvalidOperationError("Couldn't get activation range for utility " + std::to_string(config));
}

// Falls off with the squared distance, which needs no root: 5 away with a maximum of 10 gives 1 -
// 25/100 = 0.75. The early return also covers a maximum of zero, which would otherwise divide by
// zero.
FP AIUtil::DistanceScore(FPVector3 a, FPVector3 b, FP maxDistance) {
  const FP d2 = (a - b).SqrMagnitude();
  const FP m2 = maxDistance * maxDistance;
  if (d2 >= m2) return FP::Zero;
  return FP::One - d2 / m2;
}

FP AIUtil::DistanceScore(Frame& frame, const BotCharacter& bot, EntityRef target, FP maxDistance) {
  Transform3D transform{};
  if (!frame.TryGet<Transform3D>(target, transform)) return FP::Zero;
  return DistanceScore(bot.Position(), transform.Position, maxDistance);
}

bool AIUtil::HasShootingLineOfSight(Frame& frame, const BotCharacter& bot, EntityRef target,
                                    TargetTypes hitTargets) {
  const AimTargetData data = AimingHelper::GetAimTargetData(frame, target);
  if (!data.Exists()) return false;
  // A bot in a vehicle shoots from the vehicle, so the line starts at its centre and it is passed
  // as the shooter.
  const EntityRef shooter =
      frame.Exists(bot.Character->PilotedVehicle) ? bot.Character->PilotedVehicle : bot.Entity;
  const FPVector3 origin = Centre(frame, shooter);
  Physics::Hit3D hit{};
  return !WeaponHelper::LineOfSightBlocked(frame, origin, data.GetAimPosition(frame), shooter, target,
                                           CharacterState::InVehicle, hitTargets,
                                           bot.Settings->ProjectileHitLayerMask, hit);
}

bool AIUtil::HasMovementLineOfSight(Frame& frame, const BotCharacter& bot, FPVector3& target, FPVector3& hit,
                                    bool addJumpHeight) {
  const SimulationConfig& config = *bot.Settings;
  EntityRef storage[MaxIgnored];
  UnsafeList<EntityRef> ignore(storage, MaxIgnored);
  if (frame.Exists(bot.Character->PilotedVehicle)) {
    // The line starts inside the vehicle, so the vehicle's own parts must be left out or they
    // would block it.
    CollectVehicle(frame, bot.Character->PilotedVehicle, ignore);
    return HasLineOfSight(frame, Centre(frame, bot.Character->PilotedVehicle), target,
                          config.VehicleMovementLayerMask, AllTeams, ignore, hit);
  }
  ignore.Add(bot.Entity);
  FPVector3 origin = Centre(frame, bot.Entity);
  // Both ends rise by the same amount, which keeps the slope. The caller's target is changed too,
  // so pass a copy if the original height matters.
  if (addJumpHeight) {
    origin.Y += kJumpHeight;
    target.Y += kJumpHeight;
  }
  return HasLineOfSight(frame, origin, target, config.CharacterMovementLayerMask, AllTeams, ignore, hit);
}

bool AIUtil::HasLineOfSight(Frame& frame, FPVector3 origin, FPVector3 target, LayerMask mask,
                            std::int32_t teamMask, const UnsafeList<EntityRef>& ignore, FPVector3& hit) {
  hit = FPVector3::Zero;
  Physics::Hit3D nearest{};
  // Static geometry blocks whatever the team mask or the ignore list says; those two filter the
  // moving bodies tested below.
  if (Physics::Linecast(frame, origin, target, mask, QueryOptions::HitStatics, nearest)) {
    hit = nearest.Point;
    return false;
  }
  // Kept per thread so its storage is reused between calls; the contents matter within one call.
  thread_local std::vector<Physics::Hit3D> hits;
  Physics::LinecastAll(frame, origin, target, mask, QueryOptions::HitKinematics | QueryOptions::HitDynamics,
                       hits);
  for (const Physics::Hit3D& h : hits) {
    if (ignore.Contains(h.Entity)) continue;
    const std::int32_t team = h.IsStatic ? 0 : GetTeamId(frame, h.Entity);
    // Bit n stands for team n: a mask of 5 lets teams 0 and 2 block and looks past team 1. The
    // range check comes before the shift because a negative shift count is undefined.
    if (teamMask != AllTeams && (team < 0 || team > 30 || ((teamMask >> team) & 1) == 0)) continue;
    hit = h.Point;
    return false;
  }
  return true;
}

bool AIUtil::FindPositionOnWaypoint(Frame& frame, const BotCharacter& bot, const AIWaypoint& waypoint,
                                    bool fallbackInside, FPVector3& position, bool addJumpHeight) {
  position = waypoint.position + kStandingOffset + ExtensionMethods::InCircle(frame.RNG(), waypoint.radius);
  // A copy, since the sight test may raise its target to jump height and the returned spot must
  // not move with it.
  FPVector3 target = position;
  FPVector3 hit{};
  if (HasMovementLineOfSight(frame, bot, target, hit, addJumpHeight)) return true;
  // On a blocked line the spot becomes the point one unit back from the obstacle towards the bot.
  // It is written even when the method returns false, so callers must go by the result.
  position = hit + (bot.Position() - hit).Normalized();
  return fallbackInside && waypoint.IsInArea(position);
}

EntityRef AIUtil::FindEnabledCapturePoint(Frame& frame, CapturePoint*& capturePoint) {
  capturePoint = nullptr;
  for (auto [entity, point] : frame.Filter<CapturePoint>())
    if (IsEnabled(frame, entity)) {
      capturePoint = point;
      return entity;
    }
  return EntityRef::None;
}

// Takes the first entity that is both a zone map and a safe zone. Null means there is no zone to
// keep to, and BotSystem::StayInSafeArea then skips that rule.
const ZoneMapPrototype* AIUtil::GetSafeZoneMap(Frame& frame) {
  for (auto [entity, zoneMap, safe] : frame.Filter<ZoneMap, AISafeZone>()) {
    (void)entity;
    (void)safe;
    return FindComponentPrototype<ZoneMapPrototype>(frame, zoneMap->Prototype);
  }
  return nullptr;
}

const AIWaypointData& AIUtil::GetWaypointData(Frame& frame, AIMoveType moveType) {
  if (const ZRMap* map = GetFrameMap(frame)) return map->GetWaypointData(moveType);
  for (auto [entity, waypoints] : frame.Filter<AIWaypoints>()) {
    (void)entity;
    if (const auto* p = FindComponentPrototype<AIWaypointsPrototype>(frame, waypoints->Prototype))
      return p->Data;
  }
  // Static, so the returned reference stays valid when neither the map nor an entity provides
  // waypoints.
  static const AIWaypointData kNone{};
  return kNone;
}

}  // namespace ZibbleRaiders::Simulation
