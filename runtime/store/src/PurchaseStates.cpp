/*
 * Implements the graph states that carry out a store step and leave through one of their exit
 * points. States that wait for an outcome subscribe on entry and unsubscribe when it arrives or
 * the state exits. The two purchase states clear the shared reward context on entry and fill it on
 * success, while failure texts go into the message popup context for a popup to show. The other
 * states answer a question about ads, the inventory or the store, or send one request to the item
 * service.
 */
#include "ZibbleRaiders/UI/Store/PurchaseStates.h"

#include <fmt/format.h>

#include "Engine/Localization.h"
#include "ZibbleRaiders/CrashCloud/CrashCloudCrashReporter.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Events/EventManager.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::Store {

namespace Points = Kelvora::HSM::Attributes;
using Managers::EventManager;
// Short name for the delegate type the event manager takes for event T; PlayAd and
// CheckAdAvailability bind their methods to it.
template <class T>
using Handler = typename Kelvora::Events::Abstractions::EventHandlers<T>::Handler;

namespace {

constexpr const char* Table = "General";

// Turns a context that was not found into an exception during initialization, so the states can
// use their contexts later without null tests.
template <class T>
std::shared_ptr<T> Required(const std::shared_ptr<T>& context, const char* name) {
  if (!context) throw Zr::AssertionFailedException(std::string("Unable to retrieve ") + name);
  return context;
}

// Falls back to the key itself when there is no localization service, so a message is still
// produced.
std::string Localized(const std::shared_ptr<Zr::Engine::Localization>& localization, const std::string& key) {
  return localization ? localization->GetLocalizedString(Table, key) : key;
}

}  // namespace

// --- PurchaseSelectedDeal ----------------------------------------------------------------------

Zr::MulticastDelegate<void()>& PurchaseSelectedDeal::OnPurchaseCompleted() {
  // One delegate shared by all instances and created on the first call. Listeners subscribe to the
  // class rather than to a state object, and stay subscribed after the state exits until they
  // remove themselves.
  static Zr::MulticastDelegate<void()> completed;
  return completed;
}

// All three contexts are required: the deal to buy is read from the first, failures are written to
// the second and rewards to the third.
void PurchaseSelectedDeal::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_purchasingContext = Required(FindContext<IPurchasingContext>(), "IPurchasingContext");
  m_messageContext = Required(FindContext<IMessagePopupContext>(), "IMessagePopupContext");
  m_rewardContext = Required(FindContext<Rewards::IRewardContext>(), "IRewardContext");
}

// Repeating a call with the same value does nothing, so the outcome handlers and OnStateExit can
// both unsubscribe. Without a store manager the flag stays unchanged, because nothing was
// attached.
void PurchaseSelectedDeal::Subscribe(bool subscribe) {
  if (subscribe == m_subscribed || !m_storeManager) return;
  m_subscribed = subscribe;
  // The delegates are bound anew on each call. Removal works by matching the same method and
  // object, so both branches must use the same bindings.
  auto success =
      Managers::IDealPurchases::DealPurchaseSuccess::Handler::Bind<&PurchaseSelectedDeal::OnSuccess>(this);
  auto failure =
      Managers::IDealPurchases::DealPurchaseFailed::Handler::Bind<&PurchaseSelectedDeal::OnFailure>(this);
  if (subscribe) {
    m_storeManager->OnDealPurchaseSuccess() += success;
    m_storeManager->OnDealPurchaseFailed() += failure;
  } else {
    m_storeManager->OnDealPurchaseSuccess() -= success;
    m_storeManager->OnDealPurchaseFailed() -= failure;
  }
}

void PurchaseSelectedDeal::OnStateEnter(IEntryPoint*) {
  // Rewards left over from an earlier purchase must not show up as part of this one.
  m_rewardContext->Clear();
  auto current = m_purchasingContext->CurrentDeal();
  if (!current || !current->Deal) {
    // Nothing was chosen: a refusal rather than a crash.
    OnFailure(0, "No deal is selected");
    return;
  }
  // Subscribing comes before the purchase, since an outcome reported from within PurchaseDeal
  // would otherwise be missed.
  Subscribe(true);
  // The store takes a 16-bit count, so PurchaseCount has to lie between 0 and 65535; 65537 would
  // arrive as 1.
  m_storeManager->PurchaseDeal(current->Deal, static_cast<std::uint16_t>(current->PurchaseCount),
                               current->PriceName, current->UseSubstitutePrice);
}

