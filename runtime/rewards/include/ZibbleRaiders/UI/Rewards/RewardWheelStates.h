#pragma once
// The states and popups around the reward wheel: the wheel's deal for the spins of a purchase,
// the check that loops over those spins and the popup that buys several
// paid spins at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Ref.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
class IShopDeal;
}  // namespace ZibbleRaiders::Items::Client::Engine

namespace ZibbleRaiders::HSM::Rewards {

class IRewardWheelContext : public Kelvora::HSM::IHSMContext {
 public:
  // The deal whose chance items fill the wheel.
  virtual std::shared_ptr<Items::Client::Engine::IShopDeal> WheelDeal() const = 0;
  virtual void SetWheelDeal(std::shared_ptr<Items::Client::Engine::IShopDeal> deal) = 0;
  static void Reflect(Zr::ClassBuilder<IRewardWheelContext>& c) {
    c.Name("ZibbleRaiders.HSM.Rewards.IRewardWheelContext").Interface().Base<Kelvora::HSM::IHSMContext>();
  }
};

class RewardWheelContext final : public Zr::Engine::Behaviour,
                                 public Kelvora::HSM::IHSMContextBinding,
                                 public IRewardWheelContext {
 public:
  std::shared_ptr<Items::Client::Engine::IShopDeal> WheelDeal() const override { return m_wheelDeal; }
  void SetWheelDeal(std::shared_ptr<Items::Client::Engine::IShopDeal> deal) override {
    m_wheelDeal = std::move(deal);
  }
  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IRewardWheelContext>(), Kelvora::HSM::ContextOf<IRewardWheelContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<RewardWheelContext>& c);

 private:
  std::shared_ptr<Items::Client::Engine::IShopDeal> m_wheelDeal;
};

using WheelState = StateMixin<Kelvora::HSM::StateHandlers::HSMClassState>;

// "Incomplete" while spins of the purchase are left to show (the wheel then shows the purchased
// deal); "Completed" once all were, the spin index back at 0.
class CheckSpinsCompleted final : public WheelState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckSpinsCompleted>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_completed, m_incomplete;
  std::shared_ptr<IRewardContext> m_rewardContext;
  std::shared_ptr<IRewardWheelContext> m_wheelContext;
};

// Buys one or several paid spins: a slider sets the count, the button shows the total; with too
// few tokens it leaves through "AddTokens", else through "Purchase".
class WheelPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                         public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_countText;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_slider;
  Zr::Engine::Ref<UI::Store::PurchaseButton> m_purchaseButton;
  // Common, uncommon, rare, epic, legendary.
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Text>> m_chanceTexts;

  std::int32_t PurchaseCount() const;
  std::int32_t TotalPrice() const noexcept { return m_total; }
  bool CanAfford() const noexcept { return m_canAfford; }
  void OnPurchaseClicked();
  static void Reflect(Zr::ClassBuilder<WheelPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;

 private:
  void OnSliderChanged(float value);
  void UpdateSpinCount();
  void UpdateButton();
  void Refresh();

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<IRewardWheelContext> m_wheelContext;
  std::int32_t m_total = 0;
  bool m_canAfford = false;
  bool m_listening = false;
  bool m_buttonBound = false;
};

// "True" while a free spin is held.
class CheckFreeSpins final : public WheelState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckFreeSpins>& c);

 protected:
  void OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Kelvora::HSM::IEntryPoint> m_entry;
  std::shared_ptr<Kelvora::HSM::IExitPoint> m_true, m_false;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
};

// The free spin, or, with no free spin left, the spins paid by watching an ad: the button shown
// sets the free wheel deal with its price as the purchase; the graph wires the buttons.
class FreeWheelPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                             public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_freeWheelDealKey = "deal.wheel.free";
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_freeButton;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_adButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_adButtonText;
  // Stands in for the wheel's prize preview: the name of the deal it shows.
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_previewText;

  void Refresh();
  static void Reflect(Zr::ClassBuilder<FreeWheelPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnStateExit(Kelvora::HSM::IExitPoint* exitPoint) override;
  void OnDestroy() override;

 private:
  void Register(bool add);
  void OnAdAvailable(Managers::EventRewardedVideoOnAdAvailable&);
  void OnAdUnavailable(Managers::EventRewardedVideoOnAdUnavailable&);
  void ShowPreview(const std::shared_ptr<Items::Client::Engine::IShopDeal>& deal);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::IAdMediationManager> m_adManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<Items::Client::Engine::IShopDeal> m_deal;
  bool m_registered = false;
};

}  // namespace ZibbleRaiders::HSM::Rewards
