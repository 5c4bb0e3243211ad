#pragma once
// The factors of the behaviours' scores; each is clamped to [0, 1] where it is applied.

#include <ZibbleRaiders/Simulation/Systems/Bots/BotCharacter.h>

namespace ZibbleRaiders::Simulation {

struct AIScoreFunctions {
  static FP KickTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target);
  // 1 / the number of enemy bots already on an enemy: spreads the bots over their enemies.
  static FP TargetedByCount(Frame& frame, BotCharacter& bot, EntityRef target);
  static FP WeaponTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target);
  // Prefers what the bot already faces: 1 ahead, 0 from 135 degrees off.
  static FP Angle(Frame& frame, BotCharacter& bot, EntityRef target);
  static FP NeutralRandomChance(Frame& frame, BotCharacter& bot, EntityRef target);
  // A bot keeps a target that has just ducked out of sight.
  static FP WeaponAttackLOS(Frame& frame, BotCharacter& bot, EntityRef target);
  static FP UtilityTargetingDistance(Frame& frame, BotCharacter& bot, EntityRef target);
  static FP UtilityTargetingLOS(Frame& frame, BotCharacter& bot, EntityRef target);
  // Free vehicles of the bot's team or of none, the nearer the better.
  static FP EnterVehicle(Frame& frame, BotCharacter& bot, EntityRef target);
};

}  // namespace ZibbleRaiders::Simulation
