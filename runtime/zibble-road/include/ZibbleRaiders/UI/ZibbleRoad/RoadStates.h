#pragma once
// The road's routing states: whether a reward leads on to the road, where the road opens (tutorial,
// choice, unlock or straight through), and whether the player can pay the chosen deal's tokens.
#include <memory>
#include <string>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include "ZibbleRaiders/Economy/Rewards/RewardContext.h"
#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"
#include "ZibbleRaiders/Utils/HSM/StateMixin.h"

namespace ZibbleRaiders::HSM::ZibbleRoad {

using RoadState = StateMixin<Kelvora::HSM::StateHandlers::HSMClassState>;
using Kelvora::HSM::IEntryPoint;
using Kelvora::HSM::IExitPoint;

class CheckEnterZibbleRoad final : public RoadState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckEnterZibbleRoad>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_true, m_false;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Rewards::IRewardContext> m_rewardContext;
};

class CheckZibbleRoad final : public RoadState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckZibbleRoad>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_passthrough, m_tutorial, m_choiceScreen, m_newUnlock;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<UI::ZibbleRoad::ZibbleRoadContext> m_context;
};

class CheckCanAffordSelectedDeal final : public RoadState {
 public:
  static void Reflect(Zr::ClassBuilder<CheckCanAffordSelectedDeal>& c);

 protected:
  void OnInitialize(const std::string& instanceData, Zr::Engine::Transform* rootObject) override;
  void OnStateEnter(IEntryPoint* entryPoint) override;

 private:
  std::shared_ptr<IEntryPoint> m_entry;
  std::shared_ptr<IExitPoint> m_canAfford, m_notEnoughTokens;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Store::IPurchasingContext> m_purchasingContext;
  std::shared_ptr<IMessagePopupContext> m_messageContext;
};

}  // namespace ZibbleRaiders::HSM::ZibbleRoad

namespace ZibbleRaiders::UI::ZibbleRoad {
// "ZibbleRaiders.ZibbleRoad": the road's states and screens.
const Zr::Module& Module();
}  // namespace ZibbleRaiders::UI::ZibbleRoad

#include <optional>
#include <vector>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/Ref.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h"

namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace Zr::Engine {
class Localization;
}

namespace ZibbleRaiders::UI::ZibbleRoad {

// One card of a stack drawn behind a road card, in the card's rarity colours.
class CardStackElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Graphic> m_background;
  Zr::Engine::Ref<Zr::Engine::UI::Graphic> m_border;
  void SetRarityColor(ItemRarity rarity);
  static void Reflect(Zr::ClassBuilder<CardStackElement>& c);

 private:
  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;
};

// A stack that only grows: new elements from the template, the newest nearest the card.
class ElementStack final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<CardStackElement> m_elementTemplate;
  glm::vec2 m_elementOffset{-18.f, -18.f};
  void SetStackSize(std::int32_t stackSize);
  const std::vector<Zr::Engine::Ref<CardStackElement>>& Elements() const noexcept { return m_elements; }
  static void Reflect(Zr::ClassBuilder<ElementStack>& c);

 private:
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::vector<Zr::Engine::Ref<CardStackElement>> m_elements;
};

// A road card's medal price.
class ZibbleRoadLabel final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  void SetAmount(std::int32_t amount);
  static void Reflect(Zr::ClassBuilder<ZibbleRoadLabel>& c);
};

// One block of the road: its category, what it offers and whether it is the one unlocking now.
class ZibbleRoadCard final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_categoryText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_itemText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_choicesText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_nextUnlockMarker;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  // One card more behind it for each further choice of the block.
  Zr::Engine::Ref<ElementStack> m_elementStack;
  Zr::Engine::Ref<ZibbleRoadLabel> m_label;
  // The shown choice's item, or the unknown-item element for a choice not revealed yet.
  Zr::Engine::Ref<::ZibbleRaiders::UI::ItemUiView> m_itemView;
  void Initialize(const UserZibbleRoadBlock& block);
  void SetIsNext(bool isNext);
  const UserZibbleRoadBlock& Block() const noexcept { return m_block; }
  static void Reflect(Zr::ClassBuilder<ZibbleRoadCard>& c);

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  UserZibbleRoadBlock m_block;
};

// The last card of the road; once the road is done, the only one, with the medals won.
class ZibbleRoadEndCard final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_medalCounter;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_medalCounterText;
  void UpdateMedalCounter(std::int32_t medals);
  void EnableMedalCounter(bool enable);
  static void Reflect(Zr::ClassBuilder<ZibbleRoadEndCard>& c);
};

// The road: the block unlocking now on its own card, one card for each block after it (the next
// one marked), the end card last.
class ZibbleRoad final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                         public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<ZibbleRoadCard> m_cardTemplate;
  // The choice unlocking now: its medal bar, and its token price on the purchase button (bought
  // at once, its medals counted in). Its parent is hidden once the road is done.
  Zr::Engine::Ref<ZibbleRoadPreviewCard> m_currentCard;
  Zr::Engine::Ref<ZibbleRoadEndCard> m_endCard;
  // Shown only on a completed road, before the end card.
  Zr::Engine::Ref<Zr::Engine::GameObject> m_spacer;
  // One slot per road block; empty for the blocks done and for the one unlocking now.
  const std::vector<Zr::Engine::Ref<ZibbleRoadCard>>& Cards() const noexcept { return m_cards; }
  // The unlocking card's choice becomes the purchase, and the screen leaves through "Buy".
  void OnBuyClicked();
  // A block's card: the block enlarged in the large card popup ("Preview").
  void OnCardClicked(const UserZibbleRoadBlock& block);
  static void Reflect(Zr::ClassBuilder<ZibbleRoad>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void BuildCards(const Extensions::ZibbleRoadData& road);
  void UpdateCards(const Extensions::ZibbleRoadData& road);
  void InitializeCurrentCard(const Extensions::ZibbleRoadData& road);
  void ShowCompleted(bool completed);
  void Connect(ZibbleRoadCard& card, const UserZibbleRoadBlock& block);
  // The current block's choice that is the stored selection; none without one.
  std::optional<ZibbleRoadChoice> SelectedChoiceOf(const UserZibbleRoadBlock* block) const;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<ZrUtility> m_utility;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<ZibbleRoadContext> m_context;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
  std::vector<Zr::Engine::Ref<ZibbleRoadCard>> m_cards;
  bool m_initialized = false;
  bool m_buyBound = false;
};

}  // namespace ZibbleRaiders::UI::ZibbleRoad
