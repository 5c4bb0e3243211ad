/*
 * Runs the reward wheel's states: a check whether spins are left, a popup that sells spins, a
 * check for a free spin and a popup that offers free or ad-paid spins. The first check reads the
 * reward context and hands the next deal to the wheel context. Both popups work on the purchasing
 * context's current deal: the paid one changes its count, the free one replaces the deal with its
 * own. A state must record its data before it exits, since the exit passes control to whatever the
 * flow has next.
 */
#include "ZibbleRaiders/UI/Rewards/RewardWheelStates.h"

#include <cmath>

#include "Engine/Localization.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::Rewards {

namespace Points = Kelvora::HSM::Attributes;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

void RewardWheelContext::Reflect(Zr::ClassBuilder<RewardWheelContext>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.RewardWheelContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<IRewardWheelContext>();
}

// --- the checks ----------------------------------------------------------------------------------

void CheckSpinsCompleted::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  // Both contexts are looked up once and are required here, because OnStateEnter uses them without
  // a null test.
  m_rewardContext = FindContext<IRewardContext>();
  if (!m_rewardContext) throw Zr::AssertionFailedException("Unable to retrieve IRewardContext");
  m_wheelContext = FindContext<IRewardWheelContext>();
  if (!m_wheelContext) throw Zr::AssertionFailedException("Unable to retrieve IRewardWheelContext");
}

void CheckSpinsCompleted::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  // With three rewards, indexes 0, 1 and 2 take the incomplete exit and 3 takes the completed one.
  // With no rewards 0 < 0 fails, so the check completes at once. The index is not advanced here.
  if (m_rewardContext->SpinIndex() < m_rewardContext->RewardCount()) {
    m_wheelContext->SetWheelDeal(m_rewardContext->RewardsDeal());
    Exit(m_incomplete);
    return;
  }
  // Reset before leaving, so that the next set of rewards starts from its first spin.
  m_rewardContext->SetSpinIndex(0);
  Exit(m_completed);
}

void CheckSpinsCompleted::Reflect(Zr::ClassBuilder<CheckSpinsCompleted>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.CheckSpinsCompleted")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&CheckSpinsCompleted::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckSpinsCompleted::m_completed>("m_completed", Points::StateOutPoint, {"Completed"})
      .Point<&CheckSpinsCompleted::m_incomplete>("m_incomplete", Points::StateOutPoint, {"Incomplete"});
}

// --- the paid spins popup --------------------------------------------------------------------------

namespace {
// Both popups write their texts through this, so a text that is not set is skipped rather than an
// error.
void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}
}  // namespace

void WheelPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                    const std::string&) {
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_purchasingContext) || !m_purchasingContext)
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_wheelContext) || !m_wheelContext)
    throw Zr::AssertionFailedException("Unable to retrieve IRewardWheelContext");
  // The button is required because UpdateButton uses it without a null test. A missing slider or
  // text is tolerated.
  if (!m_purchaseButton.Get())
    throw Zr::RequiredComponentMissingException("WheelPopup could not get its purchase button from " +
                                                GetGameObject().Name());
}

// The slider value is cut toward zero and then raised to at least 1: 3.9 gives 3, and 0.4 gives 0,
// which becomes 1. Without a slider the count is 1.
std::int32_t WheelPopup::PurchaseCount() const {
  auto* slider = m_slider.Get();
  return slider ? std::max(1, static_cast<std::int32_t>(std::trunc(slider->Value()))) : 1;
}

// The order matters: UpdateSpinCount writes the count into the purchasing context, and
// UpdateButton then reads it back to work out the price.
void WheelPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  UpdateSpinCount();
  UpdateButton();
  // The flag keeps a repeated entry from adding the handler twice, which would run each slider
  // change twice.
  if (auto* slider = m_slider.Get(); slider && !m_listening) {
    slider->OnValueChanged() += Zr::Delegate<void(float)>::Bind<&WheelPopup::OnSliderChanged>(this);
    m_listening = true;
  }
  Refresh();
}

void WheelPopup::OnStateExit(Kelvora::HSM::IExitPoint*) {
  if (auto* slider = m_slider.Get(); slider && m_listening)
    slider->OnValueChanged() -= Zr::Delegate<void(float)>::Bind<&WheelPopup::OnSliderChanged>(this);
  // Cleared even when the slider is gone, so that the next entry can subscribe again.
  m_listening = false;
}

// The value passed in is ignored. PurchaseCount reads the slider again, which keeps the rounding
// and the minimum in one place.
void WheelPopup::OnSliderChanged(float) {
  UpdateSpinCount();
  UpdateButton();
}

