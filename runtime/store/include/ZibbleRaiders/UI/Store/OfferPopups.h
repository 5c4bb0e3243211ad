#pragma once
// The purchase offer popups: the real-money offer the main menu may show (one eligible offer at
// random, at most once every 20 hours each), the token recommendation when a road purchase lacks
// tokens, and the confirmation of a road item bought with tokens.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Managers {
class StoreManager;
class AnalyticsManager;
}  // namespace ZibbleRaiders::Managers
namespace ZibbleRaiders::UI::Store {
class IAPDeal;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::UI::MainMenu {

// The view of one offer; the offer popup clones it.
class IAPPopup final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_dealKey;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_exitButton;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_purchaseButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_amountText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_priceText;

  const std::string& DealKey() const noexcept { return m_dealKey; }
  void Initialize(std::function<void()> onExitClicked, std::function<void()> onPurchaseClicked);
  static void Reflect(Zr::ClassBuilder<IAPPopup>& c);

 protected:
  void OnEnable() override;

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::StoreManager> m_storeManager;
};

}  // namespace ZibbleRaiders::UI::MainMenu

namespace ZibbleRaiders::HSM {

// The offer popup's state: chooses the offer when entered and leaves through "Exit" at once when
// there is none.
class IAPPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                       public Kelvora::DependencyInjection::IInject {
 public:
  std::vector<Zr::Engine::Ref<UI::MainMenu::IAPPopup>> m_popupTemplates;
  Zr::Engine::Ref<Zr::Engine::Transform> m_popupRoot;

  UI::MainMenu::IAPPopup* Popup() const { return m_popup.Get(); }
  void OnExitClicked();
  void OnPurchaseClicked();
  static void Reflect(Zr::ClassBuilder<IAPPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  bool MayShow(const std::string& dealKey) const;
  void ChooseOffer();

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<ZrUtility> m_time;
  std::shared_ptr<Store::IPurchasingContext> m_purchasingContext;
  Zr::Engine::Ref<UI::MainMenu::IAPPopup> m_popup;
  std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace ZibbleRaiders::HSM

namespace ZibbleRaiders::UI::Store {

using HSM::Store::IPurchasingContext;

// How many tokens a road purchase lacks, and the smallest token offer that covers them.
class IapRecommendationPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                     public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_message;
  Zr::Engine::Ref<IAPDeal> m_iapDealElement;

  void SaveCurrentDealForLater();
  void RestoreSavedDeal();
  // Starts the recommended offer's purchase and leaves through "BuyIap" (the graph waits for it).
  void OnPurchaseClicked();
  static void Reflect(Zr::ClassBuilder<IapRecommendationPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Managers::AnalyticsManager> m_analytics;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<IPurchasingContext> m_purchasingContext;
};

// Asks to confirm buying a road item with tokens.
class ItemPurchaseConfirmationPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                            public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_zibbleTokenPriceText;
  static void Reflect(Zr::ClassBuilder<ItemPurchaseConfirmationPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<IPurchasingContext> m_purchasingContext;
};

}  // namespace ZibbleRaiders::UI::Store
