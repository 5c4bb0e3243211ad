#pragma once
// The economy rules computed from the inventory, the deals and the game data of the item
// service: quantities and flags, prices and affordability, levels and experience, quests and
// drops, completion flags, the road and the loadout card lists. They keep no state: every call
// reads the item service's caches afresh, so a purchase shows in the next call. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Economy/Loadout/ItemCardData.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"

namespace ZibbleRaiders {

class ZrUtility;

class Extensions {
 public:
  using IEngineItemService = Items::Client::Engine::IEngineItemService;
  using IShopDeal = Items::Client::Engine::IShopDeal;
  using DealPtr = std::shared_ptr<IShopDeal>;
  using IItemPtr = Items::Client::Engine::IItemPtr;
  using ImplementerType = Items::Client::Engine::ImplementerType;
  using DateTime = Items::Shared::Models::DateTime;
  using ItemCardData = UI::Loadout::ItemCardData;

  // ---- inventory readers: 0 or false for what is not owned -----------------------------------
  template <class T>
  static std::int32_t GetItemQuantityOrZero(IEngineItemService& itemService, const std::string& itemId) {
    return GetItemQuantityOrZero(itemService, ImplementerType::Of<T>(), itemId);
  }
  static std::int32_t GetItemQuantityOrZero(IEngineItemService& itemService, const std::string& itemId);
  static std::int32_t GetItemQuantityOrZero(IEngineItemService& itemService, const ImplementerType& type,
                                            const std::string& itemId);
  static std::int32_t GetMayhemMedals(IEngineItemService& itemService);
  static std::int32_t GetZibbleTokens(IEngineItemService& itemService);
  static std::int32_t GetZibbleDropKeys(IEngineItemService& itemService);
  static std::int32_t GetDailyScore(IEngineItemService& itemService);
  static std::int32_t GetMatchBonusTickets(IEngineItemService& itemService);
  static std::int32_t GetFreeWheelSpins(IEngineItemService& itemService);
  static std::int32_t GetAdWheelSpins(IEngineItemService& itemService);
  static std::int32_t GetCollectedDailyRewardCount(IEngineItemService& itemService);
  // Exactly seven welcome keys.
  static bool HasCollectedAllDailyRewards(IEngineItemService& itemService);
  static bool GetIsPayingUser(IEngineItemService& itemService);
  static std::int32_t GetCompletedMatchCount(IEngineItemService& itemService);
  static std::int32_t GetWinsCount(IEngineItemService& itemService);
  // Owned items whose id contains "item.weapon." ("item.utility."), lazily, in inventory order.
  template <class T>
  static Items::Client::Engine::Sequence<IItemPtr> GetOwnedWeapons(IEngineItemService& itemService) {
    return itemService.GetInventory<T>({ItemIdUtility::WeaponItemIdPrefix});
  }
  template <class T>
  static Items::Client::Engine::Sequence<IItemPtr> GetOwnedUtilities(IEngineItemService& itemService) {
    return itemService.GetInventory<T>({ItemIdUtility::UtilityItemIdPrefix});
  }

  // ---- prices -----------------------------------------------------------------------------
  // Every price item of that name owned in at least its quantity; true for a deal without
  // prices or without items under the name (a free deal). The substitute list is not asked.
  static bool CanAfford(IEngineItemService& itemService, const IShopDeal& deal,
                        const std::string& priceName = "default");
  // The price split by the owned amount of the substitute currency: the substitute part (at
  // most its list quantity) and the uncovered share of the default price, rounded up.
  static std::vector<IItemPtr> GetPriceForDealUsingSubstitutePrice(IEngineItemService& itemService,
                                                                   const std::string& dealId,
                                                                   const std::string& priceName = "default");
  // Real-money token packs ("deal.iap.currency...") that grant tokens, fewest tokens first.
  static std::vector<DealPtr> GetZibbleTokenIapDeals(IEngineItemService& itemService);
  // The token price of a road deal; the selected road choice's is reduced by the medals owned.
  static std::int32_t GetTokenPriceForZibbleRoadDeal(IEngineItemService& itemService,
                                                     const ZrUtility& zrUtility, const IShopDeal& deal);

  // ---- levels and experience ----------------------------------------------------------------
  // The owned item's "level" ("exp"); 0 when not owned or missing.
  static std::int32_t GetCurrentLevel(IEngineItemService& itemService, const std::string& itemId);
  static std::int32_t GetCurrentExp(IEngineItemService& itemService, const std::string& itemId);
  // The experience from currentLevel to currentLevel + 1; -1 without game data or without that
  // level. "Item leveling not found for item: " / "Item leveling levels not found for item: ".
  static std::int32_t GetExpRequiredToLevelUp(IEngineItemService& itemService, const std::string& itemId,
                                              std::int32_t currentLevel);
  static bool IsMaxLevel(IEngineItemService& itemService, const std::string& itemId);
  // The experience gained between two (level, exp) states; saturates instead of wrapping.
  static std::int32_t CalculateTotalExperienceGain(IEngineItemService& itemService, const std::string& itemId,
                                                   std::int32_t levelBefore, std::int32_t levelAfter,
                                                   std::int32_t expBefore, std::int32_t expAfter);
  static std::int32_t GetTotalExperience(IEngineItemService& itemService, const std::string& itemId);
  static std::int32_t GetTotalCombinedCharacterExperience(IEngineItemService& itemService);