void PurchaseSelectedDeal::OnStateExit(IExitPoint*) { Subscribe(false); }

void PurchaseSelectedDeal::OnSuccess(const Managers::DealPurchaseEventData& data) {
  // The store reports every purchase; this state waits only for its own.
  auto current = m_purchasingContext->CurrentDeal();
  // Compares ids rather than pointers. A purchase of another deal is ignored and the state keeps
  // waiting, still subscribed.
  if (!current || !current->Deal || !data.Deal || current->Deal->Id() != data.Deal->Id()) return;
  Subscribe(false);
  CrashCloud::CrashCloudCrashReporter::Log("PurchaseSelectedDeal OnSuccess: " + data.Deal->Id());
  // The count is taken from the current entry before the next line resets the context. From there
  // on the deal comes from the event data, which the reset does not touch.
  m_rewardContext->SetRewardCount(current->PurchaseCount);
  m_purchasingContext->SetPurchasingData(nullptr, "default", false, 1, DisplayedChances{});
  // A deal of chance items only has no item list: its rolls are the rewards (no error logged for
  // the list it does not have).
  Items::Client::Engine::Sequence<Items::Client::Engine::IItemPtr> items;
  // True only if the lookup succeeds and yields at least one item; a deal that returns an empty
  // list is treated like one without a list.
  const bool hasItems =
      data.Deal->TryGetItems<Items::ItemImplementers::ItemImplementer>(items) && !items.ToVector().empty();
  // The item list is tried first, and the rolled items only if there is no list or nothing could
  // be added from it. For a deal with rolls alone hasItems is false, so TryAddRolledItemsFrom
  // decides; the exception is thrown only when both ways fail.
  if (!(hasItems && m_rewardContext->TryAddItemsFrom(data.Deal)) &&
      !m_rewardContext->TryAddRolledItemsFrom(data.Deal, data.RollInfo))
    throw Zr::AssertionFailedException("Failed to get any items for '" + data.Deal->Id() + "' deal");
  // Listeners run before the exit, when the reward context is already filled and the purchasing
  // context already reset.
  OnPurchaseCompleted().Invoke();
  Exit(m_success);
}

// A failure carries a code and a text but no deal, so unlike a success it cannot be matched
// against the current deal. OnStateEnter also calls this directly, before anything is subscribed;
// Subscribe(false) then does nothing.
void PurchaseSelectedDeal::OnFailure(std::int32_t code, const std::string&) {
  Subscribe(false);
  m_purchasingContext->SetPurchasingData(nullptr, "default", false, 1, DisplayedChances{});
  // The header is translated, while the message is a fixed text with the code in front: code 503
  // gives "503: Network/Server failure. Check connection." The text passed in by the store is not
  // shown.
  m_messageContext->SetHeader(Localized(m_localization, "PurchaseFail"));
  m_messageContext->SetMessage(
      fmt::format("<align=left>{0}: Network/Server failure. Check connection.", code));
  CrashCloud::CrashCloudCrashReporter::Log(fmt::format("PurchaseSelectedDeal OnFailure: {0}", code));
  Exit(m_failure);
}

void PurchaseSelectedDeal::Reflect(Zr::ClassBuilder<PurchaseSelectedDeal>& c) {
  c.Name("ZibbleRaiders.HSM.Store.PurchaseSelectedDeal")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&PurchaseSelectedDeal::m_storeManager>("m_storeManager")
      .Inject<&PurchaseSelectedDeal::m_localization>("m_localization")
      .Point<&PurchaseSelectedDeal::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&PurchaseSelectedDeal::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&PurchaseSelectedDeal::m_failure>("m_failure", Points::StateOutPoint, {"Failure"});
}

// --- WaitForIapComplete ------------------------------------------------------------------------

