/*
 * Keeps one ItemCardData by value and presents it through referenced widgets, with a separate
 * button for each kind of action. Initialize receives the data, the Update methods and setters
 * refresh parts of the card, and the accessors let an owner query the card instead of tracking
 * items itself. Widget references and injected services are separate groups of fields, and both
 * start out empty. The smaller behaviours cover the type marks, the lock overlay and the duplicate
 * amount.
 */
#pragma once
// The meta-game's item card: one weapon, utility, cosmetic, reward or road deal with its name,
// amount, preview, rarity colours, class indicators, lock overlay and the button its state asks
// for (equip, buy, claim); and its small widgets.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Localization.h"
#include "Engine/Ref.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/Loadout/ItemCardData.h"
#include "ZibbleRaiders/Economy/Store/EconomyWidgets.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/PresentationSettings.h"
#include "ZibbleRaiders/Items/Client/Engine/Settings/RarityColoredElements.h"
#include "ZibbleRaiders/UI/Loadout/ItemUiView.h"
#include "ZibbleRaiders/UI/StyleSystem/UIStyleElement.h"

namespace Zr::Engine {
class Localization;
}
namespace ZibbleRaiders {
// Used here just through a shared_ptr, for which an incomplete type is enough; code that calls
// into it needs the full header.
class ZrUtility;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}

namespace ZibbleRaiders::UI::Loadout {

using Items::Client::Engine::IItemPtr;
using DealPtr = std::shared_ptr<Items::Client::Engine::IShopDeal>;

// One class indicator: the class icon on its shield.
class ClassIndicator final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_icon;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_shield;
  static void Reflect(Zr::ClassBuilder<ClassIndicator>& c);
};

// The class, category and rarity marks of a card.
class ItemTypeIndicators final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // A list, since more than one class can be shown at a time.
  std::vector<Zr::Engine::Ref<ClassIndicator>> m_classIndicators;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_categoryIndicator;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_categoryBackground;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_categoryIcon;
  // A plain string, unlike the references around it, so its unset state is empty and not null.
  std::string m_itemTypeBackgroundIcon;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_rarityIndicator;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_rarityBackground;

  void Initialize(const IItemPtr& item, bool isUnknown);
  // Adds one class at one position, so an item for several classes takes several calls with
  // different indices.
  void AddClassIndicator(std::size_t index, ClassFlags classFlag);
  // The indicators shown now, in order (for tests and the card's look).
  std::vector<ClassFlags> ShownClasses() const { return m_shownClasses; }
  static void Reflect(Zr::ClassBuilder<ItemTypeIndicators>& c);

  // Both pointers are null on an object made without injection.
  std::shared_ptr<Items::Settings::IRaritySettings> m_raritySettings;      // injected
  std::shared_ptr<Items::Settings::IItemTypeSettings> m_itemTypeSettings;  // injected

 private:
  // ShownClasses hands out a copy, so a list fetched earlier does not follow later changes.
  std::vector<ClassFlags> m_shownClasses;
};

class LockedItemIndicator final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::GameObject> m_unlockingText;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_lockedText;
  // Takes the whole card state instead of a flag, which lets it tell LoadoutUnlocking from other
  // states.
  void Initialize(ItemCardState state);
  static void Reflect(Zr::ClassBuilder<LockedItemIndicator>& c);
};

class DuplicateItemIndicator final : public Zr::Engine::Behaviour {
 public:
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  void Initialize(std::int32_t amount);
  static void Reflect(Zr::ClassBuilder<DuplicateItemIndicator>& c);
};

class LoadoutCard final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_styleElement;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<ItemUiView> m_itemView;
  Zr::Engine::Ref<Items::Settings::RarityColoredElements> m_rarityColoredElements;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_quantityText;
  // Separate from the text, so the amount's whole block can be switched on or off as one object.
  Zr::Engine::Ref<Zr::Engine::GameObject> m_quantityRoot;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_button;
  Zr::Engine::Ref<LockedItemIndicator> m_lockedIndicator;
  Zr::Engine::Ref<ZibbleRaiders::UI::Store::PurchaseButton> m_purchaseButton;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_claimButton;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_equipButton;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_underConstruction;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_equippedMarker;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_newMarker;
  Zr::Engine::Ref<ItemTypeIndicators> m_itemTypeIndicators;
  Zr::Engine::Ref<DuplicateItemIndicator> m_duplicateIndicator;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_legendaryRay;

  // An empty duplicatePrice is distinct from a price of 0, so callers should not pass 0 to mean
  // that there is none.
  void Initialize(const ItemCardData& data, bool interactable, std::optional<std::int32_t> duplicatePrice);
  // Takes no arguments and so depends on what the card already holds; supply the data through
  // Initialize first.
  void UpdateCard();
  // State() and IsCurrentlyUnlocking() read m_data.State, so a new state has to reach that field
  // too, or they would disagree with what the card shows.
  void UpdateCardState(ItemCardState state);
  // Only for a card that is Owned or Equipped.
  void SetEquipped(bool equipped);
  void UpdateNewState(bool newState);
  void SetVisuallySelected(bool selected);
  bool IsClassSupported(ClassFlags selectedClass) const;
  // The medal balance covers the deal's "default" medal price (no substitute price).
  bool CanPurchase() const;

  // Returns a reference, so copy the id if it has to outlive the card's present item.
  const std::string& ItemId() const;
  // This, Deal() and Data() return references into m_data, so their contents change when the card
  // is given other data. Copy the pointer to keep hold of a particular item or deal.
  const IItemPtr& Item() const noexcept { return m_data.Item; }
  const DealPtr& Deal() const noexcept { return m_data.Deal; }
  ItemCardState State() const noexcept { return m_data.State; }
  const ItemCardData& Data() const noexcept { return m_data; }
  ::ItemRarity Rarity() const noexcept { return m_rarity; }
  bool IsCurrentlyUnlocking() const noexcept { return m_data.State == ItemCardState::LoadoutUnlocking; }
  // This and the three getters below return the result of Ref::Get() as it is, which is null when
  // the layout has no such button. Callers must check it, and they do not own the button.
  Zr::Engine::UI::Button* Button() const { return m_button.Get(); }
  ZibbleRaiders::UI::Store::PurchaseButton* PurchaseButton() const { return m_purchaseButton.Get(); }
  Zr::Engine::UI::Button* ClaimButton() const { return m_claimButton.Get(); }
  Zr::Engine::UI::Button* EquipButton() const { return m_equipButton.Get(); }
  static void Reflect(Zr::ClassBuilder<LoadoutCard>& c);

  // Shared ownership keeps the injected services alive for as long as the card holds them.
  std::shared_ptr<Items::Client::Engine::IEngineItemService> ItemService;  // injected
  std::shared_ptr<Items::Settings::IRaritySettings> m_rarityColors;        // injected
  std::shared_ptr<Zr::Engine::Localization> m_localization;                // injected
  std::shared_ptr<ZrUtility> m_zrUtility;                                  // injected

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void UpdateName();
  void UpdateEquippedVisuals();
  // A non-static member, so a registration that calls it must end before the card is destroyed, or
  // the callback would run on a dead object.
  void OnLocaleChanged(const Zr::Engine::Locale&);

  // Default-constructed until data is supplied, so the accessors can be called earlier but report
  // just default values.
  ItemCardData m_data;
  std::optional<std::int32_t> m_duplicatePrice;
  ::ItemRarity m_rarity = ::ItemRarity::Common;
  // False by default: a card that has not been initialised does not count as interactable.
  bool m_isInteractable = false;
  bool m_subscribed = false;
};

}  // namespace ZibbleRaiders::UI::Loadout
