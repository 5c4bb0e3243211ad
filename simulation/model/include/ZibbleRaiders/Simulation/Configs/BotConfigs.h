#pragma once
// The bot configurations: the line-up of a match and each bot's class, items and AI parameters.

#include <string>
#include <vector>

#include <ZibbleRaiders/Simulation/Core.h>

namespace ZibbleRaiders::Simulation {

class ClassConfig;
class WeaponConfig;
struct RuntimeConfig;

// How a bot plays: times in seconds, counts in slow updates, chances in [0, 1].
struct BotAIParameters {
  FP UpdateIntervalMin{};
  FP UpdateIntervalMax{};
  FP SpawnDelayMin{};
  FP SpawnDelayMax{};
  FP SpawnDelayIncreasePerDeath{};
  // Degrees per second = linear + exp * the angle still to turn.
  FP RotationSpeedLinear{};
  FP RotationSpeedExp{};
  // After turning this many degrees, hold still for the delay.
  FP RotationSwipeDistance{};
  FP RotationSwipeDelay{};
  std::int32_t BehaviourChangeDelay = 0;
  std::int32_t ShootingStartDelay = 0;
  std::int32_t ShootingDuration = 0;
  std::int32_t ShootingPause = 0;
  FP WeaponReleaseToShootDelay{};
  FP UtilityReleaseToShootDelay{};
  FP DangerAvoidance{};
  FP RandomJumpChance{};
  FP KickChance{};
  FP NeutralTargetingChance{};
  FP VehicleEnterChance{};
  // Strafing distances as multiples of the weapon's aim range.
  FP AttackMinDistance{};
  FP AttackMaxDistance{};
  FP StrafeMoveChance{};
};

class BotPlayerConfig : public AssetObject {
 public:
  AssetRef<ClassConfig> Class{};
  // Used instead of the class's default items when set.
  AssetRef<WeaponConfig> WeaponConfigOverride{};
  AssetRef<WeaponConfig> UtilityConfigOverride{};
  BotAIParameters AIParameters{};
  // Hat item ids, one drawn per spawn (none when empty).
  std::vector<std::string> Hats;
  // Display names for the client; the simulation never reads them.
  std::vector<std::string> Names;
  std::string nameOverride;
};

class BotMatchConfig : public AssetObject {
 public:
  std::vector<AssetRef<BotPlayerConfig>> Team1Bots;
  std::vector<AssetRef<BotPlayerConfig>> Team2Bots;

  // ArgumentError "Unknown team: <n>" for a team other than 1 and 2.
  const std::vector<AssetRef<BotPlayerConfig>>& GetBotConfigsForTeam(std::int32_t team) const;
};

// What the bots of a match reach across files: the line-up, each bot's class and items, and aim
// data (an Aiming or AIAiming prototype) on every item a bot may hold, with an activation range on
// its utility. Nothing to check without a BotMatchConfig. A FormatError names the asset and member.
void ValidateBotContent(const AssetDB& db, const RuntimeConfig& runtime);
// The aim data a bot needs of an item it holds (a utility also needs its activation range).
void CheckBotItem(const EntityPrototype& item, bool isUtility);

}  // namespace ZibbleRaiders::Simulation