Zr::MulticastDelegate<void()>& WaitForIapComplete::OnIapComplete() {
  // Shared by all instances like PurchaseSelectedDeal's delegate, but a separate one: it reports
  // finished real-money purchases.
  static Zr::MulticastDelegate<void()> complete;
  return complete;
}

void WaitForIapComplete::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_messageContext = Required(FindContext<IMessagePopupContext>(), "IMessagePopupContext");
  m_rewardContext = Required(FindContext<Rewards::IRewardContext>(), "IRewardContext");
}

// Works like PurchaseSelectedDeal::Subscribe, but on the store's real-money purchase events.
void WaitForIapComplete::Subscribe(bool subscribe) {
  if (subscribe == m_subscribed || !m_storeManager) return;
  m_subscribed = subscribe;
  auto success =
      Managers::StoreManager::IapPurchaseSuccess::Handler::Bind<&WaitForIapComplete::OnSuccess>(this);
  auto failure =
      Managers::StoreManager::IapPurchaseFailed::Handler::Bind<&WaitForIapComplete::OnFailure>(this);
  if (subscribe) {
    m_storeManager->OnIapPurchaseSuccess() += success;
    m_storeManager->OnIapPurchaseFailed() += failure;
  } else {
    m_storeManager->OnIapPurchaseSuccess() -= success;
    m_storeManager->OnIapPurchaseFailed() -= failure;
  }
}

// Starts no purchase itself. The popup or tile that led here has already asked the store for it,
// and this state listens for the result.
void WaitForIapComplete::OnStateEnter(IEntryPoint*) {
  m_rewardContext->Clear();
  Subscribe(true);
}

void WaitForIapComplete::OnStateExit(IExitPoint*) { Subscribe(false); }

void WaitForIapComplete::OnSuccess(const Managers::IapPurchaseEventData& data) {
  Subscribe(false);
  std::shared_ptr<Items::Client::Engine::IShopDeal> deal;
  // The event names the deal by id, so it is looked up again to find its items. If the lookup
  // fails the reward context stays empty, and the state still leaves through success because the
  // payment went through.
  if (m_itemService && m_itemService->TryGetDeal(data.DealId, deal)) m_rewardContext->TryAddItemsFrom(deal);
  OnIapComplete().Invoke();
  Exit(m_success);
}

void WaitForIapComplete::OnFailure(Managers::PurchaseFailureReason reason, const std::string&) {
  Subscribe(false);
  // A player who cancels knows why nothing was bought, so this path has its own exit and writes no
  // message.
  if (reason == Managers::PurchaseFailureReason::UserCancelled) {
    Exit(m_cancel);
    return;
  }
  m_messageContext->SetHeader(Localized(m_localization, "PurchaseFail"));
  // The name of the failure reason serves as the localization key, so a new reason needs an entry
  // in the table under that name.
  m_messageContext->SetMessage(Localized(m_localization, Managers::ToString(reason)));
  Exit(m_failure);
}

void WaitForIapComplete::Reflect(Zr::ClassBuilder<WaitForIapComplete>& c) {
  c.Name("ZibbleRaiders.HSM.Store.WaitForIapComplete")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&WaitForIapComplete::m_storeManager>("m_storeManager")
      .Inject<&WaitForIapComplete::m_itemService>("m_itemService")
      .Inject<&WaitForIapComplete::m_localization>("m_localization")
      .Point<&WaitForIapComplete::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&WaitForIapComplete::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&WaitForIapComplete::m_cancel>("m_cancel", Points::StateOutPoint, {"Cancel"})
      .Point<&WaitForIapComplete::m_failure>("m_failure", Points::StateOutPoint, {"Failure"});
}

// --- PlayAd ------------------------------------------------------------------------------------

void PlayAd::OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) {
  // The base class gets the instance data first; the message context is looked up afterwards.
  DataState::OnInitialize(instanceData, rootObject);
  m_messageContext = Required(FindContext<IMessagePopupContext>(), "IMessagePopupContext");
}

