// The road rebuilt from the game data's blocks, the inventory and the stored road choice, the
// lookups between road deals and their items, and the loadout card lists.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders {

using Items::Client::Engine::Sequence;
using Items::ItemImplementers::ItemImplementer;
using Items::ItemImplementers::LoadoutImplementer;
using UI::Loadout::ItemCardState;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

namespace {

// Throws instead of returning null, so the helpers below can use the deal without testing it.
Extensions::DealPtr RequireDeal(Extensions::IEngineItemService& itemService, const std::string& dealId) {
  Extensions::DealPtr deal;
  if (!itemService.TryGetDeal(dealId, deal)) throw Zr::KeyNotFoundException("deal does not exist " + dealId);
  return deal;
}

}  // namespace

// Takes the first known choice in list order. When all are hidden, or there are none, the output
// is reset so that no earlier value survives a false result.
bool UserZibbleRoadBlock::TryGetKnownChoice(ZibbleRoadChoice& choice) const {
  for (const ZibbleRoadChoice& candidate : Choices)
    if (!candidate.IsUnknown) {
      choice = candidate;
      return true;
    }
  choice = {};
  return false;
}

const UserZibbleRoadBlock* Extensions::ZibbleRoadData::CurrentBlock() const {
  // The negative case is tested before the cast, which would otherwise turn it into a huge
  // unsigned index.
  if (CurrentlyUnlockingIndex < 0 || static_cast<std::size_t>(CurrentlyUnlockingIndex) >= ZibbleBlocks.size())
    return nullptr;
  return &ZibbleBlocks[static_cast<std::size_t>(CurrentlyUnlockingIndex)];
}

// Works in three passes: the game data is expanded into choices per block, the player's progress
// is applied to them in place, and the remaining ids are resolved to deals and items. A finished
// block ends up without choices, so the first one that still has some is being unlocked. If none
// has, the index keeps its initial value.
Extensions::ZibbleRoadData Extensions::GetZibbleRoad(IEngineItemService& itemService,
                                                     const ZrUtility& zrUtility) {
  auto gameData = itemService.GetGameData();
  std::vector<ZibbleRoadBlockData> blocks =
      GenerateZibbleRoadBlocks(gameData ? gameData->ZibbleRoad : std::vector<ZibbleRoadBlock>{});
  PreProcessZibbleRoad(itemService, zrUtility, blocks);
  ZibbleRoadData road;
  road.ZibbleBlocks = GetZibbleBlocks(itemService, blocks);
  for (std::size_t i = 0; i < road.ZibbleBlocks.size(); ++i)
    if (!road.ZibbleBlocks[i].Choices.empty()) {
      road.CurrentlyUnlockingIndex = static_cast<std::int32_t>(i);
      break;
    }
  return road;
}

// Simulates the road without knowing the player's picks. If one category adds a, b, c, then d,
// then nothing, its blocks become [a, b, c], [d, hidden, hidden] and [hidden, hidden]: each block
// uses up one entry and passes the rest on as placeholders.
std::vector<Extensions::ZibbleRoadBlockData> Extensions::GenerateZibbleRoadBlocks(
    const std::vector<ZibbleRoadBlock>& blocks) {
  std::vector<ZibbleRoadBlockData> result;
  std::map<std::string, std::vector<std::string>> pool;  // per category, newest at the end
  for (const ZibbleRoadBlock& block : blocks) {
    std::vector<std::string>& choices = pool[block.Category];
    // Stored in reverse, and reversed again when the block is written, so new deals keep their
    // order and stand ahead of the placeholders left from earlier blocks.
    if (block.Additions) choices.insert(choices.end(), block.Additions->rbegin(), block.Additions->rend());
    result.push_back({block.Category, std::vector<std::string>(choices.rbegin(), choices.rend())});
    // What the player did not take comes back hidden; the one deal taken leaves the pool.
    std::fill(choices.begin(), choices.end(), UnknownChoice);
    if (!choices.empty()) choices.erase(choices.begin());
  }
  return result;
}

