/*
 * Holds the item and deal ids as shared constants, next to static helpers that strip a prefix, add
 * one, or classify an id. Exact ids name one item or deal, while prefixes are joined to a name or
 * matched against the start of an id. The arrays list related ids and prefixes in a set order and
 * spell out their texts again instead of using the single constants. A changed id therefore has to
 * be changed in both places.
 */
#pragma once
// The fixed vocabulary of item and deal ids. Every currency, ticket, key, unlock and progress
// value is an inventory item "item.<category>.<name>"; every grant is a deal "deal.<...>".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZibbleRaiders {

// The prefix helpers compare text and do not check the category. With WeaponItemIdPrefix, "smg"
// becomes "item.weapon.smg" and is stripped back to "smg", but "item.utility.repairwrench" would
// become "item.weapon.item.utility.repairwrench". Strip the old prefix before adding another.
class ItemIdUtility {
 public:
  static inline const std::string AccountStatsKeyId = "item.account.stats";
  // The closing dot belongs to the prefix: without it, stripping would leave ".name" and joining
  // would run the category into the name.
  static inline const std::string HatItemIdPrefix = "item.headwear.";
  static inline const std::string ShoulderPadsItemIdPrefix = "item.shoulderpads.";
  static inline const std::string OutfitItemIdPrefix = "item.outfit.";
  static inline const std::string WeaponItemIdPrefix = "item.weapon.";
  static inline const std::string UtilityItemIdPrefix = "item.utility.";
  // The id's text differs from the constant's name, so search data for "battlebond".
  static inline const std::string MayhemMedalId = "item.currency.battlebond";
  static inline const std::string ZibbleTokenId = "item.currency.zibbletoken";
  static inline const std::string DailyWinTicketId = "item.ticket.daily.win";
  static inline const std::string NoAdsTicketId = "item.ticket.noads";
  static inline const std::string MatchBonusTicketId = "item.ticket.matchbonus";
  static inline const std::string TutorialCompletedTicketId = "item.ticket.tutorial.gameplay";
  static inline const std::string PracticeMatchCompletedTicketId = "item.ticket.tutorial.botmatch";
  static inline const std::string FreeWheelSpinItemId = "item.ticket.freewheelspin";
  static inline const std::string AdWheelSpinItemId = "item.ticket.adwheelspin";
  static inline const std::string DailyLoginBonusKeyIdPrefix = "item.key.daily.login.";
  static inline const std::string DailyLoginBonusTicketIdPrefix = "item.ticket.daily.login.";
  // Starts with DailyLoginBonusKeyIdPrefix, so a test for that prefix matches this key too.
  static inline const std::string DailyLoginBonusWelcomeKeyId = "item.key.daily.login.welcome";
  static inline const std::string DailyScoreItemId = "item.ticket.daily.score";
  static inline const std::string ZibbleDropTicketItemId = "item.ticket.zibbledrop";
  // No closing dot here, because a number follows directly, as in "deal.daily.winreward3".
  static inline const std::string DailyWinRewardDealPrefix = "deal.daily.winreward";
  static inline const std::string ZibbleRoadDealPrefix = "deal.zibbleroad.";
  static inline const std::string HatDealIdPrefix = "deal.headwear.";
  static inline const std::string ShoulderPadsDealIdPrefix = "deal.shoulderpads.";
  static inline const std::string OutfitDealIdPrefix = "deal.outfit.";
  // Lies inside ZibbleRoadDealPrefix, so test this one first when telling road deals apart.
  // Stripping the shorter prefix from "deal.zibbleroad.weapon.smg" leaves "weapon.smg", not "smg".
  static inline const std::string WeaponDealIdPrefix = "deal.zibbleroad.weapon.";
  static inline const std::string UtilityDealIdPrefix = "deal.zibbleroad.utility.";
  static inline const std::string TutorialCompletionDealId = "deal.tutorial.gameplay";
  static inline const std::string PracticeMatchCompletionDealId = "deal.tutorial.botmatch";
  static inline const std::string PumpShotgunId = "item.weapon.pumpshotgun";
  // The category is part of the id: this launcher is a utility, while the grenade launcher is a
  // weapon.
  static inline const std::string RocketLauncherId = "item.utility.rocketlauncher";
  static inline const std::string GrenadeLauncherId = "item.weapon.grenadelauncher";
  static inline const std::string RepairWrenchId = "item.utility.repairwrench";
  static inline const std::string SmgId = "item.weapon.smg";
  static inline const std::string BigSyringeId = "item.utility.bigsyringe";
  static inline const std::string BoltActionSniperId = "item.weapon.boltactionsniper";
  static inline const std::string MortarStrikeId = "item.utility.mortarstrike";
  // These four class ids are repeated in CharacterClassItemIds, and both must stay equal.
  static inline const std::string MedicClassItemId = "item.characterclass.medic";
  static inline const std::string AssaultClassItemId = "item.characterclass.assault";
  static inline const std::string ScoutClassItemId = "item.characterclass.scout";
  static inline const std::string EngineerClassItemId = "item.characterclass.engineer";
  // Does not start with IapCurrencyDealPrefix, so a test for token packs leaves it out.
  static inline const std::string IAPStarterDealId = "deal.iap.starterdeal";
  static inline const std::string ZibbleDropDealId = "deal.zibbledrop.box";
  // Real-money token packs start with this.
  static inline const std::string IapCurrencyDealPrefix = "deal.iap.currency";

  // The order matters: class indexes are positions here, and every rule walks classes in it.
  static inline const std::array<std::string, 4> CharacterClassItemIds{
      "item.characterclass.medic", "item.characterclass.assault", "item.characterclass.scout",
      "item.characterclass.engineer"};
  // Three entries are needed because "deal.daily.quest" does not start with "deal.quest". Daily
  // win rewards match none of them.
  static inline const std::array<std::string, 3> QuestDealPrefixes{"deal.quest", "deal.daily.quest",
                                                                   "deal.weekly.quest"};
  static inline const std::array<std::string, 3> DailyWinQuestChain{
      "deal.daily.winreward1", "deal.daily.winreward3", "deal.daily.winreward6"};
  static inline const std::array<std::string, 3> CosmeticDealIdPrefixes{"deal.headwear.",
                                                                        "deal.shoulderpads.", "deal.outfit."};
  // Same category order as CosmeticDealIdPrefixes, so one position means the same category in
  // both.
  static inline const std::array<std::string, 3> CosmeticItemIdPrefixes{"item.headwear.",
                                                                        "item.shoulderpads.", "item.outfit."};
  // Owned by every account, never listed as cards.
  static inline const std::array<std::string, 4> HiddenItems{
      "item.headwear.medicdefaulthat", "item.headwear.assaultdefaulthat", "item.headwear.scoutdefaulthat",
      "item.headwear.engineerdefaulthat"};

  // The id without `prefix` when it starts with it, else unchanged.
  static std::string ItemIdWithoutPrefix(std::string_view itemId, std::string_view prefix);
  // Unchanged when it already starts with `prefix`, else prefix + id.
  static std::string ItemIdWithPrefix(std::string_view itemId, std::string_view prefix);
  // An index of -1 must not reach CharacterClassItemIds: converted to the array's unsigned index
  // it lies far out of range.
  static bool IsCharacterClassItemId(std::string_view itemId);
  // Medic 0, assault 1, scout 2, engineer 3; -1 for any other id.
  static std::int32_t GetCharacterClassItemIndex(std::string_view itemId);
  // The hidden hats also start with HatItemIdPrefix, so a prefix test alone does not leave them
  // out.
  static bool IsHidden(std::string_view itemId);
};

}  // namespace ZibbleRaiders