// The ad type decides which three events are attached. It must not change between adding and
// removing, or the removal would address the other set and leave the first attached.
void PlayAd::Register(bool add) {
  if (add == m_registered) return;
  m_registered = add;
  if (m_adType == Managers::AdType::Interstitial) {
    auto shown =
        Handler<Managers::EventInterstitialOnAdShowSucceeded>::Bind<&PlayAd::OnInterstitialShown>(this);
    auto closed = Handler<Managers::EventInterstitialOnAdClosed>::Bind<&PlayAd::OnInterstitialClosed>(this);
    auto failed =
        Handler<Managers::EventInterstitialOnAdShowFailed>::Bind<&PlayAd::OnInterstitialFailed>(this);
    if (add) {
      EventManager::RegisterHandler<Managers::EventInterstitialOnAdShowSucceeded>(shown);
      EventManager::RegisterHandler<Managers::EventInterstitialOnAdClosed>(closed);
      EventManager::RegisterHandler<Managers::EventInterstitialOnAdShowFailed>(failed);
    } else {
      EventManager::UnregisterHandler<Managers::EventInterstitialOnAdShowSucceeded>(shown);
      EventManager::UnregisterHandler<Managers::EventInterstitialOnAdClosed>(closed);
      EventManager::UnregisterHandler<Managers::EventInterstitialOnAdShowFailed>(failed);
    }
    return;
  }
  // Every type other than Interstitial takes this path and is handled as a rewarded video.
  auto rewarded = Handler<Managers::EventRewardedVideoOnAdRewarded>::Bind<&PlayAd::OnRewarded>(this);
  auto closed = Handler<Managers::EventRewardedOnAdClosed>::Bind<&PlayAd::OnRewardedClosed>(this);
  auto failed = Handler<Managers::EventRewardedVideoOnAdShowFailed>::Bind<&PlayAd::OnRewardedFailed>(this);
  if (add) {
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
    EventManager::RegisterHandler<Managers::EventRewardedOnAdClosed>(closed);
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdShowFailed>(failed);
  } else {
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdRewarded>(rewarded);
    EventManager::UnregisterHandler<Managers::EventRewardedOnAdClosed>(closed);
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdShowFailed>(failed);
  }
}

void PlayAd::OnStateEnter(IEntryPoint*) {
  // The same state object can be entered again, so the mark left by the previous ad has to be
  // cleared or every new event would be ignored.
  m_done = false;
  // With no ad manager or no ad ready the state fails at once, before any handler is registered.
  if (!m_adManager || !m_adManager->IsAdAvailable(m_adType, m_adPlacement)) {
    Fail("Ads not available");
    return;
  }
  // Handlers are attached before the ad starts so that an early event is not lost.
  Register(true);
  m_adManager->StartAd(m_adType, m_adPlacement);
}

// The handlers stay attached until this point, so several events can arrive for one ad. On the
// path where no ad was available there is nothing to remove, and Register returns early.
void PlayAd::OnStateExit(IExitPoint*) { Register(false); }

// Shares m_done with the event handlers: the first outcome of an entry wins, and later ones
// neither write a message nor exit again.
void PlayAd::Fail(const std::string& text) {
  if (m_done) return;
  m_done = true;
  m_messageContext->SetHeader("SomethingWentWrong");
  m_messageContext->SetMessage(text);
  Exit(m_failure);
}

// For an interstitial, being shown is already success. When the closed event follows, m_done is
// set and OnInterstitialClosed does nothing.
void PlayAd::OnInterstitialShown(Managers::EventInterstitialOnAdShowSucceeded&) {
  if (m_done) return;
  m_done = true;
  Exit(m_success);
}
// Reaches the cancel exit only if the ad closes without having been reported as shown.
void PlayAd::OnInterstitialClosed(Managers::EventInterstitialOnAdClosed&) {
  if (m_done) return;
  m_done = true;
  Exit(m_cancel);
}
void PlayAd::OnInterstitialFailed(Managers::EventInterstitialOnAdShowFailed& e) {
  Fail(e.AdError.ToString());
}
void PlayAd::OnRewardedClosed(Managers::EventRewardedOnAdClosed&) {
  // Closing a rewarded ad counts as watched, with or without the reward notice first.
  if (m_done) return;
  m_done = true;
  Exit(m_success);
}
void PlayAd::OnRewardedFailed(Managers::EventRewardedVideoOnAdShowFailed& e) { Fail(e.AdError.ToString()); }