// Replaces placeholders with real deals as far as the player's progress reveals them. Blocks must
// be visited in road order, because what is passed over in one block fills later blocks of its
// category. For [a, b, c], [d, hidden, hidden] with b owned and no pending choice, the first block
// is emptied, a and c are carried over, and the second becomes [d, c, a].
void Extensions::PreProcessZibbleRoad(IEngineItemService& itemService, const ZrUtility& zrUtility,
                                      std::vector<ZibbleRoadBlockData>& blocks) {
  std::map<std::string, std::vector<std::string>> carried;
  const std::optional<std::string> selected = zrUtility.GetSelectedZibbleRoadChoice();
  const std::int32_t selectedIndex = zrUtility.GetZibbleRoadIndexWhereChoiceWasMade();
  std::string lastCategory;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    ZibbleRoadBlockData& block = blocks[b];
    std::vector<std::string>& choices = block.Choices;
    bool sameAsLast = lastCategory == block.Category;

    // Placeholders, from the end: one drops out after a block whose pending choice keeps it
    // open; the others take the deals the player passed over earlier in the category.
    for (std::size_t j = choices.size(); j-- > 0;) {
      // With a pending choice in [a, b, c] and one of its deals owned, that block keeps two
      // choices, so a following [d, hidden, hidden] shrinks to [d, hidden]. The flag is cleared at
      // once, which limits this to one placeholder per block.
      if (sameAsLast && choices[j] == UnknownChoice) {
        choices.erase(choices.begin() + static_cast<std::ptrdiff_t>(j));
        sameAsLast = false;
        continue;
      }
      auto found = carried.find(block.Category);
      if (found == carried.end() || found->second.empty()) break;
      if (choices[j] == UnknownChoice) {
        // The first carried deal goes into the last placeholder and is removed from the list, so
        // it cannot fill a second one.
        choices[j] = found->second.front();
        found->second.erase(found->second.begin());
      }
    }

    // Worked out before the owned deal is removed below, since that deal may be the selected one
    // and would no longer be found.
    const bool containsSelected = selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) == b &&
                                  selected &&
                                  std::find(choices.begin(), choices.end(), *selected) != choices.end();

    // An owned deal completes the block, unless the player's pending choice is in it.
    for (std::size_t j = choices.size(); j-- > 0;) {
      // Placeholders are skipped before the ownership test, which looks its argument up as a deal
      // id and throws when there is no such deal.
      if (choices[j] == UnknownChoice || !PlayerHasItemsOfDeal(itemService, choices[j])) continue;
      choices.erase(choices.begin() + static_cast<std::ptrdiff_t>(j));
      if (containsSelected) {
        // Not reset afterwards, so later blocks of this category are also recognized as following
        // the open one.
        lastCategory = block.Category;
      } else {
        // Copied before the list is cleared: these are the deals the player passed over, kept for
        // the category's later placeholders.
        carried[block.Category] = choices;
        choices.clear();
      }
      break;
    }
  }
}

// A placeholder that is still left borrows the latest deal seen in its category and stays marked
// as unknown. After [d, c, a], a block of two placeholders gets deal a twice, so even a hidden
// choice has a deal and an item. One with no earlier deal to borrow throws.
std::vector<UserZibbleRoadBlock> Extensions::GetZibbleBlocks(IEngineItemService& itemService,
                                                             const std::vector<ZibbleRoadBlockData>& blocks) {
  std::map<std::string, DealPtr> lastDeal;
  std::vector<UserZibbleRoadBlock> result;
  for (const ZibbleRoadBlockData& block : blocks) {
    std::vector<ZibbleRoadChoice> choices;
    for (const std::string& text : block.Choices) {
      ZibbleRoadChoice choice;
      choice.IsUnknown = text == UnknownChoice;
      if (choice.IsUnknown) {
        auto found = lastDeal.find(block.Category);
        if (found == lastDeal.end())
          throw Zr::InvalidOperationException(
              fmt::format("A hidden road choice of '{0}' comes before any known one", block.Category));
        choice.Deal = found->second;
      } else {
        choice.Deal = itemService.GetDeal(text);
      }
      lastDeal[block.Category] = choice.Deal;
      choice.Item = GetItemOfZibbleRoadDeal(itemService, choice.Deal->Id());
      choices.push_back(std::move(choice));
    }
    result.emplace_back(block.Category, std::move(choices));
  }
  return result;
}

// Each item must be held in at least the deal's quantity: needing 2 and holding 1 gives false. A
// deal without items counts as owned.
bool Extensions::PlayerHasItemsOfDeal(IEngineItemService& itemService, const std::string& dealId) {
  const DealPtr deal = RequireDeal(itemService, dealId);
  Sequence<IItemPtr> items;
  if (!deal->TryGetItems<ItemImplementer>(items)) return true;
  for (const IItemPtr& item : items)
    if (GetItemQuantityOrZero(itemService, item->ItemId()) < item->Quantity()) return false;
  return true;
}

Extensions::IItemPtr Extensions::GetItemOfZibbleRoadDeal(IEngineItemService& itemService,
                                                         const std::string& dealId) {
  const DealPtr deal = RequireDeal(itemService, dealId);
  Sequence<IItemPtr> items;
  // The loop returns on its first pass; it serves to take the first loadout item, and an empty
  // sequence falls through to the exception.
  if (deal->TryGetItems<LoadoutImplementer>(items))
    for (const IItemPtr& item : items) return item;
  throw Zr::InvalidOperationException("deal does not have items " + dealId);
}

