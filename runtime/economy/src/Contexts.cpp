// The purchasing, reward and road contexts of the economy's state graphs.
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"

#include <fmt/format.h>

#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::Store {

// Writes the five values into the existing object, so whoever already holds the current deal sees
// the new one at once instead of keeping the old values.
void PurchasingContext::SetPurchasingData(std::shared_ptr<Items::Client::Engine::IShopDeal> shopDeal,
                                          const std::string& priceName, bool useSubstitutePrice,
                                          std::int32_t purchaseCount, DisplayedChances chances) {
  // The object is missing before the first deal and after a restore with nothing saved; otherwise
  // it is reused.
  if (!m_currentDeal) m_currentDeal = std::make_shared<DealPurchasingData>();
  m_currentDeal->Deal = std::move(shopDeal);
  m_currentDeal->PriceName = priceName;
  m_currentDeal->UseSubstitutePrice = useSubstitutePrice;
  m_currentDeal->PurchaseCount = purchaseCount;
  m_currentDeal->Chances = chances;
}

// Stores a clone rather than the pointer: SetPurchasingData and ChangePurchaseCount write into the
// current object and would otherwise alter the saved deal too. Without a current deal, an earlier
// save is dropped.
void PurchasingContext::SaveCurrentDealForLater() {
  m_savedDeal = m_currentDeal ? m_currentDeal->Clone() : nullptr;
}

// One save serves one restore, because the clone itself becomes the current deal. Restoring again
// without a new save leaves no current deal, and ChangePurchaseCount then throws.
void PurchasingContext::RestoreSavedDeal() {
  m_currentDeal = std::move(m_savedDeal);
  m_savedDeal = nullptr;
}

void PurchasingContext::ChangePurchaseCount(std::int32_t purchaseCount) {
  if (!m_currentDeal) throw Zr::InvalidOperationException("There is no deal to change the purchase count of");
  m_currentDeal->PurchaseCount = purchaseCount;
}

void PurchasingContext::Reflect(Zr::ClassBuilder<PurchasingContext>& c) {
  c.Name("ZibbleRaiders.HSM.Store.PurchasingContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<IPurchasingContext>();
}

}  // namespace ZibbleRaiders::HSM::Store

namespace ZibbleRaiders::HSM::Rewards {

using Items::Client::Engine::IItemPtr;
using Items::Client::Engine::Sequence;
using Items::ItemImplementers::RewardWheelImplementer;

namespace {
// A reward can be shown as a 3D preview or as a currency picture.
bool CanShow(const IItemPtr& item) {
  // The type of the out pointer selects the component asked for. Either one is enough, and a null
  // item counts as not showable.
  std::shared_ptr<IModelPreviewComponent> model;
  std::shared_ptr<ICurrencyPreviewComponent> currency;
  return item && (item->TryGetComponent(model) || item->TryGetComponent(currency));
}
}  // namespace

// Appends to the rewards already held, so Clear must come first when the old ones should go. The
// deal is remembered even when the result is false, which covers both a failed lookup and a deal
// with nothing to show.
bool RewardContext::TryAddItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal) {
  m_rewardsDeal = deal;
  Sequence<IItemPtr> items;
  if (!deal || !deal->TryGetItems<RewardWheelImplementer>(items)) {
    Zr::LogError("Fail to get items with RewardWheelImplementer");
    return false;
  }
  bool added = false;
  for (const IItemPtr& item : items) {
    if (!CanShow(item)) continue;
    // The empty third value marks a reward that was not a duplicate; the rolled path below is what
    // fills it in.
    m_rewards.push_back({item, item->Quantity(), std::nullopt});
    added = true;
  }
  // Not an error: a deal may grant only what has nothing to show (the no-ads ticket).
  if (!added) Zr::LogWarning("Failed to find components in any of the items");
  return added;
}

// A roll points into the chance items in the order the deal returns them: rolls 2, 0, 2 over three
// items add the third, the first and the third again as separate rewards.
bool RewardContext::TryAddRolledItemsFrom(std::shared_ptr<Items::Client::Engine::IShopDeal> deal,
                                          const std::vector<Items::Shared::Models::RollInfo>& rollInfos) {
  m_rewardsDeal = deal;
  std::vector<std::shared_ptr<Items::Client::Engine::IChanceItem>> chances;
  if (!deal || !deal->TryGetChanceItems<RewardWheelImplementer>(chances)) return false;
  bool added = false;
  for (const Items::Shared::Models::RollInfo& roll : rollInfos) {
    // With 3 chance items the valid indexes are 0 to 2, so both -1 and 3 are logged and skipped
    // while the remaining rolls still go through.
    if (roll.RolledIndex < 0 || static_cast<std::size_t>(roll.RolledIndex) >= chances.size()) {
      // The service granted it already; what cannot be shown is reported, not raised.
      Zr::LogError(fmt::format("Rolled index {0} is outside the {1} chance items of deal '{2}'",
                               roll.RolledIndex, chances.size(), deal->Id()));
      continue;
    }
    const auto& chance = chances[static_cast<std::size_t>(roll.RolledIndex)];
    const IItemPtr& item = chance->Item();
    // Tested before the duplicate lookup, so an item that cannot be shown is passed over without
    // raising an error about its duplicate.
    if (!CanShow(item)) continue;
    Reward reward{item, item->Quantity(), std::nullopt};
    if (roll.Duplicate) {
      IItemPtr duplicate;
      // A throw here or below leaves the rewards of the earlier rolls in the list.
      if (!chance->TryGetDuplicate(duplicate))
        throw Zr::AssertionFailedException(
            fmt::format("Failed to get duplicate item instance for item ({0}x)'{1}' in deal '{2}'",
                        item->Quantity(), item->ItemId(), deal->Id()));
      // A prefix test, so an id that continues after the token id is accepted as well. The amount
      // is shown as tokens, which is why another currency is refused.
      if (!duplicate->ItemId().starts_with(ItemIdUtility::ZibbleTokenId))
        throw Zr::AssertionFailedException("Duplicate ItemId ('" + duplicate->ItemId() +
                                           "') != 'item.currency.zibbletoken'");
      reward.DuplicateZibbleTokensAmount = duplicate->Quantity();
    }
    // The reward keeps the rolled item and its own quantity even for a duplicate; the token amount
    // travels beside them.
    m_rewards.push_back(std::move(reward));
    added = true;
  }
  return added;
}

// Resets the deal, the spin index and the list together, so that the next rewards do not mix with
// those of the previous deal.
void RewardContext::Clear() {
  m_rewardsDeal = nullptr;
  m_spinIndex = 0;
  m_rewards.clear();
}

void RewardContext::Reflect(Zr::ClassBuilder<RewardContext>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.RewardContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<IRewardContext>();
}

}  // namespace ZibbleRaiders::HSM::Rewards

namespace ZibbleRaiders::UI::ZibbleRoad {

// Registers the plain IHSMContext as its third base, where the two contexts above register an
// interface of their own.
void ZibbleRoadContext::Reflect(Zr::ClassBuilder<ZibbleRoadContext>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<Kelvora::HSM::IHSMContext>();
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad
