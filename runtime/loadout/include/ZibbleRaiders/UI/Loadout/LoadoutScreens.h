#pragma once
// The loadout's card screens: weapons and utilities (ItemLoadout) and cosmetics with their Hat,
// Shoulder pads and Outfit sub-tabs (CosmeticLoadout, with the nothing-equipped FakeCard). A card
// per owned item and per road or shop deal of an item not yet owned; equipping writes the class
// loadout at once, buying and claiming store the deal and signal the graph.
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/CommonStates/CommonStates.h>
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "ZibbleRaiders/Economy/Store/PurchasingContext.h"
#include "ZibbleRaiders/Items/Client/Engine/Loadout/LoadoutContext.h"
#include "ZibbleRaiders/UI/Loadout/LoadoutCard.h"
#include "ZibbleRaiders/UI/Widgets.h"

namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace ZibbleRaiders::Settings {
class INewItemSettings;
}
namespace ZibbleRaiders::UI {
class IUIAudio;
}
namespace ZibbleRaiders::UI::ZibbleRoad {
class ZibbleRoadContext;
}

namespace ZibbleRaiders::UI::Loadout {

// The class of a class item's class configuration; AssertionFailedException naming `what` when
// the item or its IClassConfigComponent is missing.
ClassFlags ClassOfClassItem(const IItemPtr& classItem, const std::string& what);

// What the card screens sort by.
struct CardSortKey {
  ItemCardState State = ItemCardState::Owned;
  ::ItemRarity Rarity = ::ItemRarity::Common;
};
// The display order (indexes into `keys`), stable where keys tie: the item screens put owned
// and equipped cards first, then go by rarity from Legendary down; the cosmetic screen goes by
// rarity alone.
std::vector<std::size_t> ItemScreenOrder(const std::vector<CardSortKey>& keys);
std::vector<std::size_t> CosmeticScreenOrder(const std::vector<CardSortKey>& keys);

// The nothing-equipped card of the cosmetic screen.
class FakeCard final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  std::string m_hatSprite;
  std::string m_shoulderPadsSprite;
  std::string m_outfitSprite;
  std::string m_emptySprite;
  std::string m_assaultHatPreview;
  std::string m_medicHatPreview;
  std::string m_engineerHatPreview;
  std::string m_scoutHatPreview;
  std::string m_assaultShoulderPadsPreview;
  std::string m_medicOutfitPreview;
  std::string m_assaultOutfitPreview;
  std::string m_scoutOutfitPreview;
  std::string m_engineerOutfitPreview;
  Zr::Engine::Ref<UIRenderSceneImage> m_renderSceneImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_image;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_styleElement;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_equipButton;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_equippedMarker;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classIcon;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_classBackground;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_typeIcon;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_itemTypeIndicatorGroup;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Image>> m_rarityColorGraphics;
  std::vector<Zr::Engine::Ref<Zr::Engine::UI::Image>> m_rarityVfxGraphics;

  void SetData(ILoadoutContext& loadoutContext);
  void SetEquipped(bool isEquipped);
  void SetVisuallySelected(bool isSelected);
  void SetRenderScene(const std::string& modelPreview);
  void SetSprite(const std::string& sprite);
  Zr::Engine::UI::Button* Button() const { return m_button.Get(); }
  Zr::Engine::UI::Button* EquipButton() const { return m_equipButton.Get(); }
  bool IsSelected() const noexcept { return m_isSelected; }
  bool IsEquipped() const noexcept { return m_isEquipped; }
  std::int32_t TeamId() const noexcept { return m_teamId; }
  static void Reflect(Zr::ClassBuilder<FakeCard>& c);

  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;      // injected
  std::shared_ptr<Items::Settings::IItemTypeSettings> m_itemTypeSettings;  // injected
  std::shared_ptr<Items::Settings::ITeamColors> m_teamColors;              // injected
  std::shared_ptr<Zr::Engine::Localization> m_localization;                // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                                  // injected

 private:
  std::string Localized(const std::string& key) const;
  std::int32_t m_teamId = 1;
  bool m_isSelected = false;
  bool m_isEquipped = false;
};

// Sizes a card grid's cells to fill its width with `m_columnCount` columns of one aspect ratio,
// when it starts and each time it is enabled.
class FlexibleGridLayout final : public Zr::Engine::Behaviour {
 public:
  std::int32_t m_columnCount = 4;
  float m_cellAspectRatio = 0.8f;
  glm::vec2 m_spacing{20.f, 20.f};  // given to the grid
  // (width - left - right - spacing x (columns - 1)) / columns, and that width / aspect ratio.
  static glm::vec2 CellSize(float gridWidth, float paddingLeft, float paddingRight, float spacing,
                            std::int32_t columns, float aspectRatio);
  void Apply();
  static void Reflect(Zr::ClassBuilder<FlexibleGridLayout>& c);

 protected:
  void Start() override { Apply(); }
  void OnEnable() override { Apply(); }
};