// Searches the deals with the road prefix and compares just the first item of each. A prefixed
// deal without items that comes before the match ends the search with an exception.
Extensions::DealPtr Extensions::GetZibbleRoadDealOfItem(IEngineItemService& itemService,
                                                        const std::string& itemId) {
  for (const DealPtr& deal : itemService.GetDeals()) {
    if (!deal->Id().starts_with(ItemIdUtility::ZibbleRoadDealPrefix)) continue;
    Sequence<IItemPtr> items;
    if (!deal->TryGetItems<ItemImplementer>(items))
      throw Zr::InvalidOperationException("Deal (" + deal->Id() + ") does not have any items");
    for (const IItemPtr& item : items) {
      if (item->ItemId() == itemId) return deal;
      break;
    }
  }
  throw Zr::KeyNotFoundException("Unable to get zibble road deal from item " + itemId);
}

ItemRarity Extensions::GetRarityOfZibbleRoadDeal(IEngineItemService& itemService, const std::string& dealId) {
  std::shared_ptr<IItemRarityComponent> rarity;
  if (!GetItemOfZibbleRoadDeal(itemService, dealId)->TryGetComponent(rarity))
    throw Zr::KeyNotFoundException("rarity not found for zibble road deal " + dealId);
  return rarity->Rarity();
}

// Accepts a deal with exactly one item of the given type. Counting stops at the second item, so a
// long list is not walked to its end.
bool Extensions::IsValidLoadoutDeal(const ImplementerType& type, const IShopDeal& deal) {
  Sequence<IItemPtr> items;
  if (!deal.TryGetItems(type, items)) return false;
  std::size_t count = 0;
  for (const IItemPtr& item : items) {
    (void)item;
    if (++count > 1) return false;
  }
  return count == 1;
}

// Owned cards carry no deal, hence the null pointer; hidden items get no card.
std::vector<Extensions::ItemCardData> Extensions::GetCardDataForOwnedItems(
    IEngineItemService& itemService, const ImplementerType& type, const std::vector<std::string>& itemTypes) {
  std::vector<ItemCardData> cards;
  for (const IItemPtr& item : itemService.GetInventory(type, itemTypes))
    if (!ItemIdUtility::IsHidden(item->ItemId()))
      cards.push_back({item, nullptr, ItemCardState::Owned, false, false});
  return cards;
}

// Lists the owned items first, then the available deals whose item the player does not hold yet.
// The road is rebuilt once up front, because it decides which of those deals shows as unlocking.
std::vector<Extensions::ItemCardData> Extensions::GetLoadoutCards(
    IEngineItemService& itemService, const ZrUtility& zrUtility, const ImplementerType& type, DateTime time,
    const std::vector<std::string>& dealIdPrefixes, const std::vector<std::string>& itemTypes) {
  std::vector<ItemCardData> cards = GetCardDataForOwnedItems(itemService, type, itemTypes);
  const ZibbleRoadData road = GetZibbleRoad(itemService, zrUtility);
  const std::optional<std::string> selected = zrUtility.GetSelectedZibbleRoadChoice();
  const UserZibbleRoadBlock* current = road.CurrentBlock();
  for (const DealPtr& deal : itemService.GetDeals()) {
    const bool matches = std::any_of(dealIdPrefixes.begin(), dealIdPrefixes.end(),
                                     [&](const std::string& p) { return deal->Id().starts_with(p); });
    if (!matches || !IsValidLoadoutDeal(type, *deal) || !ExtensionMethods::IsAvailable(*deal, time)) continue;
    Sequence<IItemPtr> items;
    deal->TryGetItems(type, items);
    // Taking the front is valid because IsValidLoadoutDeal, tested above with the same type,
    // passed only deals with exactly one such item.
    const IItemPtr item = items.ToVector().front();
    // Only what the service confirmed counts as owned.
    if (GetItemQuantityOrZero(itemService, item->ItemId()) > 0) continue;
    // A card is unlocking when the player's selected road deal is in the current block and holds
    // the same item. Items are compared rather than the card's own deal id, so another deal for
    // that item is marked as well.
    const bool unlocking =
        !road.IsCompleted() && current && selected &&
        std::any_of(current->Choices.begin(), current->Choices.end(), [&](const ZibbleRoadChoice& choice) {
          return choice.Deal && choice.Deal->Id() == *selected && choice.Item &&
                 choice.Item->ItemId() == item->ItemId();
        });
    cards.push_back({item, deal, unlocking ? ItemCardState::LoadoutUnlocking : ItemCardState::LoadoutLocked,
                     false, false});
  }
  return cards;
}

}  // namespace ZibbleRaiders
