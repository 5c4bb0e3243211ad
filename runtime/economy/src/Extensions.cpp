// The inventory readers, prices and affordability, levels and experience, quests, drops,
// completion flags and class assets of the economy rules.
#include "ZibbleRaiders/Economy/Extensions.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "Saturate.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders {

using EconomyDetail::Saturate;
using Items::Client::Engine::IDealRequirements;
using Items::Client::Engine::Sequence;
using Items::ItemImplementers::CharacterClassConfigImplementer;
using Items::ItemImplementers::ItemImplementer;
using Items::ItemImplementers::LoadoutImplementer;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

namespace {

// A missing item and a missing property both read as 0, so callers such as GetCurrentLevel cannot
// tell an unowned item from one at level 0.
std::int32_t PropertyOrZero(Extensions::IEngineItemService& itemService, const std::string& itemId,
                            const std::string& property) {
  Extensions::IItemPtr item;
  if (!itemService.TryGetInventoryItem<ItemImplementer>(itemId, item)) return 0;
  auto found = item->Properties().find(property);
  return found == item->Properties().end() ? 0 : found->second;
}

// The first must-have item of a deal; null without requirements, a list or an entry.
Extensions::IItemPtr FirstMustHave(const Extensions::IShopDeal& deal) {
  std::shared_ptr<IDealRequirements> requirements;
  Sequence<Extensions::IItemPtr> mustHave;
  if (!deal.TryGetRequirements(requirements) || !requirements->TryGetMustHave<ItemImplementer>(mustHave))
    return nullptr;
  // Returns on the first pass; the loop is just the way to reach the first element, and an empty
  // list falls through to null.
  for (const Extensions::IItemPtr& item : mustHave) return item;
  return nullptr;
}

// Completion is recorded by purchasing a deal. The caller picks the log level, and one report
// function serves the missing deal, the error callback of the purchase and a thrown exception.
void SaveCompletion(Extensions::IEngineItemService& itemService, const std::string& dealId,
                    Zr::LogLevel level) {
  // The level is captured by value, so the callback does not depend on this function's frame if
  // the service calls it after the return.
  auto report = [level](std::int32_t code, const std::string& error) {
    Zr::Log(level, fmt::format("Failed to save tutorial completion: {0} {1}", code, error));
  };
  // Called at start-up: whatever goes wrong is recorded and left, never raised into a
  // failure that would repeat at every start.
  try {
    std::shared_ptr<Extensions::IShopDeal> deal;
    if (!itemService.TryGetDeal(dealId, deal)) {
      // No service code exists for this case or for a caught exception, so 0 is logged in its
      // place.
      report(0, fmt::format("Did not find deal with id '{0}'", dealId));
      return;
    }
    itemService.PurchaseDeal(
        deal, 1, "default", false, nullptr, [](const auto&) {}, report);
  } catch (const Zr::Exception& e) {
    report(0, e.Message());
  }
}

// Finds a part anywhere in the text. An empty part matches any non-empty text, so callers have to
// rule it out first.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  // std::tolower is undefined for negative values other than EOF, and a plain char can be
  // negative; hence the step through unsigned char.
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

// ---- inventory readers ----

std::int32_t Extensions::GetItemQuantityOrZero(IEngineItemService& itemService, const std::string& itemId) {
  // Looks the item up as a plain ItemImplementer, the choice for ids that need no more specific
  // type.
  return GetItemQuantityOrZero(itemService, ImplementerType::Of<ItemImplementer>(), itemId);
}

// The other quantity readers build on this lookup or its siblings: an item that is not in the
// inventory counts as 0 instead of raising an error.
std::int32_t Extensions::GetItemQuantityOrZero(IEngineItemService& itemService, const ImplementerType& type,
                                               const std::string& itemId) {
  IItemPtr item;
  return itemService.TryGetInventoryItem(type, itemId, item) ? item->Quantity() : 0;
}

std::int32_t Extensions::GetMayhemMedals(IEngineItemService& s) {
  return GetItemQuantityOrZero<CurrencyImplementer>(s, ItemIdUtility::MayhemMedalId);
}
std::int32_t Extensions::GetZibbleTokens(IEngineItemService& s) {
  return GetItemQuantityOrZero<CurrencyImplementer>(s, ItemIdUtility::ZibbleTokenId);
}
std::int32_t Extensions::GetZibbleDropKeys(IEngineItemService& s) {
  return GetItemQuantityOrZero(s, ItemIdUtility::ZibbleDropTicketItemId);
}
std::int32_t Extensions::GetDailyScore(IEngineItemService& s) {
  return GetItemQuantityOrZero(s, ItemIdUtility::DailyScoreItemId);
}
std::int32_t Extensions::GetMatchBonusTickets(IEngineItemService& s) {
  return GetItemQuantityOrZero(s, ItemIdUtility::MatchBonusTicketId);
}
std::int32_t Extensions::GetFreeWheelSpins(IEngineItemService& s) {
  return GetItemQuantityOrZero<TicketImplementer>(s, ItemIdUtility::FreeWheelSpinItemId);
}
std::int32_t Extensions::GetAdWheelSpins(IEngineItemService& s) {
  return GetItemQuantityOrZero<TicketImplementer>(s, ItemIdUtility::AdWheelSpinItemId);
}
std::int32_t Extensions::GetCollectedDailyRewardCount(IEngineItemService& s) {
  return GetItemQuantityOrZero(s, ItemIdUtility::DailyLoginBonusWelcomeKeyId);
}

// The count must be exactly 7; an item that is missing or holds any other quantity gives false.
bool Extensions::HasCollectedAllDailyRewards(IEngineItemService& s) {
  IItemPtr item;
  return s.TryGetInventoryItem<ItemImplementer>(ItemIdUtility::DailyLoginBonusWelcomeKeyId, item) &&
         item->Quantity() == 7;
}

// Judged by the no-ads ticket alone: it must be in the inventory with a quantity above 0, so an
// entry that is present but used up does not count.
bool Extensions::GetIsPayingUser(IEngineItemService& s) {
  IItemPtr item;
  return s.TryGetInventoryItem<ItemImplementer>(ItemIdUtility::NoAdsTicketId, item) && item->Quantity() > 0;
}

// The match counters are properties of one account stats item, not quantities; before that item
// exists they read as 0.
std::int32_t Extensions::GetCompletedMatchCount(IEngineItemService& s) {
  return PropertyOrZero(s, ItemIdUtility::AccountStatsKeyId, "completed_matches");
}
std::int32_t Extensions::GetWinsCount(IEngineItemService& s) {
  return PropertyOrZero(s, ItemIdUtility::AccountStatsKeyId, "matches_won");
}

// ---- prices ----

bool Extensions::CanAfford(IEngineItemService& itemService, const IShopDeal& deal,
                           const std::string& priceName) {
  Sequence<IItemPtr> prices;
  try {
    // A missing price can show up as a false result or as an exception, and both mean free. Other
    // exceptions pass through to the caller.
    if (!deal.TryGetPriceItems<ItemImplementer>(priceName, false, prices)) return true;
  } catch (const Zr::KeyNotFoundException&) {
    return true;  // nothing under that name: free
  }
  for (const IItemPtr& price : prices) {
    const std::int32_t quantity = price->Quantity();
    // Checked before the comparison, since any owned quantity would cover a negative price and the
    // deal would look affordable.
    if (quantity < 0)
      throw Zr::FormatException(fmt::format("The deal '{0}' has a malformed price '{1}': {2} of {3}",
                                            deal.Id(), priceName, quantity, price->ItemId()));
    if (GetItemQuantityOrZero(itemService, price->ItemId()) < quantity) return false;
  }
  return true;
}

// Splits a price between the substitute item and the regular one, according to how much of the
// substitute is owned. It throws when the deal, its substitute price or the split cannot be had,
// so call it just for deals known to have a substitute price.
std::vector<Extensions::IItemPtr> Extensions::GetPriceForDealUsingSubstitutePrice(
    IEngineItemService& itemService, const std::string& dealId, const std::string& priceName) {
  DealPtr deal;
  if (!itemService.TryGetDeal(dealId, deal))
    throw Zr::InvalidOperationException("Unable to get deal " + dealId);
  Sequence<IItemPtr> substitute;
  if (!deal->TryGetPriceItems<ItemImplementer>(priceName, true, substitute))
    throw Zr::InvalidOperationException("Unable to get price items for deal" + dealId);
  std::int32_t owned = 0;
  // The first substitute item alone sets the owned amount; with an empty list it stays 0.
  for (const IItemPtr& item : substitute) {
    owned = GetItemQuantityOrZero(itemService, item->ItemId());
    break;
  }
  Sequence<IItemPtr> split;
  if (!deal->TryGetPriceItemsUsingSubstitutePrice<ItemImplementer>(priceName, owned, split))
    throw Zr::InvalidOperationException(
        fmt::format("Unable to get substitute price for deal{0}. SubstituteAmount: {1}", dealId, owned));
  // Copied into a vector, so the caller gets a list of its own.
  return split.ToVector();
}

// Collects the real-money token packs from the smallest to the largest: packs of 500, 80 and 1200
// tokens come back as 80, 500, 1200.
std::vector<Extensions::DealPtr> Extensions::GetZibbleTokenIapDeals(IEngineItemService& itemService) {
  std::vector<std::pair<std::int32_t, DealPtr>> packs;
  for (const DealPtr& deal : itemService.GetDeals()) {
    if (!deal->IsIap() || !deal->Id().starts_with(ItemIdUtility::IapCurrencyDealPrefix)) continue;
    const std::int32_t tokens = ExtensionMethods::GetZibbleTokenAmount(*deal);
    // A deal with the right prefix that grants no tokens is left out. The amount is kept beside
    // the deal so that sorting need not look it up again.
    if (tokens > 0) packs.emplace_back(tokens, deal);
  }
  // Stable, so packs with equal amounts keep the order in which the service lists them.
  std::stable_sort(packs.begin(), packs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DealPtr> deals;
  for (auto& [tokens, deal] : packs) deals.push_back(std::move(deal));
  return deals;
}

// The substitute split applies to the selected road choice alone; any other deal shows its full
// token price, or 0 if it has none.
std::int32_t Extensions::GetTokenPriceForZibbleRoadDeal(IEngineItemService& itemService,
                                                        const ZrUtility& zrUtility, const IShopDeal& deal) {
  const std::optional<std::string> selected = zrUtility.GetSelectedZibbleRoadChoice();
  if (!selected || *selected != deal.Id())
    return ExtensionMethods::GetZibbleTokenPrice(deal, "default", false);
  // After the split, the token entry holds what is left to pay in tokens.
  for (const IItemPtr& item : GetPriceForDealUsingSubstitutePrice(itemService, deal.Id(), "default"))
    if (item->ItemId() == ItemIdUtility::ZibbleTokenId) return item->Quantity();
  return 0;  // the medals owned cover it
}

// ---- levels and experience ----

std::int32_t Extensions::GetCurrentLevel(IEngineItemService& s, const std::string& itemId) {
  return PropertyOrZero(s, itemId, "level");
}
std::int32_t Extensions::GetCurrentExp(IEngineItemService& s, const std::string& itemId) {
  return PropertyOrZero(s, itemId, "exp");
}

namespace {
// The levels table of an item; null without game data.
const std::map<std::int32_t, Items::Shared::Options::LevelOptions>* LevelsOf(
    Extensions::IEngineItemService& itemService, const std::string& itemId,
    std::shared_ptr<Items::Shared::ResponseBodies::GetGameDataResponseBody>& data) {
  // The shared pointer is handed out through the parameter because the returned table lives inside
  // the game data. The caller must keep it as long as it uses the raw pointer.
  data = itemService.GetGameData();
  if (!data) return nullptr;
  auto leveling = data->Leveling.ItemLeveling.find(itemId);
  // Missing game data gives null, but data that lacks this item throws: the two failures reach the
  // callers in different ways.
  if (leveling == data->Leveling.ItemLeveling.end())
    throw Zr::KeyNotFoundException("Item leveling not found for item: " + itemId);
  if (!leveling->second.Levels)
    throw Zr::KeyNotFoundException("Item leveling levels not found for item: " + itemId);
  return leveling->second.Levels.get();
}
}  // namespace

// The experience for a step is stored under the level it leads to: at level 3 the entry for level
// 4 is read. The result is -1 without game data or without a next entry, so test for it before
// using the value as a threshold.
std::int32_t Extensions::GetExpRequiredToLevelUp(IEngineItemService& itemService, const std::string& itemId,
                                                 std::int32_t currentLevel) {
  std::shared_ptr<Items::Shared::ResponseBodies::GetGameDataResponseBody> data;
  const auto* levels = LevelsOf(itemService, itemId, data);
  // At the largest 32-bit value, adding 1 would overflow, so it is treated as having no next
  // level.
  if (!levels || currentLevel == std::numeric_limits<std::int32_t>::max()) return -1;
  auto next = levels->find(currentLevel + 1);
  return next == levels->end() ? -1 : next->second.Exp;
}

// An item is at its maximum when the table has no entry for the next level. Without game data the
// answer is true, which keeps callers from offering a level-up that cannot be looked up. An
// unowned item counts as level 0 and is tested against level 1.
bool Extensions::IsMaxLevel(IEngineItemService& itemService, const std::string& itemId) {
  const std::int32_t level = GetCurrentLevel(itemService, itemId);
  std::shared_ptr<Items::Shared::ResponseBodies::GetGameDataResponseBody> data;
  const auto* levels = LevelsOf(itemService, itemId, data);
  if (!levels || level == std::numeric_limits<std::int32_t>::max()) return true;
  return !levels->contains(level + 1);
}

// Adds the rest of the starting level, the full cost of the levels between and the experience
// gained in the last one. With 100 needed for level 2 and 200 for level 3, going from level 1 with
// 30 to level 3 with 20 gives 70 + 200 + 20 = 290.
std::int32_t Extensions::CalculateTotalExperienceGain(IEngineItemService& itemService,
                                                      const std::string& itemId, std::int32_t levelBefore,
                                                      std::int32_t levelAfter, std::int32_t expBefore,
                                                      std::int32_t expAfter) {
  if (levelAfter < levelBefore) Zr::LogError("levelAfter should be greater than or equal to levelBefore.");
  // Within one level the difference is enough and no table is needed, so this works without game
  // data. The subtraction is done in 64 bits because two 32-bit values can differ by more than 32
  // bits hold.
  if (levelBefore == levelAfter) return Saturate(std::int64_t{expAfter} - expBefore);

  std::shared_ptr<Items::Shared::ResponseBodies::GetGameDataResponseBody> data;
  const auto* levels = LevelsOf(itemService, itemId, data);
  // The cost of leaving a level, or -1 when it is unknown, the same marker GetExpRequiredToLevelUp
  // returns. The level is 64 bits wide so that adding 1 cannot overflow.
  auto required = [&](std::int64_t level) -> std::int64_t {
    if (!levels) return -1;
    auto next = levels->find(static_cast<std::int32_t>(level + 1));
    return level + 1 > std::numeric_limits<std::int32_t>::max() || next == levels->end() ? -1
                                                                                         : next->second.Exp;
  };
  // What was still missing in the starting level; the sum stays in 64 bits until the final
  // Saturate.
  std::int64_t sum = std::int64_t{required(levelBefore)} - expBefore;
  if (levelAfter <= levelBefore) return Saturate(sum);
  // The levels strictly between: looked up while the table can hold them, the rest are
  // missing entries (-1 each), counted at once so a malformed level cannot stall the client.
  const std::int64_t lastListed = levels && !levels->empty() ? levels->rbegin()->first : 0;
  std::int64_t level = std::int64_t{levelBefore} + 1;
  for (; level < levelAfter && level <= lastListed; ++level) sum += required(level);
  // If the table ends at level 3 and the target is 6, the loop stops with level at 4, and levels 4
  // and 5 are charged here as 6 - 4 = 2 missing entries.
  if (level < levelAfter) sum -= levelAfter - level;
  sum += expAfter;
  return Saturate(sum);
}

// Counts from level 1 with no experience: at level 3 with 20, and costs of 100 and 200, the total
// is 320. At level 1 it is simply the current experience.
std::int32_t Extensions::GetTotalExperience(IEngineItemService& itemService, const std::string& itemId) {
  const std::int32_t level = GetCurrentLevel(itemService, itemId);
  // An unowned item has level 0 and is answered here, before the table lookup that could throw for
  // it.
  if (level <= 0) return 0;
  return CalculateTotalExperienceGain(itemService, itemId, 1, level, 0, GetCurrentExp(itemService, itemId));
}

// Sums the character classes in 64 bits, so several large totals cannot overflow before the result
// is narrowed. A class that is not owned adds 0.
std::int32_t Extensions::GetTotalCombinedCharacterExperience(IEngineItemService& itemService) {
  std::int64_t total = 0;
  for (const std::string& classId : ItemIdUtility::CharacterClassItemIds)
    total += GetTotalExperience(itemService, classId);
  return Saturate(total);
}

// ---- quests and drops ----

std::vector<QuestData> Extensions::GetQuests(IEngineItemService& itemService) {
  std::vector<QuestData> quests;
  for (const DealPtr& deal : itemService.GetDeals()) {
    const bool isQuest =
        std::any_of(ItemIdUtility::QuestDealPrefixes.begin(), ItemIdUtility::QuestDealPrefixes.end(),
                    [&](const std::string& prefix) { return deal->Id().starts_with(prefix); });
    if (!isQuest) continue;
    IItemPtr progress = FirstMustHave(*deal);
    if (!progress) continue;  // a quest needs a progress item
    QuestData quest;
    quest.ProgressItem = progress;
    quest.TextLocalizationEntry = deal->Description();
    // This text has a placeholder for the score to reach, so the required quantity goes along as
    // its argument.
    if (deal->Description() == "DailyScoreQuest")
      quest.LocalizationStringArgs = std::vector<std::int32_t>{progress->Quantity()};
    quest.AddStep(progress->Quantity(), deal);
    quests.push_back(std::move(quest));
  }
  // Appended even when no daily win deal qualified; the last quest can therefore have no steps and
  // a null progress item.
  quests.push_back(GetDailyWinChainQuest(itemService));
  return quests;
}

std::vector<Extensions::DealPtr> Extensions::GetDailyWinRewardsDeals(IEngineItemService& itemService) {
  std::vector<DealPtr> deals;
  for (const DealPtr& deal : itemService.GetDeals())
    if (deal->Id().starts_with(ItemIdUtility::DailyWinRewardDealPrefix)) deals.push_back(deal);
  return deals;
}

// Joins the daily win deals into one quest whose steps are the ticket counts they require. Deals
// requiring 1, 3 and 3 tickets give the steps 1 and 3, with the first of the two deals at 3 kept.
QuestData Extensions::GetDailyWinChainQuest(IEngineItemService& itemService) {
  QuestData chain;
  for (const DealPtr& deal : GetDailyWinRewardsDeals(itemService)) {
    std::shared_ptr<IDealRequirements> requirements;
    Sequence<IItemPtr> mustHave;
    if (!deal->TryGetRequirements(requirements) || !requirements->TryGetMustHave<ItemImplementer>(mustHave))
      continue;
    for (const IItemPtr& item : mustHave) {
      if (item->ItemId() != ItemIdUtility::DailyWinTicketId) continue;
      // The item of the first matching deal stands for the whole chain, so its quantity is that
      // deal's count and not the chain's goal; MaxProgress gives the highest step.
      if (!chain.ProgressItem) chain.ProgressItem = item;
      chain.AddStep(item->Quantity(), deal);  // a second deal at the same count is skipped
      // One deal adds at most one step, even if it lists the ticket twice.
      break;
    }
  }
  return chain;
}

// Counts the owned keys plus at most one drop from the daily win rewards: with 3 keys the answer
// is 4, whether one or several of those deals can be claimed now.
std::int32_t Extensions::GetAvailableZibbleDrops(IEngineItemService& itemService) {
  std::int32_t drops = GetZibbleDropKeys(itemService);
  // The requirements are checked before the price, and the first deal that passes both ends the
  // search.
  for (const DealPtr& deal : GetDailyWinRewardsDeals(itemService))
    if (ExtensionMethods::MeetsRequirements(*deal, itemService) && CanAfford(itemService, *deal, "default"))
      return EconomyDetail::SaturatingAdd(drops, 1);
  return drops;
}

// ---- completion flags ----

bool Extensions::IsTutorialCompleted(IEngineItemService& itemService) {
  IItemPtr item;
  return itemService.TryGetInventoryItem<ItemImplementer>(ItemIdUtility::TutorialCompletedTicketId, item);
}

bool Extensions::IsPracticeMatchCompleted(IEngineItemService& itemService) {
  IItemPtr item;
  return itemService.TryGetInventoryItem<ItemImplementer>(ItemIdUtility::PracticeMatchCompletedTicketId,
                                                          item);
}

// A failure here is logged as a warning, while the practice match below logs its own as an error;
// neither returns a result to the caller.
void Extensions::SaveTutorialCompletion(IEngineItemService& itemService) {
  SaveCompletion(itemService, ItemIdUtility::TutorialCompletionDealId, Zr::LogLevel::Warning);
}

void Extensions::SavePracticeMatchCompletion(IEngineItemService& itemService) {
  SaveCompletion(itemService, ItemIdUtility::PracticeMatchCompletionDealId, Zr::LogLevel::Error);
}

// ---- class and cosmetic assets ----

ClassConfigReference Extensions::GetClassConfigAsset(IEngineItemService& itemService,
                                                     std::string_view className) {
  // An empty name would match the first class id in the search below and return an arbitrary
  // class.
  if (className.empty()) throw Zr::ArgumentNullException("className");
  // The name may be any part of a class id in any letter case; when several ids contain it, the
  // first in the list wins.
  for (const std::string& classId : ItemIdUtility::CharacterClassItemIds)
    if (ContainsIgnoringCase(classId, className))
      return itemService.GetItem<CharacterClassConfigImplementer>(classId)
          ->GetComponent<IClassConfigComponent>()
          ->ClassConfig();
  throw Zr::KeyNotFoundException(
      fmt::format("Can not find item.characterclass for class named: \"{0}\"", className));
}

// No id, an empty id and an item without a model template all give an empty string, so a slot with
// nothing equipped needs no special handling by the caller.
std::string Extensions::GetCosmeticItemTemplate(IEngineItemService& itemService,
                                                const std::optional<std::string>& itemId) {
  if (!itemId || itemId->empty()) return {};
  std::shared_ptr<IModelTemplateComponent> model;
  if (!itemService.GetItem<LoadoutImplementer>(*itemId)->TryGetComponent(model)) return {};
  return model->Template();
}

void Extensions::LogWarn(std::string_view message) { Zr::LogWarning(message); }

// ---- quest values ----

bool QuestData::AddStep(std::int32_t threshold, std::shared_ptr<Items::Client::Engine::IShopDeal> deal) {
  for (const auto& [existing, step] : RewardPerProgress)
    if (existing == threshold) return false;
  RewardPerProgress.emplace_back(threshold, std::move(deal));
  return true;
}

// Scans all the steps because they are not sorted: 5, 1, 3 gives 5. A quest without steps gives 0.
std::int32_t QuestData::MaxProgress() const {
  std::int32_t max = 0;
  for (const auto& [threshold, deal] : RewardPerProgress) max = std::max(max, threshold);
  return max;
}

}  // namespace ZibbleRaiders
