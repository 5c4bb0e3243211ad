/*
 * Declares graph states that do their work on entry and report the result by the exit point they
 * leave through. Some can decide on entry and override nothing else, while those that wait for a
 * manager's events also override OnStateExit and keep a flag for their listeners. The exits form
 * each state's contract with the graph, and services are held through shared pointers. Two of the
 * states also announce a completed purchase through static delegates, which listeners can use
 * without having the state object.
 */
#pragma once
// The purchase states of the store's graphs: buying the chosen deal, waiting for a real-money
// purchase, playing an advertisement, deciding on an interstitial, ownership, the inventory
// refresh and the match bonus claim. What a purchase granted goes to the reward context.
#include <cstdint>
#include <memory>
#include <string>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Utils/HSM/HSMClassStateWithGenericData.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"
#include "Zr/Delegate.h"

namespace Zr::Engine {
// The services declared here and below are used just through shared pointers, so a declaration is
// enough and their headers stay out of this one.
class Localization;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}
namespace ZibbleRaiders::HSM {
class IMessagePopupContext;
}
namespace ZibbleRaiders::HSM::Rewards {
class IRewardContext;
}

namespace ZibbleRaiders::HSM::Store {

class IPurchasingContext;
using Kelvora::HSM::IEntryPoint;
using Kelvora::HSM::IExitPoint;
using ClassState = StateMixin<Kelvora::HSM::StateHandlers::HSMClassState>;
using DataState = StateMixin<HSMClassStateWithGenericData>;

// The purchase is answered through OnSuccess or OnFailure, so the state can stay active for a
// while after it is entered. It has an exit for each of the two answers.
class PurchaseSelectedDeal final : public ClassState {
 public:
  // A deal bought with currency, tickets or an advertisement was granted and turned into rewards.
  static Zr::MulticastDelegate<void()>& OnPurchaseCompleted();
  // Static, because it describes the class to the reflection system and needs no instance.
  static void Reflect(Zr::ClassBuilder<PurchaseSelectedDeal>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnSuccess(const Managers::DealPurchaseEventData& data);
  void OnFailure(std::int32_t code, const std::string& error);
  // One method both adds and removes the handlers, which keeps the two lists from drifting apart.
  void Subscribe(bool subscribe);

  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success, m_failure;
  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IPurchasingContext> m_purchasingContext;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
  std::shared_ptr<Rewards::IRewardContext> m_rewardContext;
  // Starts false, as no handlers are attached before the state is entered.
  bool m_subscribed = false;
};

// Unlike PurchaseSelectedDeal it has a cancel exit, so a graph can treat a player who backs out
// differently from a purchase that failed.
class WaitForIapComplete final : public ClassState {
 public:
  // A real-money purchase was granted.
  static Zr::MulticastDelegate<void()>& OnIapComplete();
  static void Reflect(Zr::ClassBuilder<WaitForIapComplete>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnSuccess(const Managers::IapPurchaseEventData& data);
  // The reason is an enumeration, so outcomes can be told apart without reading the message text.
  void OnFailure(Managers::PurchaseFailureReason reason, const std::string& message);
  void Subscribe(bool subscribe);

  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success, m_cancel, m_failure;
  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
  std::shared_ptr<Rewards::IRewardContext> m_rewardContext;
  bool m_subscribed = false;
};

// Covers both interstitial and rewarded ads, with separate handlers for each kind because their
// events are different types.
class PlayAd final : public DataState {
 public:
  // A state whose type isn't set otherwise asks for a rewarded video.
  Managers::AdType m_adType = Managers::AdType::RewardedVideo;
  std::string m_adPlacement;
  static void Reflect(Zr::ClassBuilder<PlayAd>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  // Takes plain text instead of an event, so it isn't tied to either kind of ad.
  void Fail(const std::string& text);
  void Register(bool add);
  void OnInterstitialShown(Managers::EventInterstitialOnAdShowSucceeded&);
  void OnInterstitialClosed(Managers::EventInterstitialOnAdClosed&);
  void OnInterstitialFailed(Managers::EventInterstitialOnAdShowFailed& e);
  // The reward itself changes nothing here, so it doesn't end the state; closing and failing have
  // handlers of their own.
  void OnRewarded(Managers::EventRewardedVideoOnAdRewarded&) {}
  void OnRewardedClosed(Managers::EventRewardedOnAdClosed&);
  void OnRewardedFailed(Managers::EventRewardedVideoOnAdShowFailed& e);

  std::shared_ptr<IEntryPoint> m_play;
  std::shared_ptr<IExitPoint> m_success, m_cancel, m_failure;
  std::shared_ptr<Managers::IAdMediationManager> m_adManager;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
  bool m_registered = false;
  // Kept apart from m_registered: being finished and still listening are different conditions.
  bool m_done = false;
};

// Has no listeners and no exit override, so there is nothing to undo when the state is left.
class ShouldShowInterstitial final : public DataState {
 public:
  static void Reflect(Zr::ClassBuilder<ShouldShowInterstitial>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_check;
  std::shared_ptr<IExitPoint> m_true, m_false;
  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
};

// Availability arrives as events, so listeners are needed, and OnStateExit is overridden along
// with OnStateEnter. No ad manager is held, unlike in PlayAd.
class CheckAdAvailability final : public DataState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckAdAvailability>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;
  void OnStateExit(IExitPoint* exitPoint) override;

 private:
  void OnAvailable(Managers::EventRewardedVideoOnAdAvailable&);
  void OnUnavailable(Managers::EventRewardedVideoOnAdUnavailable&);
  // True adds the two availability handlers and false removes them; m_registered keeps track of
  // which was done last.
  void Register(bool add);

  std::shared_ptr<IEntryPoint> m_check;
  std::shared_ptr<IExitPoint> m_available, m_unavailable;
  bool m_registered = false;
};

class IsItemOwned final : public DataState {
 public:
  // Set per state, so one class serves ownership checks for different items.
  std::string m_itemId;
  static void Reflect(Zr::ClassBuilder<IsItemOwned>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_owned, m_notOwned;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
};

// There is a single exit, so the graph continues the same way whatever the refresh returned.
class UpdateItemInventory final : public ClassState {
 public:
  static void Reflect(Zr::ClassBuilder<UpdateItemInventory>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_exit;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
};

// Holds neither a message nor a reward context, unlike the purchase states, and tells the graph
// the outcome by its choice of exit.
class ClaimMatchRewardBonus final : public ClassState {
 public:
  static void Reflect(Zr::ClassBuilder<ClaimMatchRewardBonus>& c);

 protected:
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_success, m_failure;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
};

}  // namespace ZibbleRaiders::HSM::Store