void WheelPopup::UpdateSpinCount() {
  const std::int32_t count = PurchaseCount();
  SetText(m_countText, "X" + std::to_string(count));
  // Without a current deal only the text changes, as there is no purchase whose count could be
  // set.
  if (m_purchasingContext->CurrentDeal()) m_purchasingContext->ChangePurchaseCount(count);
}

// Prices the deal in the context, not the slider: at 50 tokens a spin and a count of 3 the total
// is 150. A balance of exactly 150 is enough, 149 is not. Without a deal the unit price and the
// total are 0.
void WheelPopup::UpdateButton() {
  auto current = m_purchasingContext->CurrentDeal();
  const std::int32_t unit =
      current && current->Deal ? ExtensionMethods::GetZibbleTokenPrice(*current->Deal, "default", false) : 0;
  m_total = (current ? current->PurchaseCount : 1) * unit;
  // Without an item service the balance is unknown and counts as too low, so a click leads to
  // "AddTokens".
  m_canAfford = m_itemService && Extensions::GetZibbleTokens(*m_itemService) >= m_total;
  auto* button = m_purchaseButton.Get();
  button->SetPrice(m_total, m_canAfford);
  // This method runs on every slider change, so the click handler is added the first time only. A
  // second one would make a single click exit the state twice.
  if (!m_buttonBound) {
    button->OnClick() += Zr::Delegate<void()>::Bind<&WheelPopup::OnPurchaseClicked>(this);
    m_buttonBound = true;
  }
}

// Too few tokens lead to the token offers instead of a purchase that would be refused.
void WheelPopup::OnPurchaseClicked() { OnExitState(m_canAfford ? "Purchase" : "AddTokens"); }

// Fills in the header and the chances of the current deal. Without a deal the texts keep what they
// showed before.
void WheelPopup::Refresh() {
  auto current = m_purchasingContext->CurrentDeal();
  if (!current || !current->Deal) return;
  const auto& deal = *current->Deal;
  SetText(m_headerText,
          m_localization ? m_localization->GetLocalizedString("General", deal.Name()) : deal.Name());
  // The order ties each chance to the text at the same index in m_chanceTexts, so the texts must
  // be listed from common to legendary.
  const std::int32_t chances[] = {current->Chances.Common, current->Chances.Uncommon, current->Chances.Rare,
                                  current->Chances.Epic, current->Chances.Legendary};
  // Bounded by both lists: with three texts only the first three chances are shown, and texts
  // after the fifth are left alone.
  for (std::size_t i = 0; i < m_chanceTexts.size() && i < 5; ++i) {
    auto* text = m_chanceTexts[i].Get();
    if (!text) continue;
    // A rarity that cannot come up is hidden rather than shown as "0%". The object is switched on
    // again when a later deal has a chance for it.
    text->GetGameObject().SetActive(chances[i] > 0);
    if (chances[i] > 0) text->SetText(std::to_string(chances[i]) + "%");
  }
}

void WheelPopup::Reflect(Zr::ClassBuilder<WheelPopup>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.WheelPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&WheelPopup::m_headerText>("m_headerText")
      .Field<&WheelPopup::m_countText>("m_countText")
      .Field<&WheelPopup::m_slider>("m_slider")
      .Field<&WheelPopup::m_purchaseButton>("m_purchaseButton")
      .Field<&WheelPopup::m_chanceTexts>("m_chanceTexts")
      .Inject<&WheelPopup::m_itemService>("m_itemService")
      .Inject<&WheelPopup::m_localization>("m_localization");
}

// --- the free spin -------------------------------------------------------------------------------

void CheckFreeSpins::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  // A missing item service counts as no free spin and takes the false exit.
  Exit(m_itemService && Extensions::GetFreeWheelSpins(*m_itemService) >= 1 ? m_true : m_false);
}

void CheckFreeSpins::Reflect(Zr::ClassBuilder<CheckFreeSpins>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.Rewards.CheckFreeSpins")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckFreeSpins::m_itemService>("m_itemService")
      .Point<&CheckFreeSpins::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckFreeSpins::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckFreeSpins::m_false>("m_false", Points::StateOutPoint, {"False"});
}

namespace {
template <class T>
using AdHandler = typename Kelvora::Events::Abstractions::EventHandlers<T>::Handler;
}  // namespace

void FreeWheelPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                        const std::string&) {
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_purchasingContext) || !m_purchasingContext)
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

