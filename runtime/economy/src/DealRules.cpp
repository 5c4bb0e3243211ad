// The deal rules of ExtensionMethods: the window, the requirements, currency prices and amounts,
// the rarity named by a deal id and the class default configurations.
#include "ZibbleRaiders/Economy/DealExtensions.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include <ZibbleRaiders/Simulation/Configs/CharacterConfigs.h>
#include <ZibbleRaiders/Simulation/Configs/CombatConfigs.h>
#include <ZibbleRaiders/Simulation/Prototypes/WeaponPrototypes.h>
#include <simkit/Assets.h>

#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::Utils::Extensions {

using Items::Client::Engine::IDealRequirements;
using Items::Client::Engine::IEngineItemService;
using Items::Client::Engine::IItemPtr;
using Items::Client::Engine::IShopDeal;
using Items::Client::Engine::Sequence;
using Items::ItemImplementers::ItemImplementer;

namespace {

// The first entry of `currencyId` in a price list and its quantity; a negative quantity is a
// malformed price, refused rather than read as a credit.
bool FindPrice(const IShopDeal& deal, const std::string& currencyId, const std::string& priceName,
               bool substitute, std::int32_t& amount) {
  // Cleared before the lookup, because the Get...Price methods ignore the result and return this
  // value as it stands.
  amount = 0;
  Sequence<IItemPtr> prices;
  if (!deal.TryGetPriceItems<CurrencyImplementer>(priceName, substitute, prices)) return false;
  for (const IItemPtr& item : prices) {
    // The first entry of the currency decides; later ones are not added. Entries of other
    // currencies are passed over before their quantity is looked at.
    if (item->ItemId() != currencyId) continue;
    const std::int32_t quantity = item->Quantity();
    if (quantity < 0)
      throw Zr::FormatException(fmt::format("The deal '{0}' has a malformed price '{1}': {2} of {3}",
                                            deal.Id(), priceName, quantity, currencyId));
    amount = quantity;
    return true;
  }
  return false;
}

// Returns the first matching entry, not a sum: a deal listing 50 and then 20 of the currency
// yields 50. Without currency items or a match the amount is 0.
std::int32_t GrantedAmount(const IShopDeal& deal, const std::string& currencyId) {
  Sequence<IItemPtr> items;
  if (!deal.TryGetItems<CurrencyImplementer>(items)) return 0;
  for (const IItemPtr& item : items)
    if (item->ItemId() == currencyId) return item->Quantity();
  return 0;
}

// Follows the reference from prototype to weapon component to weapon config and gives null at the
// first link that is missing, so callers must test the result.
const Simulation::WeaponConfig* ConfigOfPrototype(Simkit::AssetRef<Simkit::EntityPrototype> prototypeRef,
                                                  const Simkit::AssetDB& assets) {
  const auto* prototype = assets.Find<Simkit::EntityPrototype>(prototypeRef);
  if (prototype == nullptr) return nullptr;
  const auto* weapon = prototype->FindComponentPrototype<Simulation::WeaponPrototype>();
  if (weapon == nullptr) return nullptr;
  return assets.Find<Simulation::WeaponConfig>(weapon->WeaponConfig);
}

}  // namespace

// The start belongs to the window and the end does not: with start 10 and end 20, times 10 to 19
// are available and 20 is not. A missing bound leaves that side open.
bool ExtensionMethods::IsAvailable(const IShopDeal& deal, DealTime time) {
  if (const auto start = deal.StartTime(); start && time < *start) return false;
  if (const auto end = deal.EndTime()) return time < *end;
  return true;
}

// The deal passes when the inventory holds enough of each must-have item and stays below the
// quantity of each must-not-have item. An item that is not owned counts as 0, and a deal without
// requirements passes.
bool ExtensionMethods::MeetsRequirements(const IShopDeal& deal, IEngineItemService& itemService) {
  std::shared_ptr<IDealRequirements> requirements;
  if (!deal.TryGetRequirements(requirements)) return true;
  Sequence<IItemPtr> mustHave;
  // Owning exactly the required quantity is enough: a must-have of 3 passes with 3 owned and fails
  // with 2.
  if (requirements->TryGetMustHave<ItemImplementer>(mustHave))
    for (const IItemPtr& item : mustHave)
      if (ZibbleRaiders::Extensions::GetItemQuantityOrZero(itemService, item->ItemId()) < item->Quantity())
        return false;
  Sequence<IItemPtr> mustNotHave;
  // The quantity is the first count that blocks the deal: an entry of 1 blocks as soon as one is
  // owned, while an entry of 5 still lets 4 pass.
  if (requirements->TryGetMustNotHave<ItemImplementer>(mustNotHave))
    for (const IItemPtr& item : mustNotHave)
      if (ZibbleRaiders::Extensions::GetItemQuantityOrZero(itemService, item->ItemId()) >= item->Quantity())
        return false;
  return true;
}

