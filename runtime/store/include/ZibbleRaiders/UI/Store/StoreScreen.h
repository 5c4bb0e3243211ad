#pragma once
// The store screen of the main menu and its tiles: medal deals bought with tokens, the free wheel
// spin, the real-money token offers and single offers, and the drop countdown. Tiles write the
// player's choice into the purchasing context and leave the screen through the graph's exits.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/UI/Store/WheelRewardPreview.h"

namespace Zr::Engine {
class Localization;
class RectTransform;
}  // namespace Zr::Engine
namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Managers {
class StoreManager;
class IAdMediationManager;
}  // namespace ZibbleRaiders::Managers

namespace ZibbleRaiders::UI::Store {

using HSM::Store::DisplayedChances;
using HSM::Store::IPurchasingContext;
using DealPtr = std::shared_ptr<Items::Client::Engine::IShopDeal>;

class StoreZibbleTokens;

class StoreBinding final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                           public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_contentRectTransform;
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_iapsRectTransform;
  Zr::Engine::Ref<Zr::Engine::RectTransform> m_starterDealTransform;
  Zr::Engine::Ref<StoreZibbleTokens> m_storeZibbleTokens;

  const std::shared_ptr<IPurchasingContext>& PurchasingContext() const;
  void SelectDeal(const DealPtr& deal, const std::string& priceName, std::int32_t purchaseCount,
                  DisplayedChances chances);
  void FocusElement(Zr::Engine::RectTransform& element);
  void FocusIAPs();
  // The content's horizontal position that brings an element into view.
  static float FocusPosition(float elementWidth, float elementX, float parentWidth, float contentWidth);
  static void Reflect(Zr::ClassBuilder<StoreBinding>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Focus(Zr::Engine::Ref<Zr::Engine::RectTransform> element);

  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<IPurchasingContext> m_context;
  Kelvora::HSM::IStateBinding* m_binding = nullptr;
};

// Medals bought with tokens.
class StoreDeal final : public InventoryWidget {
 public:
  std::string m_dealKey;
  Zr::Engine::Ref<StoreBinding> m_store;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_amountText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_priceText;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  void OnClick();
  static void Reflect(Zr::ClassBuilder<StoreDeal>& c);

 protected:
  void Refresh() override;

 private:
  DealPtr m_deal;
};

// The free (or ad-paid) wheel spin.
class FreeWheelDeal final : public InventoryWidget {
 public:
  std::string m_freeWheelDealKey = "deal.wheel.free";
  Zr::Engine::Ref<StoreBinding> m_store;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_freeButton;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_adButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_adButtonText;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_outOfSpinsEnabledObjects;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_outOfSpinsDisabledObjects;
  Zr::Engine::Ref<WheelRewardPreview> m_rewardPreview;
  void OnClick();
  void OnClickFree();
  void OnClickAd();
  bool OutOfSpins() const noexcept { return m_outOfSpins; }
  static void Reflect(Zr::ClassBuilder<FreeWheelDeal>& c);

 protected:
  void Refresh() override;

 private:
  std::shared_ptr<Managers::IAdMediationManager> m_adManager;
  DealPtr m_deal;
  bool m_outOfSpins = false;
  bool m_previewSet = false;
};

// A paid wheel: bought with tokens through the wheel popup; with too few tokens its button shows
// the token offers instead.
class WheelDeal final : public InventoryWidget {
 public:
  std::string m_wheelDealKey;
  // The chances the popup shows, in percent.
  DisplayedChances m_displayedChances;
  Zr::Engine::Ref<StoreBinding> m_store;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_headerText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_descriptionText;
  Zr::Engine::Ref<PurchaseButton> m_purchaseButton;
  Zr::Engine::Ref<WheelRewardPreview> m_rewardPreview;
  // The store's exit to the wheel popup.
  std::string m_exit = "Wheel";
  void OnClick();
  const DealPtr& Deal() const noexcept { return m_deal; }
  static void Reflect(Zr::ClassBuilder<WheelDeal>& c);

 protected:
  void Refresh() override;

 private:
  void OnButtonClicked();
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  DealPtr m_deal;
  bool m_canAfford = false;
  bool m_previewSet = false;
  bool m_bound = false;
};

// One real-money offer.
class IAPDeal final : public InventoryWidget {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_amountText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_priceText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_banner;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_bannerText;
  // The screen the tile leaves through `m_exit` once the purchase has started (the graph then
  // waits for its outcome); none: the tile only starts it.
  Zr::Engine::Ref<StoreBinding> m_store;
  std::string m_exit;
  void Initialize(DealPtr deal, std::shared_ptr<IPurchasingContext> context, const std::string& bannerText);
  // Chooses the offer and starts its platform purchase.
  void SelectAndPurchase();
  const DealPtr& Deal() const noexcept { return m_deal; }
  static void Reflect(Zr::ClassBuilder<IAPDeal>& c);

 protected:
  void Refresh() override;

 private:
  std::shared_ptr<Managers::StoreManager> m_storeManager;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  DealPtr m_deal;
  std::shared_ptr<IPurchasingContext> m_purchasingContext;
};

// The list of real-money token offers, cloned from its first tile.
class StoreZibbleTokens final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::Transform> m_grid;
  Zr::Engine::Ref<IAPDeal> m_dealElementTemplate;
  Zr::Engine::Ref<StoreBinding> m_store;
  void Refresh();
  const std::vector<Zr::Engine::Ref<IAPDeal>>& Elements() const noexcept { return m_dealElements; }
  static void Reflect(Zr::ClassBuilder<StoreZibbleTokens>& c);

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::vector<Zr::Engine::Ref<IAPDeal>> m_dealElements;
};

// The time left to the next drop, "hh\H mm\M" of the server clock.
class NextDropTimeText final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_dropName = "daily";
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  bool m_checkFreeWheelSpins = true;
  // The text for a remaining time: whole minutes rounded up, "hh\\H mm\\M" (days not shown).
  static std::string TextFor(std::chrono::microseconds remaining);
  static void Reflect(Zr::ClassBuilder<NextDropTimeText>& c);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnInventoryUpdated();
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::optional<Items::Shared::Models::DateTime> m_nextDropTime;
  bool m_hasSpins = false;
  bool m_subscribed = false;
  std::int32_t m_totalMinutesRemaining = 0;
};

}  // namespace ZibbleRaiders::UI::Store

namespace ZibbleRaiders::UI::Store {

// The rules of the real-money offer popups.
struct OfferRules {
  // An offer may be shown again once 20 hours of server time have passed since it last was, and
  // only while the platform store has not failed to start.
  static bool MayShowOffer(Items::Shared::Models::DateTime lastShown, Items::Shared::Models::DateTime now,
                           bool purchasingAvailable);
  // Of token offers by ascending amount: the first that covers `missing`, else the last; -1 for
  // none.
  static std::int32_t RecommendTokenOffer(const std::vector<std::int32_t>& amounts, std::int32_t missing);
};

}  // namespace ZibbleRaiders::UI::Store
