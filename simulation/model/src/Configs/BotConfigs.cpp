/*
 * Reads bot settings from assets and checks that a match can be played with them. This happens in
 * two stages: the readers test the values of a single asset while it is read, and
 * ValidateBotContent follows the references between assets, which needs a filled database. For
 * both teams it goes from line-up to bot to class to weapon and utility, with BotItem choosing the
 * item and CheckBotItem testing that a bot can aim it. Failed checks throw, so the first problem
 * found ends the run.
 */
#include <ZibbleRaiders/Simulation/Configs/BotConfigs.h>

#include <string>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/ItemIdMapping.h>
#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/SimulationConfig.h>
#include <ZibbleRaiders/Simulation/Map/ZRMap.h>
#include <ZibbleRaiders/Simulation/Prototypes/Prototypes.h>
#include <ZibbleRaiders/Simulation/RuntimeConfig.h>
#include <ZibbleRaiders/Simulation/Utils/FixedText.h>

#include "Configs/ConfigReaders.h"

namespace ZibbleRaiders::Simulation {

// Returns a reference into this config, so the config must outlive its use. Teams are numbered
// from 1, and 0 throws like any other unknown number.
const std::vector<AssetRef<BotPlayerConfig>>& BotMatchConfig::GetBotConfigsForTeam(std::int32_t team) const {
  if (team == 1) return Team1Bots;
  if (team == 2) return Team2Bots;
  throw ArgumentError("Unknown team: " + std::to_string(team));
}

namespace {

// Both ends are allowed: 0 and 1 pass, 1.01 throws.
void RequireChance(FP value, const char* name) {
  if (value < FP::Zero || value > FP::One)
    throw Simkit::FormatError(std::string("Member \"") + name + "\": " + value.ToString() +
                              " is outside [0, 1]; it is a chance");
}

// Equal bounds pass and give a fixed value. The error is reported on the maximum, so maxName
// carries the full member path while minName is only mentioned.
void RequireOrdered(FP min, FP max, const char* minName, const char* maxName) {
  if (min > max)
    throw Simkit::FormatError(std::string("Member \"") + maxName + "\": " + max.ToString() + " is below " +
                              minName + " " + min.ToString());
}

// ZR_READ is given nothing but a member name, so it depends on the parameters being called r and
// a; keep those names in the readers.
void ReadAIParameters(const FieldReader& r, BotAIParameters& a) {
  ZR_READ(UpdateIntervalMin);
  ZR_READ(UpdateIntervalMax);
  ZR_READ(SpawnDelayMin);
  ZR_READ(SpawnDelayMax);
  ZR_READ(SpawnDelayIncreasePerDeath);
  ZR_READ(RotationSpeedLinear);
  ZR_READ(RotationSpeedExp);
  ZR_READ(RotationSwipeDistance);
  ZR_READ(RotationSwipeDelay);
  ZR_READ(BehaviourChangeDelay);
  ZR_READ(ShootingStartDelay);
  ZR_READ(ShootingDuration);
  ZR_READ(ShootingPause);
  ZR_READ(WeaponReleaseToShootDelay);
  ZR_READ(UtilityReleaseToShootDelay);
  ZR_READ(DangerAvoidance);
  ZR_READ(RandomJumpChance);
  ZR_READ(KickChance);
  ZR_READ(NeutralTargetingChance);
  ZR_READ(VehicleEnterChance);
  ZR_READ(AttackMinDistance);
  ZR_READ(AttackMaxDistance);
  ZR_READ(StrafeMoveChance);
  // The tables copy the values, so they must be built after the reads above; built earlier they
  // would check the defaults. The names carry the AIParameters prefix so that an error shows the
  // path within the bot asset.
  const std::pair<FP, const char*> times[] = {
      {a.UpdateIntervalMin, "AIParameters.UpdateIntervalMin"},
      {a.UpdateIntervalMax, "AIParameters.UpdateIntervalMax"},
      {a.SpawnDelayMin, "AIParameters.SpawnDelayMin"},
      {a.SpawnDelayMax, "AIParameters.SpawnDelayMax"},
      {a.SpawnDelayIncreasePerDeath, "AIParameters.SpawnDelayIncreasePerDeath"},
      {a.RotationSwipeDelay, "AIParameters.RotationSwipeDelay"},
      {a.WeaponReleaseToShootDelay, "AIParameters.WeaponReleaseToShootDelay"},
      {a.UtilityReleaseToShootDelay, "AIParameters.UtilityReleaseToShootDelay"},
  };
  for (const auto& [value, name] : times) RequireNotNegative(value, name, "it is a time");
  const std::pair<FP, const char*> amounts[] = {
      {a.RotationSpeedLinear, "AIParameters.RotationSpeedLinear"},
      {a.RotationSpeedExp, "AIParameters.RotationSpeedExp"},
      {a.RotationSwipeDistance, "AIParameters.RotationSwipeDistance"},
      {a.AttackMinDistance, "AIParameters.AttackMinDistance"},
      {a.AttackMaxDistance, "AIParameters.AttackMaxDistance"},
  };
  for (const auto& [value, name] : amounts) RequireNotNegative(value, name, "it is a speed or a distance");
  // Kept apart from the times because these are whole numbers of updates, not fixed-point seconds.
  const std::pair<std::int32_t, const char*> counts[] = {
      {a.BehaviourChangeDelay, "AIParameters.BehaviourChangeDelay"},
      {a.ShootingStartDelay, "AIParameters.ShootingStartDelay"},
      {a.ShootingDuration, "AIParameters.ShootingDuration"},
      {a.ShootingPause, "AIParameters.ShootingPause"},
  };
  for (const auto& [value, name] : counts) RequireNotNegative(value, name, "it counts slow updates");
  const std::pair<FP, const char*> chances[] = {
      {a.DangerAvoidance, "AIParameters.DangerAvoidance"},
      {a.RandomJumpChance, "AIParameters.RandomJumpChance"},
      {a.KickChance, "AIParameters.KickChance"},
      {a.NeutralTargetingChance, "AIParameters.NeutralTargetingChance"},
      {a.VehicleEnterChance, "AIParameters.VehicleEnterChance"},
      {a.StrafeMoveChance, "AIParameters.StrafeMoveChance"},
  };
  for (const auto& [value, name] : chances) RequireChance(value, name);
  // The sign checks have already run, so passing this means 0 <= min <= max for both ranges.
  RequireOrdered(a.UpdateIntervalMin, a.UpdateIntervalMax, "UpdateIntervalMin",
                 "AIParameters.UpdateIntervalMax");
  RequireOrdered(a.SpawnDelayMin, a.SpawnDelayMax, "SpawnDelayMin", "AIParameters.SpawnDelayMax");
}

void ReadBotPlayer(const FieldReader& r, BotPlayerConfig& a) {
  ZR_READ(Class);
  ZR_READ(WeaponConfigOverride);
  ZR_READ(UtilityConfigOverride);
  // These settings sit in a nested object, so they get a reader of their own and are written
  // straight into the bot's AIParameters.
  r.Object("AIParameters", [&](const FieldReader& p) { ReadAIParameters(p, a.AIParameters); });
  ZR_READ(Hats);
  ZR_READ(Names);
  ZR_READ(nameOverride);
  // Hat names must fit the fixed-size ItemIdText. The length is counted in bytes, not characters,
  // so a name with accented letters in UTF-8 reaches the limit sooner. A name of exactly Capacity
  // bytes passes.
  for (std::size_t i = 0; i < a.Hats.size(); ++i)
    if (a.Hats[i].size() > ItemIdText::Capacity)
      throw Simkit::FormatError("Member \"Hats[" + std::to_string(i) + "]\": text of " +
                                std::to_string(a.Hats[i].size()) + " bytes does not fit in " +
                                std::to_string(ItemIdText::Capacity) + " bytes");
}

void ReadBotMatch(const FieldReader& r, BotMatchConfig& a) {
  ZR_READ(Team1Bots);
  ZR_READ(Team2Bots);
}

// Marked noreturn, so callers such as Require need no return value after it, and CheckBotItem can
// rely on the failed case being gone.
[[noreturn]] void Fail(const AssetObject& asset, const std::string& member, const std::string& what) {
  throw Simkit::FormatError("Asset \"" + asset.Path + "\": Member \"" + member + "\": " + what);
}

// Looks up a referenced asset of type T. Id 0 means nothing is named: an error if required,
// otherwise null. Any other id must resolve even when the reference is optional, so null can only
// mean "not named".
template <typename T>
const T* Require(const AssetDB& db, const AssetObject& owner, const std::string& member, std::uint64_t id,
                 const char* kind, bool required) {
  if (id == 0) {
    if (required) Fail(owner, member, std::string("no ") + kind + " is named");
    return nullptr;
  }
  if (const T* asset = db.Find<T>(id)) return asset;
  // Looks again without a type to tell two mistakes apart: an unknown id reads "7 is no asset",
  // while an asset of another type reads "7 is no WeaponConfig".
  Fail(owner, member,
       std::to_string(id) + " is no " + (db.Find(id) == nullptr ? std::string("asset") : std::string(kind)));
}

// The item a bot holds in a slot: the override's prototype when it names one, else the class's.
// A bot spawns through the request a human sends, so an override must be an item a human of the
// class may take: the class's own or one of the mapped items of that kind.
const EntityPrototype* BotItem(const AssetDB& db, const BotPlayerConfig& bot, const char* member,
                               AssetRef<WeaponConfig> override, AssetRef<EntityPrototype> classDefault,
                               const ItemIdMappingList<WeaponConfig>* mapped) {
  const auto* weapon = Require<WeaponConfig>(db, bot, member, override.Id, "WeaponConfig", false);
  // No error if the class names no item or the id does not resolve: the result is null and the
  // caller skips its check.
  if (weapon == nullptr) return db.Find<EntityPrototype>(classDefault.Id);
  // The weapon config is passed as the owner, so a missing prototype is reported on that asset and
  // not on the bot that uses it.
  const auto* item = Require<EntityPrototype>(db, *weapon, "WeaponPrototype", weapon->WeaponPrototype.Id,
                                              "entity prototype", true);
  // The class refers to an entity prototype and the override to a WeaponConfig, so the class's own
  // item is recognised by its prototype. The mapped entries below are compared by config instead.
  bool allowed = weapon->WeaponPrototype == classDefault;
  if (mapped != nullptr)
    for (const auto& entry : mapped->Mappings) allowed = allowed || entry.AssetRef == override;
  if (!allowed)
    Fail(bot, member,
         "\"" + weapon->Path +
             "\" is neither the class's item nor a mapped one, so the spawn request would be refused");
  return item;
}

}  // namespace

// A bot can aim with either prototype. For a utility the AI one must also give an activation
// range, unless the item has an AimingPrototype.
void CheckBotItem(const EntityPrototype& item, bool isUtility) {
  const auto* aiming = item.FindComponentPrototype<AimingPrototype>();
  const auto* aiAiming = item.FindComponentPrototype<AIAimingPrototype>();
  if (aiming == nullptr && aiAiming == nullptr)
    Fail(item, "Components", "a bot cannot aim it: it needs an AimingPrototype or an AIAimingPrototype");
  // aiAiming is not null here: with aiming null, the check above would have thrown if both were
  // missing. Swapping the two checks would lose that guarantee.
  if (isUtility && aiming == nullptr && aiAiming->Targeting.ActivationRange == FP::Zero)
    Fail(item, "Targeting.ActivationRange",
         "a bot uses it as a utility within this range: without an AimingPrototype it must be set");
}

// A match without a line-up passes unchecked. The team count is tested only if map, mode
// prototype, component and mode config can all be found; a gap in that chain is not reported here.
void ValidateBotContent(const AssetDB& db, const RuntimeConfig& runtime) {
  if (!runtime.BotMatchConfig.IsValid()) return;
  const auto* lineUp = db.Find<BotMatchConfig>(runtime.BotMatchConfig.Id);
  if (lineUp == nullptr)
    throw Simkit::FormatError("The match's bot line-up " + std::to_string(runtime.BotMatchConfig.Id) +
                              " is no BotMatchConfig");
  // The line-up has bots for teams 1 and 2; a mode of more teams would put a bot in a third.
  if (const auto* map = db.Find<ZRMap>(runtime.Map.Id))
    if (const auto* mode = db.Find<EntityPrototype>(map->GameModePrototype.Id))
      if (const auto* component = mode->FindComponentPrototype<GameModeComponentPrototype>())
        if (const auto* config = db.Find<GameModeConfig>(component->GameModeConfig.Id);
            config != nullptr && config->TeamCount > 2)
          Fail(*config, "TeamCount",
               std::to_string(config->TeamCount) + " teams, but bots play in teams 1 and 2 only");
  const auto* settings = db.Find<SimulationConfig>(runtime.SimulationConfig.Id);
  // Without settings or mapping this stays null, and BotItem then accepts no override but one with
  // the class's own prototype.
  const auto* mapping = settings != nullptr ? db.Find<ItemIdMapping>(settings->ItemIdMapping.Id) : nullptr;
  for (const std::int32_t team : {1, 2}) {
    // Matches the member names in BotMatchConfig, so an error can point at an entry such as
    // Team2Bots[0].
    const std::string list = "Team" + std::to_string(team) + "Bots";
    const auto& bots = lineUp->GetBotConfigsForTeam(team);
    if (bots.empty()) Fail(*lineUp, list, "is empty; either team may receive bots");
    for (std::size_t i = 0; i < bots.size(); ++i) {
      // An entry with id 0 is refused too: a slot in the list must name a bot.
      const auto* bot = Require<BotPlayerConfig>(db, *lineUp, list + "[" + std::to_string(i) + "]",
                                                 bots[i].Id, "BotPlayerConfig", true);
      const auto* classConfig = Require<ClassConfig>(db, *bot, "Class", bot->Class.Id, "ClassConfig", true);
      // Both items go through the same steps, but each is compared with its own class default and
      // its own mapping list. Only the utility is checked with isUtility set, which adds the
      // activation range rule.
      if (const auto* weapon = BotItem(db, *bot, "WeaponConfigOverride", bot->WeaponConfigOverride,
                                       classConfig->DefaultWeapon, mapping ? &mapping->Weapons : nullptr))
        CheckBotItem(*weapon, false);
      if (const auto* utility = BotItem(db, *bot, "UtilityConfigOverride", bot->UtilityConfigOverride,
                                        classConfig->DefaultUtility, mapping ? &mapping->Utilities : nullptr))
        CheckBotItem(*utility, true);
    }
  }
}

// Ties the two config types to their readers, so the value checks above run as part of reading an
// asset. References to other assets are left to ValidateBotContent.
void RegisterBotConfigs(Simkit::Json::AssetLoader& loader) {
  RegisterConfig<BotMatchConfig>(loader, "BotMatchConfig", ReadBotMatch);
  RegisterConfig<BotPlayerConfig>(loader, "BotPlayerConfig", ReadBotPlayer);
}

}  // namespace ZibbleRaiders::Simulation