// The ad handlers are registered first, so a change in ad availability from here on reaches
// Refresh. Until m_deal is set, Refresh returns without doing anything.
void FreeWheelPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  Register(true);
  m_deal.reset();
  if (!m_itemService || !m_itemService->TryGetDeal(m_freeWheelDealKey, m_deal) || !m_deal) {
    // The server offers no free wheel: nothing to spin, so the popup closes instead of failing.
    Zr::LogError("Failed to acquire free wheel deal");
    // Left null so that an ad event arriving before the exit unregisters the handlers finds
    // nothing to refresh.
    m_deal.reset();
    OnExitState("Close");
    return;
  }
  Refresh();
}

void FreeWheelPopup::OnStateExit(Kelvora::HSM::IExitPoint*) { Register(false); }
// Covers a popup destroyed without leaving its state. After a normal exit this call changes
// nothing.
void FreeWheelPopup::OnDestroy() { Register(false); }

// m_registered makes repeated calls harmless, so the exit and the destruction can both unregister.
void FreeWheelPopup::Register(bool add) {
  if (add == m_registered) return;
  m_registered = add;
  // The handlers are built afresh on each call, so removal relies on one bound to the same method
  // and object being equal to the one added.
  auto available =
      AdHandler<Managers::EventRewardedVideoOnAdAvailable>::Bind<&FreeWheelPopup::OnAdAvailable>(this);
  auto unavailable =
      AdHandler<Managers::EventRewardedVideoOnAdUnavailable>::Bind<&FreeWheelPopup::OnAdUnavailable>(this);
  using Managers::EventManager;
  if (add) {
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdAvailable>(available);
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdUnavailable>(unavailable);
  } else {
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdAvailable>(available);
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdUnavailable>(unavailable);
  }
}

void FreeWheelPopup::OnAdAvailable(Managers::EventRewardedVideoOnAdAvailable&) { Refresh(); }
void FreeWheelPopup::OnAdUnavailable(Managers::EventRewardedVideoOnAdUnavailable&) { Refresh(); }

// Free spins come before ad spins. With 2 free and 3 ad spins the free button shows and the price
// is "default". With 0 and 3 the ad button shows "3" and the price is "ad". With neither, both
// buttons are hidden.
void FreeWheelPopup::Refresh() {
  if (!m_deal || !m_itemService) return;
  auto show = [](const Zr::Engine::Ref<Zr::Engine::UI::Button>& button, bool shown) {
    if (auto* b = button.Get()) b->GetGameObject().SetActive(shown);
  };
  std::string priceName;
  if (Extensions::GetFreeWheelSpins(*m_itemService) > 0) {
    show(m_freeButton, true);
    show(m_adButton, false);
    priceName = "default";
  } else {
    show(m_freeButton, false);
    const std::int32_t adSpins = Extensions::GetAdWheelSpins(*m_itemService);
    if (adSpins <= 0) {
      show(m_adButton, false);
      // Returns before SetPurchasingData, so the deal is only previewed and the purchasing context
      // keeps what it held.
      ShowPreview(m_deal);
      return;
    }
    show(m_adButton, true);
    SetText(m_adButtonText, std::to_string(adSpins));
    // While no ad is ready the button stays visible but cannot be pressed. The ad events call
    // Refresh again, which updates this.
    if (auto* button = m_adButton.Get())
      button->SetInteractable(m_adManager &&
                              m_adManager->IsAdAvailable(Managers::AdType::RewardedVideo,
                                                         Managers::AdMediationManager::StorePlacementName));
    priceName = "ad";
  }
  m_purchasingContext->SetPurchasingData(m_deal, priceName, false, 1, {});
  auto current = m_purchasingContext->CurrentDeal();
  // The preview follows the deal the context now holds, and falls back to m_deal only if the
  // context reports no current deal.
  ShowPreview(current ? current->Deal : m_deal);
}

void FreeWheelPopup::ShowPreview(const std::shared_ptr<Items::Client::Engine::IShopDeal>& deal) {
  if (!deal) return;
  SetText(m_previewText,
          m_localization ? m_localization->GetLocalizedString("General", deal->Name()) : deal->Name());
}

void FreeWheelPopup::Reflect(Zr::ClassBuilder<FreeWheelPopup>& c) {
  c.Name("ZibbleRaiders.HSM.Rewards.FreeWheelPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&FreeWheelPopup::m_freeWheelDealKey>("m_freeWheelDealKey")
      .Field<&FreeWheelPopup::m_freeButton>("m_freeButton")
      .Field<&FreeWheelPopup::m_adButton>("m_adButton")
      .Field<&FreeWheelPopup::m_adButtonText>("m_adButtonText")
      .Field<&FreeWheelPopup::m_previewText>("m_previewText")
      .Inject<&FreeWheelPopup::m_itemService>("m_itemService")
      .Inject<&FreeWheelPopup::m_adManager>("m_adManager")
      .Inject<&FreeWheelPopup::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::HSM::Rewards