class LoadoutTabs final : public Zr::Engine::Behaviour {
 public:
  std::vector<Zr::Engine::Ref<WidgetSwitcher>> m_tabs;
  // Tabs before `index` show look 0, the one at it look 1, those after look 2.
  void SetTabActive(int index);
  static void Reflect(Zr::ClassBuilder<LoadoutTabs>& c);
};

class LoadoutBase : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                    public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<LoadoutTabs> m_tabs;
  Zr::Engine::Ref<Zr::Engine::Transform> m_cardRoot;
  Zr::Engine::Ref<LoadoutCard> m_cardTemplate;
  std::string m_itemSelectedAudio;
  std::string m_hatSelectedAudio;
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_itemEquippedButtonBinder;
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_hatEquippedButtonBinder;
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_purchaseButtonBinder;
  Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder> m_claimButtonBinder;

  void UpdateTabs(int selectedIndex);
  static void UpdateNewStates(Settings::INewItemSettings& newItemSettings,
                              std::vector<ItemCardData>& cardDatas);
  static void RemoveNewItemAndHideNewIndicator(Settings::INewItemSettings& newItemSettings,
                                               LoadoutCard& card);
  // The pooled cards in use after the last build, in display order.
  const std::vector<LoadoutCard*>& CardsInUse() const noexcept { return m_inUse; }
  const std::shared_ptr<ILoadoutContext>& LoadoutContext() const noexcept { return m_loadoutContext; }
  static void Reflect(Zr::ClassBuilder<LoadoutBase>& c);

  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;  // injected
  std::shared_ptr<Settings::INewItemSettings> m_newItemSettings;             // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                                    // injected
  std::shared_ptr<IUIAudio> m_audio;                                         // injected
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;           // injected

 protected:
  // Card data for the screen, marked new from the tracker.
  void GrowPool(std::size_t count);
  // Cards `data` into the pool: each card with its datum, its state (`equipped` decides
  // Equipped), rewired buttons, shown; the rest hidden.
  void FillCards(const std::vector<ItemCardData>& data,
                 const std::function<bool(const ItemCardData&)>& equipped);
  // Puts the cards in use in the order of `order` (indexes into them), also on screen.
  void Reorder(const std::vector<std::size_t>& order);
  std::vector<CardSortKey> SortKeys() const;
  void RemoveNewMark(LoadoutCard& card);
  void Signal(const Zr::Engine::Ref<Kelvora::HSM::CommonStates::HSMButtonBinder>& binder);
  void Play(const std::string& audio);
  void SelectCard(LoadoutCard* card);
  LoadoutCard* SelectedCard() const;

  virtual void OnCardClicked(LoadoutCard& card) = 0;
  virtual void OnEquipButtonClicked(LoadoutCard& card) = 0;
  virtual void OnPurchaseButtonClicked(LoadoutCard& card) = 0;
  virtual void OnClaimButtonClicked(LoadoutCard& card);

  std::vector<Zr::Engine::Ref<LoadoutCard>> m_cards;
  std::vector<LoadoutCard*> m_inUse;
  std::shared_ptr<ILoadoutContext> m_loadoutContext;
  std::shared_ptr<HSM::Store::IPurchasingContext> m_purchasingContext;
};

class ItemLoadout final : public LoadoutBase {
 public:
  LoadoutType m_loadoutType = LoadoutType::Weapon;

  void BuildCards();
  void OnItemCardClicked(LoadoutCard& card) { OnCardClicked(card); }
  void OnItemEquipButtonClicked(LoadoutCard& card) { OnEquipButtonClicked(card); }
  static void Reflect(Zr::ClassBuilder<ItemLoadout>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnCardClicked(LoadoutCard& card) override;
  void OnEquipButtonClicked(LoadoutCard& card) override;
  void OnPurchaseButtonClicked(LoadoutCard& card) override;

 private:
  std::shared_ptr<ZibbleRoad::ZibbleRoadContext> m_zibbleRoadContext;
};

class CosmeticLoadout final : public LoadoutBase {
 public:
  Zr::Engine::Ref<FakeCard> m_fakeCardTemplate;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_hatTabButton;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_shoulderPadsTabButton;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_outfitTabButton;

  void SetSelectedProperty(std::int32_t selectedTab);
  void BuildCards();
  void Filter();
  FakeCard* Fake() const { return m_fakeCard.Get(); }
  void OnFakeCardClicked();
  void OnFakeEquipButtonClicked();
  static void Reflect(Zr::ClassBuilder<CosmeticLoadout>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;
  void OnCardClicked(LoadoutCard& card) override;
  void OnEquipButtonClicked(LoadoutCard& card) override;
  void OnPurchaseButtonClicked(LoadoutCard& card) override;

 private:
  void UpdateSubTabVisuals(LoadoutType type);
  Zr::Engine::Ref<FakeCard> m_fakeCard;
};

}  // namespace ZibbleRaiders::UI::Loadout