// Gives 0 both for a price of 0 and for a deal without a medal price. A negative price throws out
// of FindPrice.
std::int32_t ExtensionMethods::GetMayhemMedalPrice(const IShopDeal& deal, const std::string& priceName,
                                                   bool substitute) {
  std::int32_t amount = 0;
  FindPrice(deal, ItemIdUtility::MayhemMedalId, priceName, substitute, amount);
  return amount;
}

// Like the medal price, 0 can mean that no token price exists; use TryGetZibbleTokenPrice where
// the two cases must be told apart.
std::int32_t ExtensionMethods::GetZibbleTokenPrice(const IShopDeal& deal, const std::string& priceName,
                                                   bool substitute) {
  std::int32_t amount = 0;
  FindPrice(deal, ItemIdUtility::ZibbleTokenId, priceName, substitute, amount);
  return amount;
}

// Returns true for a listed price of 0 as well; on false the amount is 0.
bool ExtensionMethods::TryGetZibbleTokenPrice(const IShopDeal& deal, std::int32_t& amount,
                                              const std::string& priceName, bool substitute) {
  return FindPrice(deal, ItemIdUtility::ZibbleTokenId, priceName, substitute, amount);
}

// Reads what the deal grants, not what it costs; the prices above come from a separate list.
std::int32_t ExtensionMethods::GetMayhemMedalAmount(const IShopDeal& deal) {
  return GrantedAmount(deal, ItemIdUtility::MayhemMedalId);
}

std::int32_t ExtensionMethods::GetZibbleTokenAmount(const IShopDeal& deal) {
  return GrantedAmount(deal, ItemIdUtility::ZibbleTokenId);
}

bool ExtensionMethods::TryGetDealRarity(const IShopDeal& deal, ItemRarity& rarity) {
  return TryGetDealRarity(deal.Id(), rarity);
}

// Takes the first word in table order that occurs anywhere in the id, whatever its position there.
// An id containing "uncommon" stops at the first entry and never reaches "common". The match is
// case-sensitive.
bool ExtensionMethods::TryGetDealRarity(std::string_view dealId, ItemRarity& rarity) {
  // "uncommon" first: it contains "common".
  static const std::array<std::pair<std::string_view, ItemRarity>, 5> kWords{
      {{"uncommon", ItemRarity::Uncommon},
       {"common", ItemRarity::Common},
       {"rare", ItemRarity::Rare},
       {"epic", ItemRarity::Epic},
       {"legendary", ItemRarity::Legendary}}};
  for (const auto& [word, value] : kWords)
    if (dealId.find(word) != std::string_view::npos) {
      rarity = value;
      return true;
    }
  // Set even on failure, so a caller that ignores the result works with Common; the false return
  // tells this apart from an id that names it.
  rarity = ItemRarity::Common;
  return false;
}

// Looks up the daily score among the must-have items and returns the quantity of the first match.
// The 0 for a missing requirement reads the same as a required score of 0.
std::int32_t ExtensionMethods::GetRequiredDailyScore(const IShopDeal& deal) {
  std::shared_ptr<IDealRequirements> requirements;
  Sequence<IItemPtr> mustHave;
  if (!deal.TryGetRequirements(requirements) || !requirements->TryGetMustHave<ItemImplementer>(mustHave))
    return 0;
  for (const IItemPtr& item : mustHave)
    if (item->ItemId() == ItemIdUtility::DailyScoreItemId) return item->Quantity();
  return 0;
}

// Null when a link from the default weapon to its config is missing; the utility lookup below
// resolves its reference the same way.
const Simulation::WeaponConfig* ExtensionMethods::GetDefaultWeaponConfig(
    const Simulation::ClassConfig& classConfig, const Simkit::AssetDB& assets) {
  return ConfigOfPrototype(classConfig.DefaultWeapon, assets);
}

const Simulation::WeaponConfig* ExtensionMethods::GetDefaultUtilityConfig(
    const Simulation::ClassConfig& classConfig, const Simkit::AssetDB& assets) {
  return ConfigOfPrototype(classConfig.DefaultUtility, assets);
}

}  // namespace ZibbleRaiders::Utils::Extensions
