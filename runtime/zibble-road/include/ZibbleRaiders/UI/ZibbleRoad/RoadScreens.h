#pragma once
// The road's screens around the road itself: the tutorial, the choice of the next unlock and the
// medal tally before an unlock.
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/UIAudio.h"

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders {
class ZrUtility;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::UI::ZibbleRoad {

// Marks the road's tutorial as seen (bound to the tutorial screen's button).
class ZibbleRoadTutorial final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void SetTutorialSeen();
  static void Reflect(Zr::ClassBuilder<ZibbleRoadTutorial>& c);

 private:
  std::shared_ptr<ZrUtility> m_utility;
};

// One choice of the switch screen.
class ZibbleRoadChoiceItem final : public Zr::Engine::Behaviour,
                                   public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_selectedFrame;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_newItemText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_priceText;
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemView;

  void Initialize(const ZibbleRoadChoice& choice);
  void SetSelected(bool selected);
  bool IsSelected() const;
  static void Reflect(Zr::ClassBuilder<ZibbleRoadChoiceItem>& c);

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
};

// Choose the next unlock of the current block; one choice is chosen at once.
class ZibbleRoadSwitch final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                               public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_backButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_callToActionText;
  std::vector<Zr::Engine::Ref<ZibbleRoadChoiceItem>> m_choiceItems;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_additionalInfoText;

  void OnCardClicked(std::int32_t index);
  static void Reflect(Zr::ClassBuilder<ZibbleRoadSwitch>& c);

 protected:
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void RefreshSelection();
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  UserZibbleRoadBlock m_block;
  std::int32_t m_roadIndex = -1;
};

// The medals counted up to the unlock's price, a flash, then the completion and a tap to go on.
class ZibbleRoadUnlock final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                               public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_itemNameText;
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemView;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_barText;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_slider;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_flashEffect;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_completeEnabledObjects;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_tapToContinue;
  // Sound events: one tick per step of the count, and the bar filled.
  std::string m_tickSound;
  std::string m_barFullSound;
  std::shared_ptr<::ZibbleRaiders::UI::IUIAudio> m_uiAudio;  // injected

  // The tick step of a tally to `max`: max / 15 in whole numbers, at least 1.
  static std::int32_t TickStep(std::int32_t max);
  bool Done() const noexcept { return m_done; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadUnlock>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  Zr::Engine::Routine Tally(std::int32_t max);
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<ZibbleRoadContext> m_roadContext;
  bool m_done = false;
};

// One choice enlarged: what it is, its medal price (or, for the block unlocking now, the medal
// bar), and its token price on the purchase button.
class ZibbleRoadPreviewCard final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_titleText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_descriptionText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_choicesAvailableText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_medalBar;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_medalPrice;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_medalPriceText;
  Zr::Engine::Ref<UI::Store::PurchaseButton> m_purchaseButton;
  std::vector<Zr::Engine::Ref<Zr::Engine::GameObject>> m_disabledWhenUnknown;
  // The choice's item, or its unknown-item element for a choice not revealed yet.
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemView;
  // A tap on the card itself; its screen decides what it opens.
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_previewButton;

  void Initialize(const ZibbleRoadChoice& choice, std::size_t choiceCount, bool isCurrent,
                  std::shared_ptr<HSM::Store::IPurchasingContext> purchasingContext);
  // The choice becomes the purchase (with its medals counted in).
  void SelectDeal();
  const ZibbleRoadChoice& Choice() const noexcept { return m_choice; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadPreviewCard>& c);

 private:
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  ZibbleRoadChoice m_choice;
};

// One block of the road enlarged: the choice being unlocked, or the block's choices to browse.
class ZibbleRoadLargeCardPopup final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                                       public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<ZibbleRoadPreviewCard> m_previewCard;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_switchButton;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_arrows;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Graphic>> m_dotImages;

  void CycleChoices(std::int32_t increment);
  // The purchase button: the shown choice becomes the purchase, then "Buy".
  void OnBuyClicked();
  std::int32_t PreviewIndex() const noexcept { return m_previewIndex; }
  bool IsBeingUnlocked() const noexcept { return m_isBeingUnlocked; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadLargeCardPopup>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void Show(const ZibbleRoadChoice& choice);
  void RefreshDots();
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<ZibbleRoadContext> m_roadContext;
  UserZibbleRoadBlock m_block;
  std::int32_t m_previewIndex = 0;
  bool m_isBeingUnlocked = false;
  bool m_buyBound = false;
};

}  // namespace ZibbleRaiders::UI::ZibbleRoad
