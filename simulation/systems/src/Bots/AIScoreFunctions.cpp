/*
 * Rates one candidate target for a bot, each function returning a score from zero to one for a
 * single concern such as distance, angle, line of sight or team. The weapon and utility functions
 * read aim settings kept in the BotCharacter, so AIUtil::LoadItemSettings has to fill those first.
 * Functions that roll a neutral-target chance advance the frame's random generator, so adding or
 * reordering calls changes later draws.
 */
#include <ZibbleRaiders/Simulation/Systems/Bots/AIScoreFunctions.h>

#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>
#include <ZibbleRaiders/Simulation/Rules/AimingHelper.h>
#include <ZibbleRaiders/Simulation/Rules/FrameHelpers.h>
#include <ZibbleRaiders/Simulation/Systems/Bots/AIUtil.h>
#include <ZibbleRaiders/Simulation/Utils/FPMathUtils.h>

namespace ZibbleRaiders::Simulation {

namespace {

// Degrees off the bot's intended heading at which the angle score has fallen to zero.
const FP kMaxAngle = FP::FromInt(135);

bool IsCurrentTarget(const BotCharacter& bot, EntityRef target) { return bot.Bot->Target == target; }

// The target passes the item's aim test as a new target.
bool PassesAimTest(Frame& frame, const BotCharacter& bot, EntityRef target, const AimSettings& settings) {
  const AimTarget* aimTarget = frame.Find<AimTarget>(target);
  return aimTarget != nullptr &&
         AimingHelper::CheckAimTarget(frame, target, bot.Entity, settings, *aimTarget, false);
}

}  // namespace

FP AIScoreFunctions::KickTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target) {
  return AIUtil::DistanceScore(frame, bot, target, bot.Settings->KickTargeting.TargetingRange);
}

// Spreads bots over enemies: one pursuer leaves the score at 1, two give 0.5, four give 0.25.
// BotSystem rebuilds the counts before the bots think, so a switch made during the same tick is
// not in them yet.
FP AIScoreFunctions::TargetedByCount(Frame& frame, BotCharacter& bot, EntityRef target) {
  TargetedByBots targeted{};
  if (IsCurrentTarget(bot, target) || GetTeamId(frame, target) == GetTeamId(frame, bot.PlayerEntity) ||
      !frame.TryGet<TargetedByBots>(target, targeted) || targeted.TargetedCount <= 0)
    return FP::One;
  return FP::One / targeted.TargetedCount;
}

FP AIScoreFunctions::WeaponTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target) {
  const AimSettings& settings = bot.WeaponAim;
  if (!PassesAimTest(frame, bot, target, settings)) return FP::Zero;
  return AIUtil::DistanceScore(frame, bot, target,
                               settings.AimRange + bot.Settings->WeaponTargetingAimRangeOffset);
}

FP AIScoreFunctions::Angle(Frame& frame, BotCharacter& bot, EntityRef target) {
  Transform3D transform{};
  if (!frame.TryGet<Transform3D>(target, transform)) return FP::Zero;
  const FP toTarget = AIUtil::GetAngle(transform.Position - bot.Position());
  // Measured from TargetRotation, the heading the bot is turning to, not from its present yaw. A
  // target 45 degrees off gets 1 - 45/135, about 0.67.
  const FP a = FPMath::Abs(FPMathUtils::DeltaAngle(bot.Bot->TargetRotation, toTarget));
  return a <= kMaxAngle ? FP::One - a / kMaxAngle : FP::Zero;
}

FP AIScoreFunctions::NeutralRandomChance(Frame& frame, BotCharacter& bot, EntityRef target) {
  if (IsCurrentTarget(bot, target) || GetTeamId(frame, target) != 0) return FP::One;
  return AIUtil::RandomChance(frame, bot.Config->AIParameters.NeutralTargetingChance) ? FP::One : FP::Zero;
}

// The current target is judged by its run of blocked sight checks instead of a new line test, so a
// short obstruction does not lose it. With a limit of 3, counts 0 to 2 score one and 3 scores
// zero.
FP AIScoreFunctions::WeaponAttackLOS(Frame& frame, BotCharacter& bot, EntityRef target) {
  if (IsCurrentTarget(bot, target))
    return AIUtil::GetLOSBlockedCount(*bot.Bot) < bot.Settings->KeepTargetLosBlockedCount ? FP::One
                                                                                          : FP::Zero;
  const AimSettings& settings = bot.WeaponAim;
  return AIUtil::HasShootingLineOfSight(frame, bot, target, settings.AimTargets) ? FP::One : FP::Zero;
}

FP AIScoreFunctions::UtilityTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target) {
  const AimSettings& settings = bot.UtilityAim;
  if (!PassesAimTest(frame, bot, target, settings)) return FP::Zero;
  // Unlike NeutralRandomChance, this rolls for a neutral target even when it is the current one.
  if (GetTeamId(frame, target) == 0 &&
      !AIUtil::RandomChance(frame, bot.Config->AIParameters.NeutralTargetingChance))
    return FP::Zero;
  return AIUtil::DistanceScore(frame, bot, target, settings.AimRange);
}

FP AIScoreFunctions::UtilityTargetingLOS(Frame& frame, BotCharacter& bot, EntityRef target) {
  const AimSettings& settings = bot.UtilityAim;
  return AIUtil::HasShootingLineOfSight(frame, bot, target, settings.AimTargets) ? FP::One : FP::Zero;
}

FP AIScoreFunctions::EnterVehicle(Frame& frame, BotCharacter& bot, EntityRef target) {
  Vehicle vehicle{};
  // A driver reference whose entity is gone counts as an empty seat.
  if (!frame.TryGet<Vehicle>(target, vehicle) || frame.Exists(vehicle.DriverEntity)) return FP::Zero;
  const std::int32_t team = GetTeamId(frame, target);
  if (team != 0 && team != GetTeamId(frame, bot.PlayerEntity)) return FP::Zero;
  return AIUtil::DistanceScore(frame, bot, target, bot.Settings->VehicleEnterDistance);
}

}  // namespace ZibbleRaiders::Simulation
