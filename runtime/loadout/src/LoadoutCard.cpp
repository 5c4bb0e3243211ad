/*
 * Fills one loadout card and its small indicator widgets from an ItemCardData. Initialize stores
 * the data and calls UpdateCard, which derives every visible part from m_data: name, quantity,
 * model, rarity colours, buttons, markers and the nested indicators. Later changes go through
 * narrower methods that first write to m_data and then refresh only the parts they affect, apart
 * from UpdateCardState, which redoes the whole card. Between Start and OnDestroy the card also
 * listens for locale changes and rewrites its name. Widget references are tested before use, so an
 * unassigned one is skipped.
 */
#include "ZibbleRaiders/UI/Loadout/LoadoutCard.h"

#include "Engine/Localization.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"

namespace ZibbleRaiders::UI::Loadout {

namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

namespace {

// Switches the whole object on or off. A reference to a GameObject is toggled directly, while for
// a component the object that owns it is toggled, which is why the two cases are separated at
// compile time.
template <class T>
void SetShown(const Zr::Engine::Ref<T>& ref, bool shown) {
  if (auto* target = ref.Get()) {
    if constexpr (std::is_same_v<T, Zr::Engine::GameObject>)
      target->SetActive(shown);
    else
      target->GetGameObject().SetActive(shown);
  }
}

// The order here decides which indicator slot a class gets when an item supports several classes
// but not all of them.
constexpr ClassFlags kClassOrder[] = {ClassFlags::Assault, ClassFlags::Medic, ClassFlags::Engineer,
                                      ClassFlags::Scout};
// All four low bits set. It is passed to the sprite lookups as one combined value, so an item for
// everyone gets a single icon instead of four.
constexpr auto kAllClasses = static_cast<ClassFlags>(15);

}  // namespace

// --- small widgets ------------------------------------------------------------------------------

void ClassIndicator::Reflect(Zr::ClassBuilder<ClassIndicator>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.ClassIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Field<&ClassIndicator::m_icon>("m_icon")
      .Field<&ClassIndicator::m_shield>("m_shield");
}

// Starts by hiding everything, because the same card can be filled again with another item and
// would otherwise keep the icons of the previous one. A null item therefore ends with no
// indicators. An unknown item still shows its category but not its classes.
void ItemTypeIndicators::Initialize(const IItemPtr& item, bool isUnknown) {
  m_shownClasses.clear();
  for (auto& indicator : m_classIndicators) SetShown(indicator, false);
  SetShown(m_categoryIndicator, false);
  SetShown(m_rarityIndicator, false);
  if (!item) return;
  // The rarity icon is filled but stays hidden: cards show their rarity by colour.
  std::shared_ptr<IItemRarityComponent> rarity;
  if (item->TryGetComponent(rarity) && m_raritySettings)
    if (auto* background = m_rarityBackground.Get())
      background->SetSprite(m_raritySettings->GetIcon(rarity->Rarity()));
  std::shared_ptr<ISupportedClassesComponent> classes;
  if (!isUnknown && item->TryGetComponent(classes)) {
    // The index advances only when a class matches, so slots are filled without gaps: an item for
    // Medic and Scout uses slots 0 and 1. When all four bits are set, slot 0 alone is used with
    // the combined flag.
    const auto flags = static_cast<std::int32_t>(classes->SupportedClasses());
    if ((flags & 15) == 15) {
      AddClassIndicator(0, kAllClasses);
    } else {
      std::size_t index = 0;
      for (ClassFlags flag : kClassOrder)
        if (flags & static_cast<std::int32_t>(flag)) AddClassIndicator(index++, flag);
    }
  }
  const std::string sprite =
      m_itemTypeSettings ? m_itemTypeSettings->GetItemTypeSprite(*item) : std::string();
  // Without settings, or without a sprite for this item, the category indicator stays hidden as
  // set at the top.
  if (sprite.empty()) return;
  SetShown(m_categoryIndicator, true);
  if (auto* icon = m_categoryIcon.Get()) icon->SetSprite(sprite);
  if (auto* background = m_categoryBackground.Get()) {
    background->SetSprite(m_itemTypeBackgroundIcon);
    // The category background takes the standard rarity's colour whatever the item's own rarity
    // is.
    if (m_raritySettings) background->SetColor(m_raritySettings->Standard().BackgroundColor);
  }
}

// Shows one class in the given slot. The class is recorded before the slot is checked, so
// m_shownClasses also lists classes for which there are too few indicators or an unassigned one.
void ItemTypeIndicators::AddClassIndicator(std::size_t index, ClassFlags classFlag) {
  m_shownClasses.push_back(classFlag);
  if (index >= m_classIndicators.size()) return;
  auto* indicator = m_classIndicators[index].Get();
  if (!indicator) return;
  indicator->GetGameObject().SetActive(true);
  // The indicator is already active at this point, so without settings it appears with whatever
  // sprites it had before.
  if (!m_itemTypeSettings) return;
  if (auto* icon = indicator->m_icon.Get())
    icon->SetSprite(m_itemTypeSettings->GetClassIconSprite(classFlag));
  if (auto* shield = indicator->m_shield.Get())
    shield->SetSprite(m_itemTypeSettings->GetClassShieldSprite(classFlag));
}

void ItemTypeIndicators::Reflect(Zr::ClassBuilder<ItemTypeIndicators>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.ItemTypeIndicators")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ItemTypeIndicators::m_classIndicators>("m_classIndicators")
      .Field<&ItemTypeIndicators::m_categoryIndicator>("m_categoryIndicator")
      .Field<&ItemTypeIndicators::m_categoryBackground>("m_categoryBackground")
      .Field<&ItemTypeIndicators::m_categoryIcon>("m_categoryIcon")
      .Field<&ItemTypeIndicators::m_itemTypeBackgroundIcon>("m_itemTypeBackgroundIcon")
      .Field<&ItemTypeIndicators::m_rarityIndicator>("m_rarityIndicator")
      .Field<&ItemTypeIndicators::m_rarityBackground>("m_rarityBackground")
      .Inject<&ItemTypeIndicators::m_raritySettings>("m_raritySettings")
      .Inject<&ItemTypeIndicators::m_itemTypeSettings>("m_itemTypeSettings");
}

// Visible only for the two locked states, with one text for each. Any other state hides the whole
// object, so this can be called for every card without a check by the caller.
void LockedItemIndicator::Initialize(ItemCardState state) {
  const bool unlocking = state == ItemCardState::LoadoutUnlocking;
  const bool locked = state == ItemCardState::LoadoutLocked;
  GetGameObject().SetActive(unlocking || locked);
  SetShown(m_unlockingText, unlocking);
  SetShown(m_lockedText, locked);
}

void LockedItemIndicator::Reflect(Zr::ClassBuilder<LockedItemIndicator>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LockedItemIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Field<&LockedItemIndicator::m_unlockingText>("m_unlockingText")
      .Field<&LockedItemIndicator::m_lockedText>("m_lockedText");
}

// Writes the plain number; showing or hiding the object is left to LoadoutCard::UpdateCard.
void DuplicateItemIndicator::Initialize(std::int32_t amount) {
  if (auto* text = m_text.Get()) text->SetText(std::to_string(amount));
}

void DuplicateItemIndicator::Reflect(Zr::ClassBuilder<DuplicateItemIndicator>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.DuplicateItemIndicator")
      .Base<Zr::Engine::Behaviour>()
      .Field<&DuplicateItemIndicator::m_text>("m_text");
}

// --- LoadoutCard --------------------------------------------------------------------------------

void LoadoutCard::Start() {
  // m_subscribed guards against a second handler, and it also tells OnDestroy whether there is one
  // to remove.
  if (m_localization && !m_subscribed) {
    m_localization->SelectedLocaleChanged +=
        Zr::MulticastDelegate<void(const Zr::Engine::Locale&)>::Handler::Bind<&LoadoutCard::OnLocaleChanged>(
            this);
    m_subscribed = true;
  }
}

void LoadoutCard::OnDestroy() {
  // The handler is bound to the same method and the same card as in Start, so that it matches the
  // one added there. Left in place, it would call into a destroyed card at the next locale change.
  if (m_subscribed && m_localization)
    m_localization->SelectedLocaleChanged -=
        Zr::MulticastDelegate<void(const Zr::Engine::Locale&)>::Handler::Bind<&LoadoutCard::OnLocaleChanged>(
            this);
  m_subscribed = false;
}

// The name is the only text refreshed here; the quantity and price stay as UpdateCard last wrote
// them.
void LoadoutCard::OnLocaleChanged(const Zr::Engine::Locale&) { UpdateName(); }

// The data is copied, so later state changes on the card do not reach the caller's list. An empty
// duplicatePrice hides the duplicate indicator.
void LoadoutCard::Initialize(const ItemCardData& data, bool interactable,
                             std::optional<std::int32_t> duplicatePrice) {
  m_data = data;
  m_isInteractable = interactable;
  m_duplicatePrice = duplicatePrice;
  UpdateCard();
}

const std::string& LoadoutCard::ItemId() const {
  // Gives a card without an item something that outlives the call, since the method returns a
  // reference.
  static const std::string none;
  return m_data.Item ? m_data.Item->ItemId() : none;
}

// An unknown card is handled before the item is looked at, so the real name cannot show. If the
// item is missing or has no display data, the text is left as it was.
void LoadoutCard::UpdateName() {
  auto* text = m_nameText.Get();
  if (!text) return;
  if (m_data.IsUnknown) {
    text->SetText(m_localization ? m_localization->GetLocalizedString("General", "Unknown") : "Unknown");
    return;
  }
  std::shared_ptr<IDisplayDataComponent> display;
  if (!m_data.Item || !m_data.Item->TryGetComponent(display)) return;
  const std::string& key = display->DisplayName();
  // A display name without a localization entry is shown as it stands, which also covers names
  // that are plain text and not keys.
  text->SetText(m_localization && m_localization->HasEntry("General", key)
                    ? m_localization->GetLocalizedString("General", key)
                    : key);
}

// Safe to repeat: each optional part is set to shown or hidden on every run instead of only being
// switched on.
void LoadoutCard::UpdateCard() {
  const auto& item = m_data.Item;
  // 1. Name.
  UpdateName();
  // 2. Quantity.
  SetShown(m_quantityRoot, false);
  if (!m_data.IsUnknown && item) {
    std::string quantity;
    // An "exp" property takes precedence over the quantity. Otherwise the label starts at a
    // quantity of 2; a single item leaves the string empty and the root hidden.
    if (auto exp = item->Properties().find("exp"); exp != item->Properties().end()) {
      quantity = ExtensionMethods::Format(exp->second) + " XP";
    } else if (item->Quantity() >= 2) {
      quantity = "x " + ExtensionMethods::Format(item->Quantity());
    }
    if (!quantity.empty()) {
      if (auto* text = m_quantityText.Get()) text->SetText(quantity);
      SetShown(m_quantityRoot, true);
    }
  }
  // 3. Model.
  if (auto* view = m_itemView.Get()) view->UpdateItemView(m_data.IsUnknown ? nullptr : item);
  // 4. Rarity colour.
  if (item) {
    std::shared_ptr<IItemRarityComponent> rarity;
    std::shared_ptr<ICurrencyPreviewComponent> currency;
    // The item's own rarity wins. For a currency item without one, it is derived from the amount,
    // so a larger or smaller quantity can colour the card differently.
    if (item->TryGetComponent(rarity))
      m_rarity = rarity->Rarity();
    else if (item->TryGetComponent(currency))
      m_rarity = ICurrencyPreviewComponentExtensions::GetRarity(*currency, item->Quantity());
  }
  if (auto* colors = m_rarityColoredElements.Get()) colors->SetColors(m_rarity);
  SetShown(m_legendaryRay, m_rarity == ::ItemRarity::Legendary);
  // 5. Duplicate.
  SetShown(m_duplicateIndicator, m_duplicatePrice.has_value());
  if (m_duplicatePrice)
    if (auto* duplicate = m_duplicateIndicator.Get()) duplicate->Initialize(*m_duplicatePrice);
  // 6. Lock.
  if (auto* lock = m_lockedIndicator.Get()) lock->Initialize(m_data.State);
  // 7. Buttons.
  if (m_data.IsUnknown) {
    SetShown(m_claimButton, false);
    SetShown(m_purchaseButton, false);
  } else {
    // Price 0 stands for free and is also what remains when there is no deal or a service is
    // absent. That is why both buttons test hasDeal as well.
    std::int32_t price = 0;
    if (m_data.Deal && ItemService && m_zrUtility)
      price = Extensions::GetTokenPriceForZibbleRoadDeal(*ItemService, *m_zrUtility, *m_data.Deal);
    const bool hasDeal = m_data.Deal != nullptr;
    // The price sign keeps the two buttons from showing together. A Claimable deal at price 0
    // shows only the claim button; a LoadoutLocked deal at price 50 shows only the purchase
    // button. A card that is not interactable shows neither.
    SetShown(m_claimButton,
             m_data.State == ItemCardState::Claimable && hasDeal && price <= 0 && m_isInteractable);
    const bool forSale =
        m_data.State == ItemCardState::LoadoutUnlocking || m_data.State == ItemCardState::LoadoutLocked;
    SetShown(m_purchaseButton, price > 0 && forSale && hasDeal && m_isInteractable);
    if (price > 0)
      if (auto* purchase = m_purchaseButton.Get()) purchase->SetPrice(price, true);
  }
  // 8. In development.
  SetShown(m_underConstruction, m_data.State == ItemCardState::InDevelopment);
  // 9. Equipped.
  UpdateEquippedVisuals();
  // 10. New.
  SetShown(m_newMarker, m_data.IsNew);
  // 11. Indicators.
  if (auto* indicators = m_itemTypeIndicators.Get()) indicators->Initialize(item, m_data.IsUnknown);
}

// Kept apart from UpdateCard so that SetEquipped can switch the marker and button without
// rebuilding the model and texts.
void LoadoutCard::UpdateEquippedVisuals() {
  SetShown(m_equippedMarker, m_data.State == ItemCardState::Equipped && m_isInteractable);
  SetShown(m_equipButton, m_data.State == ItemCardState::Owned && m_isInteractable);
}

// Refreshes everything because the state also decides the lock, the claim and purchase buttons and
// the in-development marker.
void LoadoutCard::UpdateCardState(ItemCardState state) {
  m_data.State = state;
  UpdateCard();
}

void LoadoutCard::SetEquipped(bool equipped) {
  // Only an item the player has can change between these two states. A locked or claimable card is
  // left alone, so it cannot become Owned by being unequipped.
  if (m_data.State != ItemCardState::Owned && m_data.State != ItemCardState::Equipped) return;
  m_data.State = equipped ? ItemCardState::Equipped : ItemCardState::Owned;
  UpdateEquippedVisuals();
}

// Updates m_data too, so that a later UpdateCard does not bring the marker back.
void LoadoutCard::UpdateNewState(bool newState) {
  m_data.IsNew = newState;
  SetShown(m_newMarker, newState);
}

void LoadoutCard::SetVisuallySelected(bool selected) {
  if (auto* style = m_styleElement.Get()) style->EnableInClassList("loadout-item-card-selected", selected);
}

// Every bit of selectedClass must be supported, not just one of them. An item without class data
// counts as unsupported, while a zero selectedClass passes for an item that has the component.
bool LoadoutCard::IsClassSupported(ClassFlags selectedClass) const {
  std::shared_ptr<ISupportedClassesComponent> classes;
  if (!m_data.Item || !m_data.Item->TryGetComponent(classes)) return false;
  const auto wanted = static_cast<std::int32_t>(selectedClass);
  return (static_cast<std::int32_t>(classes->SupportedClasses()) & wanted) == wanted;
}

// A balance equal to the price is enough. The false result for a missing deal also lets the click
// handlers use the deal after this check.
bool LoadoutCard::CanPurchase() const {
  if (!m_data.Deal || !ItemService) return false;
  return Extensions::GetMayhemMedals(*ItemService) >=
         ExtensionMethods::GetMayhemMedalPrice(*m_data.Deal, "default", false);
}

// The strings are the names under which the members are registered, so renaming one here without
// its users breaks the link. Services go through Inject and widgets through Field.
void LoadoutCard::Reflect(Zr::ClassBuilder<LoadoutCard>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutCard")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&LoadoutCard::m_styleElement>("m_styleElement")
      .Field<&LoadoutCard::m_nameText>("m_nameText")
      .Field<&LoadoutCard::m_itemView>("m_itemView")
      .Field<&LoadoutCard::m_rarityColoredElements>("m_rarityColoredElements")
      .Field<&LoadoutCard::m_quantityText>("m_quantityText")
      .Field<&LoadoutCard::m_quantityRoot>("m_quantityRoot")
      .Field<&LoadoutCard::m_button>("m_button")
      .Field<&LoadoutCard::m_lockedIndicator>("m_lockedIndicator")
      .Field<&LoadoutCard::m_purchaseButton>("m_purchaseButton")
      .Field<&LoadoutCard::m_claimButton>("m_claimButton")
      .Field<&LoadoutCard::m_equipButton>("m_equipButton")
      .Field<&LoadoutCard::m_underConstruction>("m_underConstruction")
      .Field<&LoadoutCard::m_equippedMarker>("m_equippedMarker")
      .Field<&LoadoutCard::m_newMarker>("m_newMarker")
      .Field<&LoadoutCard::m_itemTypeIndicators>("m_itemTypeIndicators")
      .Field<&LoadoutCard::m_duplicateIndicator>("m_duplicateIndicator")
      .Field<&LoadoutCard::m_legendaryRay>("m_legendaryRay")
      .Inject<&LoadoutCard::ItemService>("ItemService")
      .Inject<&LoadoutCard::m_rarityColors>("m_rarityColors")
      .Inject<&LoadoutCard::m_localization>("m_localization")
      .Inject<&LoadoutCard::m_zrUtility>("m_zrUtility");
}

}  // namespace ZibbleRaiders::UI::Loadout