// The ad type and placement are reflected fields, so they are data of the state, while the ad
// manager is injected.
void PlayAd::Reflect(Zr::ClassBuilder<PlayAd>& c) {
  c.Name("ZibbleRaiders.HSM.Store.PlayAd")
      .Base<HSMClassStateWithGenericData>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&PlayAd::m_adType>("m_adType")
      .Field<&PlayAd::m_adPlacement>("m_adPlacement")
      .Inject<&PlayAd::m_adManager>("m_adManager")
      .Point<&PlayAd::m_play>("m_play", Points::StateInPoint, {"Play"})
      .Point<&PlayAd::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&PlayAd::m_cancel>("m_cancel", Points::StateOutPoint, {"Cancel"})
      .Point<&PlayAd::m_failure>("m_failure", Points::StateOutPoint, {"Failure"});
}

// --- ShouldShowInterstitial --------------------------------------------------------------------

void ShouldShowInterstitial::OnStateEnter(IEntryPoint*) {
  // A running store holds the ad back until the player has declined an offer; a missing m_utility
  // counts as not declined. If the store is not initialized, no offer could be made, so this test
  // is passed and the ticket decides.
  if (m_storeManager && m_storeManager->Initialized() &&
      !(m_utility && m_utility->GetHasDeclinedIapOffer())) {
    Exit(m_false);
    return;
  }
  Items::Client::Engine::IItemPtr ticket;
  // Owning the "item.ticket.noads" item rules out interstitials. Without an item service ownership
  // cannot be found out, and the ad is allowed.
  if (m_itemService && m_itemService->TryGetInventoryItem<Items::ItemImplementers::ItemImplementer>(
                           "item.ticket.noads", ticket)) {
    Exit(m_false);
    return;
  }
  Exit(m_true);
}

void ShouldShowInterstitial::Reflect(Zr::ClassBuilder<ShouldShowInterstitial>& c) {
  c.Name("ZibbleRaiders.HSM.Store.ShouldShowInterstitial")
      .Base<HSMClassStateWithGenericData>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&ShouldShowInterstitial::m_storeManager>("m_storeManager")
      .Inject<&ShouldShowInterstitial::m_utility>("m_utility")
      .Inject<&ShouldShowInterstitial::m_itemService>("m_itemService")
      .Point<&ShouldShowInterstitial::m_check>("m_check", Points::StateInPoint, {"Check"})
      .Point<&ShouldShowInterstitial::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&ShouldShowInterstitial::m_false>("m_false", Points::StateOutPoint, {"False"});
}

// --- CheckAdAvailability -----------------------------------------------------------------------

void CheckAdAvailability::Register(bool add) {
  // Ignores a repeated request, which lets the event handlers unregister first and OnStateExit do
  // so again.
  if (add == m_registered) return;
  m_registered = add;
  auto available =
      Handler<Managers::EventRewardedVideoOnAdAvailable>::Bind<&CheckAdAvailability::OnAvailable>(this);
  auto unavailable =
      Handler<Managers::EventRewardedVideoOnAdUnavailable>::Bind<&CheckAdAvailability::OnUnavailable>(this);
  if (add) {
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdAvailable>(available);
    EventManager::RegisterHandler<Managers::EventRewardedVideoOnAdUnavailable>(unavailable);
  } else {
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdAvailable>(available);
    EventManager::UnregisterHandler<Managers::EventRewardedVideoOnAdUnavailable>(unavailable);
  }
}

// Does not ask for the present availability: the state stays entered until the next available or
// unavailable event arrives.
void CheckAdAvailability::OnStateEnter(IEntryPoint*) { Register(true); }
void CheckAdAvailability::OnStateExit(IExitPoint*) { Register(false); }
void CheckAdAvailability::OnAvailable(Managers::EventRewardedVideoOnAdAvailable&) {
  // Detaches both handlers before leaving, so a second availability event cannot trigger another
  // exit.
  Register(false);
  Exit(m_available);
}
void CheckAdAvailability::OnUnavailable(Managers::EventRewardedVideoOnAdUnavailable&) {
  Register(false);
  Exit(m_unavailable);
}