  // ---- quests and drops ---------------------------------------------------------------------
  // One quest per quest deal in deal order, then the daily-win chain.
  static std::vector<QuestData> GetQuests(IEngineItemService& itemService);
  static std::vector<DealPtr> GetDailyWinRewardsDeals(IEngineItemService& itemService);
  static QuestData GetDailyWinChainQuest(IEngineItemService& itemService);
  // The drop keys, plus one when a daily-win reward is claimable and affordable now.
  static std::int32_t GetAvailableZibbleDrops(IEngineItemService& itemService);

  // ---- completion flags: read from the inventory only ----------------------------------------
  static bool IsTutorialCompleted(IEngineItemService& itemService);
  static bool IsPracticeMatchCompleted(IEngineItemService& itemService);
  // Buys the completion deal once. A failure (a refused purchase, a deal the cache does not
  // hold) is logged and left: nothing is retried and the flag stays false until a later
  // purchase succeeds.
  static void SaveTutorialCompletion(IEngineItemService& itemService);
  static void SavePracticeMatchCompletion(IEngineItemService& itemService);

  // ---- class and cosmetic assets ----------------------------------------------------------------
  // The class configuration of the first class id containing `className` (ignoring case).
  static ClassConfigReference GetClassConfigAsset(IEngineItemService& itemService,
                                                  std::string_view className);
  // The model template a cosmetic is worn as; empty for no id or an item without one.
  static std::string GetCosmeticItemTemplate(IEngineItemService& itemService,
                                             const std::optional<std::string>& itemId);
  static void LogWarn(std::string_view message);

  // ---- the road ---------------------------------------------------------------------------
  static inline const std::string UnknownChoice = "unknown";
  struct ZibbleRoadBlockData {
    std::string Category;
    // Deal ids and the placeholder "unknown".
    std::vector<std::string> Choices;
  };
  struct ZibbleRoadData {
    std::vector<UserZibbleRoadBlock> ZibbleBlocks;
    // The first block with a choice left; -1 when the road is completed.
    std::int32_t CurrentlyUnlockingIndex = -1;
    const UserZibbleRoadBlock* CurrentBlock() const;
    bool IsCompleted() const { return CurrentlyUnlockingIndex == -1; }
  };
  static ZibbleRoadData GetZibbleRoad(IEngineItemService& itemService, const ZrUtility& zrUtility);
  static std::vector<ZibbleRoadBlockData> GenerateZibbleRoadBlocks(
      const std::vector<ZibbleRoadBlock>& blocks);
  // Reveals placeholders and retires the blocks the player has completed, in place.
  static void PreProcessZibbleRoad(IEngineItemService& itemService, const ZrUtility& zrUtility,
                                   std::vector<ZibbleRoadBlockData>& blocks);
  static std::vector<UserZibbleRoadBlock> GetZibbleBlocks(IEngineItemService& itemService,
                                                          const std::vector<ZibbleRoadBlockData>& blocks);
  static bool PlayerHasItemsOfDeal(IEngineItemService& itemService, const std::string& dealId);
  static IItemPtr GetItemOfZibbleRoadDeal(IEngineItemService& itemService, const std::string& dealId);
  static DealPtr GetZibbleRoadDealOfItem(IEngineItemService& itemService, const std::string& itemId);
  static ItemRarity GetRarityOfZibbleRoadDeal(IEngineItemService& itemService, const std::string& dealId);

  // ---- loadout cards ----------------------------------------------------------------------
  template <class T>
  static bool IsValidLoadoutDeal(const IShopDeal& deal) {
    return IsValidLoadoutDeal(ImplementerType::Of<T>(), deal);
  }
  static bool IsValidLoadoutDeal(const ImplementerType& type, const IShopDeal& deal);
  template <class T>
  static std::vector<ItemCardData> GetCardDataForOwnedItems(IEngineItemService& itemService,
                                                            const std::vector<std::string>& itemTypes) {
    return GetCardDataForOwnedItems(itemService, ImplementerType::Of<T>(), itemTypes);
  }
  static std::vector<ItemCardData> GetCardDataForOwnedItems(IEngineItemService& itemService,
                                                            const ImplementerType& type,
                                                            const std::vector<std::string>& itemTypes);
  // Owned cards first, then one card per available single-item deal of the prefixes whose
  // item is not owned: LoadoutUnlocking for the selected choice of the current road block,
  // else LoadoutLocked.
  template <class T>
  static std::vector<ItemCardData> GetLoadoutCards(IEngineItemService& itemService,
                                                   const ZrUtility& zrUtility, DateTime time,
                                                   const std::vector<std::string>& dealIdPrefixes,
                                                   const std::vector<std::string>& itemTypes) {
    return GetLoadoutCards(itemService, zrUtility, ImplementerType::Of<T>(), time, dealIdPrefixes, itemTypes);
  }
  template <class T>
  static std::vector<ItemCardData> GetLoadoutCards(IEngineItemService& itemService,
                                                   const ZrUtility& zrUtility, DateTime time,
                                                   const std::string& dealIdPrefix,
                                                   const std::vector<std::string>& itemTypes) {
    return GetLoadoutCards(itemService, zrUtility, ImplementerType::Of<T>(), time,
                           std::vector<std::string>{dealIdPrefix}, itemTypes);
  }
  static std::vector<ItemCardData> GetLoadoutCards(IEngineItemService& itemService,
                                                   const ZrUtility& zrUtility, const ImplementerType& type,
                                                   DateTime time,
                                                   const std::vector<std::string>& dealIdPrefixes,
                                                   const std::vector<std::string>& itemTypes);
};

}  // namespace ZibbleRaiders