void CheckAdAvailability::Reflect(Zr::ClassBuilder<CheckAdAvailability>& c) {
  c.Name("ZibbleRaiders.HSM.Store.CheckAdAvailability")
      .Base<HSMClassStateWithGenericData>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&CheckAdAvailability::m_check>("m_check", Points::StateInPoint, {"Check"})
      .Point<&CheckAdAvailability::m_available>("m_available", Points::StateOutPoint, {"Available"})
      .Point<&CheckAdAvailability::m_unavailable>("m_unavailable", Points::StateOutPoint, {"Unavailable"});
}

// --- IsItemOwned, UpdateItemInventory, ClaimMatchRewardBonus -------------------------------------

void IsItemOwned::OnStateEnter(IEntryPoint*) {
  Items::Client::Engine::IItemPtr item;
  const bool owned =
      m_itemService &&
      m_itemService->TryGetInventoryItem<Items::ItemImplementers::ItemImplementer>(m_itemId, item);
  // A missing item service counts as not owned, so the state leaves through one of its two exits
  // on entry either way.
  Exit(owned ? m_owned : m_notOwned);
}

// The item id is a reflected field, so one class serves checks for different items.
void IsItemOwned::Reflect(Zr::ClassBuilder<IsItemOwned>& c) {
  c.Name("ZibbleRaiders.HSM.Store.IsItemOwned")
      .Base<HSMClassStateWithGenericData>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&IsItemOwned::m_itemId>("m_itemId")
      .Inject<&IsItemOwned::m_itemService>("m_itemService")
      .Point<&IsItemOwned::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&IsItemOwned::m_owned>("m_owned", Points::StateOutPoint, {"Owned"})
      .Point<&IsItemOwned::m_notOwned>("m_notOwned", Points::StateOutPoint, {"NotOwned"});
}

void UpdateItemInventory::OnStateEnter(IEntryPoint*) {
  // The answer comes through one of two callbacks, and both lead to the single exit: a failed
  // update is logged but does not stop the graph.
  m_itemService->UpdateInventory(
      WhileEntered([this] {
        CrashCloud::CrashCloudCrashReporter::Log("Inventory Updated");
        Exit(m_exit);
      }),
      WhileEntered([this](std::int32_t code, const std::string& message) {
        // The crash report log gets the code alone, while the warning also carries the message.
        CrashCloud::CrashCloudCrashReporter::Log(fmt::format("Failed to update inventory: {0}", code));
        Zr::LogWarning(fmt::format("Failed to update inventory: {0} {1}", code, message));
        Exit(m_exit);
      }));
}

void UpdateItemInventory::Reflect(Zr::ClassBuilder<UpdateItemInventory>& c) {
  c.Name("ZibbleRaiders.HSM.Store.UpdateItemInventory")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&UpdateItemInventory::m_itemService>("m_itemService")
      .Point<&UpdateItemInventory::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&UpdateItemInventory::m_exit>("m_exit", Points::StateOutPoint, {"Exit"});
}

void ClaimMatchRewardBonus::OnStateEnter(IEntryPoint*) {
  // Unlike the inventory update, a failed claim has an exit of its own, so the graph can tell
  // whether the bonus was granted.
  m_itemService->ClaimMatchRewardBonus(
      WhileEntered([this] { Exit(m_success); }),
      WhileEntered([this](std::int32_t code, const std::string& message) {
        Zr::LogWarning(fmt::format("Failed to claim bonus: {0} {1}", code, message));
        Exit(m_failure);
      }));
}

void ClaimMatchRewardBonus::Reflect(Zr::ClassBuilder<ClaimMatchRewardBonus>& c) {
  c.Name("ZibbleRaiders.HSM.Store.ClaimMatchRewardBonus")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&ClaimMatchRewardBonus::m_itemService>("m_itemService")
      .Point<&ClaimMatchRewardBonus::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&ClaimMatchRewardBonus::m_success>("m_success", Points::StateOutPoint, {"Success"})
      .Point<&ClaimMatchRewardBonus::m_failure>("m_failure", Points::StateOutPoint, {"Failure"});
}

}  // namespace ZibbleRaiders::HSM::Store
