/*
 * Runs the item and cosmetic loadout screens. On entry a screen asks the economy code for card
 * data, fills a reusable pool of LoadoutCards, wires their buttons, sorts them and hides those
 * that do not fit the selected class or tab. LoadoutBase holds the shared pool, selection and
 * claim handling, while ItemLoadout and CosmeticLoadout add their own equip and purchase steps.
 * Clicks write to the class loadout or the purchasing context first and then signal a button
 * binder. The cosmetic screen adds one FakeCard, which stands for an empty slot.
 * OnStateInitialized must run first, as it fetches the contexts the other methods use without
 * checking.
 */
#include "ZibbleRaiders/UI/Loadout/LoadoutScreens.h"

#include <fmt/format.h>
#include <algorithm>

#include "Engine/Localization.h"
#include "Engine/RectTransform.h"
#include "Engine/Transform.h"
#include "Engine/UI/Layout.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Economy/ZibbleRoad/ZibbleRoadContext.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/ClassLoadout.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Settings/NewItemSettings.h"
#include "ZibbleRaiders/Settings/SimulationAssets.h"
#include "ZibbleRaiders/Simulation/Configs/CharacterConfigs.h"
#include "ZibbleRaiders/UI/UIAudio.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::Loadout {

using Items::ItemImplementers::LoadoutImplementer;
using CommonButtonBinder = Kelvora::HSM::CommonStates::HSMButtonBinder;

namespace {

// Null references are passed over, so callers need no check for widgets that are not assigned.
template <class T>
void SetShown(const Zr::Engine::Ref<T>& ref, bool shown) {
  if (auto* target = ref.Get()) {
    if constexpr (std::is_same_v<T, Zr::Engine::GameObject>)
      target->SetActive(shown);
    else
      target->GetGameObject().SetActive(shown);
  }
}

// The same pair of states that LoadoutCard::SetEquipped accepts. The click handlers use it to
// leave locked and claimable cards out of their updates.
bool OwnedOrEquipped(ItemCardState state) {
  return state == ItemCardState::Owned || state == ItemCardState::Equipped;
}

// A slot counts as empty both when it has no value and when it holds an empty string.
bool IsEmptySlot(const Items::LoadoutItem& slot) {
  const auto value = slot.Value();
  return !value || value->empty();
}

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Serves two purposes: the id prefix to filter by, and a test for cosmetic tabs, since Weapon and
// Utility give a null pointer. Callers must check for null before using it as text.
const char* CosmeticPrefix(LoadoutType type) {
  switch (type) {
    case LoadoutType::Hat:
      return "item.headwear.";
    case LoadoutType::ShoulderPads:
      return "item.shoulderpads.";
    case LoadoutType::Outfit:
      return "item.outfit.";
    default:
      return nullptr;
  }
}

// Used for the error text when unequipping fails. The question mark is reached only for a value
// outside the listed types.
const char* LoadoutTypeName(LoadoutType type) {
  switch (type) {
    case LoadoutType::Weapon:
      return "Weapon";
    case LoadoutType::Utility:
      return "Utility";
    case LoadoutType::Hat:
      return "Hat";
    case LoadoutType::ShoulderPads:
      return "ShoulderPads";
    case LoadoutType::Outfit:
      return "Outfit";
  }
  return "?";
}

}  // namespace

// Returns positions into keys, not sorted keys, so that the caller can move its own cards. Items
// the player has come first, then higher rarity values. For (locked, 3), (owned, 1), (equipped, 2)
// the result is 2, 1, 0.
std::vector<std::size_t> ItemScreenOrder(const std::vector<CardSortKey>& keys) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort keeps cards with equal keys in data order, so ties do not change places
  // between visits.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool ownedA = OwnedOrEquipped(keys[a].State), ownedB = OwnedOrEquipped(keys[b].State);
    if (ownedA != ownedB) return ownedA;
    return static_cast<int>(keys[a].Rarity) > static_cast<int>(keys[b].Rarity);
  });
  return order;
}

// Sorts by rarity alone, so owned and unowned cosmetics are mixed. Rarity values 1, 3, 3 give the
// order 1, 2, 0, with the two equal ones kept in sequence.
std::vector<std::size_t> CosmeticScreenOrder(const std::vector<CardSortKey>& keys) {
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return static_cast<int>(keys[a].Rarity) > static_cast<int>(keys[b].Rarity);
  });
  return order;
}

// The text in what becomes the exception message when the item is null or has no class config
// component. On a normal return the caller may therefore use classItem without another check.
ClassFlags ClassOfClassItem(const IItemPtr& classItem, const std::string& what) {
  std::shared_ptr<IClassConfigComponent> component;
  if (!classItem || !classItem->TryGetComponent(component)) throw Zr::AssertionFailedException(what);
  if (const auto* config =
          Settings::SimulationAssets::Configs().Find<Simulation::ClassConfig>(component->ClassConfig().Id))
    return config->Class;
  // Without the simulation's assets, the class the item id names.
  return ZrUtility::ClassItemIdToClass(classItem->ItemId());
}

// --- FakeCard -----------------------------------------------------------------------------------

std::string FakeCard::Localized(const std::string& key) const {
  // Without a localization service the key itself is shown.
  return m_localization ? m_localization->GetLocalizedString("General", key) : key;
}

// Rebuilds the card for the current class and tab. It is called again after each tab change, so
// everything that depends on either is set here.
void FakeCard::SetData(ILoadoutContext& loadoutContext) {
  // Must be set before SetRenderScene runs below, which uses the team id to pick the preview
  // colour.
  m_teamId = m_zrUtility ? m_zrUtility->GetLoadoutTeamIndex() : 1;
  if (m_raritySettings) {
    for (auto& g : m_rarityColorGraphics)
      if (auto* image = g.Get()) image->SetColor(m_raritySettings->GetBackgroundColor(::ItemRarity::Common));
    for (auto& g : m_rarityVfxGraphics)
      if (auto* image = g.Get()) {
        // Only the colour comes from the settings. The alpha is taken from the graphic, so the
        // transparency set up for each effect survives.
        glm::vec4 color = m_raritySettings->GetVfxColor(::ItemRarity::Common);
        color.a = image->Color().a;
        image->SetColor(color);
      }
  }
  const IItemPtr classItem = loadoutContext.SelectedClassItem();
  // Throws when there is no usable class item, which is what allows classItem to be dereferenced
  // further down.
  const ClassFlags cls = ClassOfClassItem(
      classItem,
      "m_loadoutContext is missing selected class item or the item is missing IClassConfigComponent!");
  if (m_itemTypeSettings) {
    if (auto* icon = m_classIcon.Get()) icon->SetSprite(m_itemTypeSettings->GetClassIconSprite(cls));
    if (auto* background = m_classBackground.Get())
      background->SetSprite(m_itemTypeSettings->GetClassShieldSprite(cls));
  }
  const LoadoutType tab = loadoutContext.SelectedTab();
  auto* typeIcon = m_typeIcon.Get();
  const std::string typeSprite = tab == LoadoutType::Hat            ? m_hatSprite
                                 : tab == LoadoutType::ShoulderPads ? m_shoulderPadsSprite
                                 : tab == LoadoutType::Outfit       ? m_outfitSprite
                                                                    : std::string();
  if (typeIcon) typeIcon->SetSprite(typeSprite);
  // Weapon and Utility have no fake card content, so name, preview and equipped state are left
  // untouched for them.
  if (!CosmeticPrefix(tab)) return;

  const auto loadout = Items::ClassLoadout::Get(classItem->ItemId());
  auto setName = [&](const std::string& text) {
    if (auto* name = m_nameText.Get()) name->SetText(text);
  };
  // Picks the preview for the class. A class outside the four gives an empty string, which
  // SetRenderScene does not load.
  auto byClass = [&](const std::string& assault, const std::string& medic, const std::string& engineer,
                     const std::string& scout) -> std::string {
    switch (cls) {
      case ClassFlags::Assault:
        return assault;
      case ClassFlags::Medic:
        return medic;
      case ClassFlags::Engineer:
        return engineer;
      case ClassFlags::Scout:
        return scout;
      default:
        return {};
    }
  };
  // Serves as a localization key as well as a name, so the spelling must match the entries.
  const char* className = cls == ClassFlags::Assault    ? "Assault"
                          : cls == ClassFlags::Medic    ? "Medic"
                          : cls == ClassFlags::Engineer ? "Engineer"
                          : cls == ClassFlags::Scout    ? "Scout"
                                                        : "";
  if (tab == LoadoutType::Hat || tab == LoadoutType::Outfit) {
    setName(Localized(className));
    const bool hat = tab == LoadoutType::Hat;
    // The card represents wearing nothing special in this slot, so it counts as equipped exactly
    // when the loadout slot is empty.
    SetEquipped(IsEmptySlot(hat ? loadout.Hat : loadout.Outfit));
    SetRenderScene(
        hat ? byClass(m_assaultHatPreview, m_medicHatPreview, m_engineerHatPreview, m_scoutHatPreview)
            : byClass(m_assaultOutfitPreview, m_medicOutfitPreview, m_engineerOutfitPreview,
                      m_scoutOutfitPreview));
    SetShown(m_itemTypeIndicatorGroup, true);
    return;
  }
  SetEquipped(IsEmptySlot(loadout.ShoulderPads));
  // Assault is the one class with a shoulder pads preview. The others show the empty sprite under
  // the name None and hide the type indicators.
  if (cls == ClassFlags::Assault) {
    setName("Assault");
    SetRenderScene(m_assaultShoulderPadsPreview);
    SetShown(m_itemTypeIndicatorGroup, true);
  } else {
    setName(Localized("None"));
    SetSprite(m_emptySprite);
    SetShown(m_itemTypeIndicatorGroup, false);
  }
}

// The marker and the equip button are opposites, so exactly one of them is switched on. Only the
// card changes here; the loadout slot is written by the screen.
void FakeCard::SetEquipped(bool isEquipped) {
  m_isEquipped = isEquipped;
  SetShown(m_equippedMarker, isEquipped);
  SetShown(m_equipButton, !isEquipped);
}

// The flag is kept beside the style class because the selected card in the context can only be a
// real card, so the fake card has to remember its own selection.
void FakeCard::SetVisuallySelected(bool isSelected) {
  m_isSelected = isSelected;
  if (auto* style = m_styleElement.Get()) style->EnableInClassList("loadout-item-card-selected", isSelected);
}

// The rendered image and the flat image replace each other, so each setter hides the other one
// first.
void FakeCard::SetRenderScene(const std::string& modelPreview) {
  SetShown(m_image, false);
  SetShown(m_renderSceneImage, true);
  // With an empty preview name the image is shown but keeps its earlier scene. Without team
  // colours an empty optional is passed on.
  if (auto* image = m_renderSceneImage.Get(); image && !modelPreview.empty()) {
    std::optional<glm::vec4> color;
    if (m_teamColors) color = m_teamColors->GetMainColor(m_teamId);
    image->SetStaticRenderScene(modelPreview, color);
  }
}

// Counterpart of SetRenderScene, used when there is no model to show.
void FakeCard::SetSprite(const std::string& sprite) {
  SetShown(m_renderSceneImage, false);
  SetShown(m_image, true);
  if (auto* image = m_image.Get()) image->SetSprite(sprite);
}

void FakeCard::Reflect(Zr::ClassBuilder<FakeCard>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.FakeCard")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&FakeCard::m_hatSprite>("m_hatSprite")
      .Field<&FakeCard::m_shoulderPadsSprite>("m_shoulderPadsSprite")
      .Field<&FakeCard::m_outfitSprite>("m_outfitSprite")
      .Field<&FakeCard::m_emptySprite>("m_emptySprite")
      .Field<&FakeCard::m_assaultHatPreview>("m_assaultHatPreview")
      .Field<&FakeCard::m_medicHatPreview>("m_medicHatPreview")
      .Field<&FakeCard::m_engineerHatPreview>("m_engineerHatPreview")
      .Field<&FakeCard::m_scoutHatPreview>("m_scoutHatPreview")
      .Field<&FakeCard::m_assaultShoulderPadsPreview>("m_assaultShoulderPadsPreview")
      .Field<&FakeCard::m_medicOutfitPreview>("m_medicOutfitPreview")
      .Field<&FakeCard::m_assaultOutfitPreview>("m_assaultOutfitPreview")
      .Field<&FakeCard::m_scoutOutfitPreview>("m_scoutOutfitPreview")
      .Field<&FakeCard::m_engineerOutfitPreview>("m_engineerOutfitPreview")
      .Field<&FakeCard::m_renderSceneImage>("m_renderSceneImage")
      .Field<&FakeCard::m_image>("m_image")
      .Field<&FakeCard::m_styleElement>("m_styleElement")
      .Field<&FakeCard::m_nameText>("m_nameText")
      .Field<&FakeCard::m_button>("m_button")
      .Field<&FakeCard::m_equipButton>("m_equipButton")
      .Field<&FakeCard::m_equippedMarker>("m_equippedMarker")
      .Field<&FakeCard::m_classIcon>("m_classIcon")
      .Field<&FakeCard::m_classBackground>("m_classBackground")
      .Field<&FakeCard::m_typeIcon>("m_typeIcon")
      .Field<&FakeCard::m_itemTypeIndicatorGroup>("m_itemTypeIndicatorGroup")
      .Field<&FakeCard::m_rarityColorGraphics>("m_rarityColorGraphics")
      .Field<&FakeCard::m_rarityVfxGraphics>("m_rarityVfxGraphics")
      .Inject<&FakeCard::m_raritySettings>("m_raritySettings")
      .Inject<&FakeCard::m_itemTypeSettings>("m_itemTypeSettings")
      .Inject<&FakeCard::m_teamColors>("m_teamColors")
      .Inject<&FakeCard::m_localization>("m_localization")
      .Inject<&FakeCard::m_zrUtility>("m_zrUtility");
}

// --- FlexibleGridLayout ------------------------------------------------------------------------

glm::vec2 FlexibleGridLayout::CellSize(float gridWidth, float paddingLeft, float paddingRight, float spacing,
                                       std::int32_t columns, float aspectRatio) {
  // At least one column is assumed, which avoids dividing by zero. There is one gap fewer than
  // columns: a width of 1000 with padding 20 and 20, spacing 10 and 4 columns gives (1000 - 40 -
  // 30) / 4 = 232.5.
  const float count = static_cast<float>(std::max(columns, 1));
  const float width = (gridWidth - paddingLeft - paddingRight - spacing * (count - 1.f)) / count;
  // The ratio is width over height, so 232.5 at 0.75 gives a height of 310. A ratio of zero or
  // less gives square cells.
  return {width, aspectRatio > 0.f ? width / aspectRatio : width};
}

// Fits the cells to the grid's present width. The padding is read from the grid, while spacing and
// cell size are overwritten. Nothing here watches for resizing, so it has to be called again when
// the width changes.
void FlexibleGridLayout::Apply() {
  auto* grid = GetGameObject().GetComponent<Zr::Engine::UI::GridLayoutGroup>();
  auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&GetTransform());
  // Before the first layout the grid has no width: the authored cells stay.
  if (!grid || !rect || rect->GetRect().Width <= 0.f) return;
  const auto& padding = grid->Padding();
  grid->SetSpacing(m_spacing);
  grid->SetCellSize(CellSize(rect->GetRect().Width, static_cast<float>(padding.Left),
                             static_cast<float>(padding.Right), m_spacing.x, m_columnCount,
                             m_cellAspectRatio));
}

void FlexibleGridLayout::Reflect(Zr::ClassBuilder<FlexibleGridLayout>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.FlexibleGridLayout")
      .Base<Zr::Engine::Behaviour>()
      .Field<&FlexibleGridLayout::m_columnCount>("m_columnCount")
      .Field<&FlexibleGridLayout::m_cellAspectRatio>("m_cellAspectRatio")
      .Field<&FlexibleGridLayout::m_spacing>("m_spacing");
}

// --- LoadoutTabs --------------------------------------------------------------------------------

void LoadoutTabs::SetTabActive(int index) {
  // Tabs before the active one get 0, the active one 1 and those after it 2, so each can be drawn
  // according to its side. With four tabs and index 2 the values are 0, 0, 1, 2.
  for (int i = 0; i < static_cast<int>(m_tabs.size()); ++i)
    if (auto* tab = m_tabs[i].Get()) tab->SetSelectedIndex(i < index ? 0 : i == index ? 1 : 2);
}

void LoadoutTabs::Reflect(Zr::ClassBuilder<LoadoutTabs>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutTabs")
      .Base<Zr::Engine::Behaviour>()
      .Field<&LoadoutTabs::m_tabs>("m_tabs");
}

// --- LoadoutBase --------------------------------------------------------------------------------

void LoadoutBase::UpdateTabs(int selectedIndex) {
  if (auto* tabs = m_tabs.Get()) tabs->SetTabActive(selectedIndex);
}

// The set of new items is fetched once and then looked up for each card. Every entry is
// overwritten, and an entry without an item is marked as not new.
void LoadoutBase::UpdateNewStates(Settings::INewItemSettings& newItemSettings,
                                  std::vector<ItemCardData>& cardDatas) {
  const auto newItems = newItemSettings.GetNewItems();
  for (auto& data : cardDatas) data.IsNew = data.Item && newItems.contains(data.Item->ItemId());
}

// The marker is hidden only if the settings report a removal, so clicking a card that was not new
// causes no update.
void LoadoutBase::RemoveNewItemAndHideNewIndicator(Settings::INewItemSettings& newItemSettings,
                                                   LoadoutCard& card) {
  if (newItemSettings.RemoveNewItem(card.ItemId())) card.UpdateNewState(false);
}

// Called first by the card handlers, before their early returns, so that a click the handler
// otherwise ignores can still clear the mark. The equip handlers are the exception and check the
// state beforehand.
void LoadoutBase::RemoveNewMark(LoadoutCard& card) {
  if (m_newItemSettings) RemoveNewItemAndHideNewIndicator(*m_newItemSettings, card);
}

// Fires the binder's click event from code. Anything the receiver needs, such as purchasing data
// or a changed slot, must be written before this call.
void LoadoutBase::Signal(const Zr::Engine::Ref<CommonButtonBinder>& binder) {
  if (auto* b = binder.Get()) b->OnButtonClickedEvent();
}

void LoadoutBase::Play(const std::string& audio) {
  if (m_audio && !audio.empty()) m_audio->PlayUIAudioEvent(audio);
}

// Gives null when there is no context, when nothing is selected or when the selected object is not
// a LoadoutCard.
LoadoutCard* LoadoutBase::SelectedCard() const {
  return m_loadoutContext ? dynamic_cast<LoadoutCard*>(m_loadoutContext->SelectedCard().Get()) : nullptr;
}

// Passing null clears the selection, which the cosmetic screen does when its fake card is chosen.
void LoadoutBase::SelectCard(LoadoutCard* card) {
  if (m_loadoutContext) m_loadoutContext->SetSelectedCard(card);
}

// Ensures at least count cards and leaves the whole pool hidden and unselected. The pool does not
// shrink: with 8 cards and a count of 5 nothing is created, and the last 3 simply stay hidden.
void LoadoutBase::GrowPool(std::size_t count) {
  auto* prototype = m_cardTemplate.Get();
  if (!prototype) throw Zr::AssertionFailedException("The loadout screen has no card template");
  // The template is only a source for copies and must not appear among the cards.
  prototype->GetGameObject().SetActive(false);
  // Without a card root the copies become siblings of the template.
  Zr::Engine::Transform* parent = m_cardRoot.Get() ? m_cardRoot.Get() : prototype->GetTransform().Parent();
  while (m_cards.size() < count) {
    if (!m_engine) throw Zr::AssertionFailedException("The loadout screen has no instantiation");
    auto& object = m_engine->Instantiate(prototype->GetGameObject(), parent);
    m_cards.emplace_back(object.GetComponent<LoadoutCard>());
  }
  // Covers old cards as well as new ones, which is what removes leftovers from an earlier, longer
  // list.
  for (auto& ref : m_cards)
    if (auto* card = ref.Get()) {
      card->GetGameObject().SetActive(false);
      card->SetVisuallySelected(false);
    }
}

// Puts one data entry into each pooled card and rebuilds m_inUse in the same order. The equipped
// callback is asked for each entry, which lets each screen define what equipped means.
void LoadoutBase::FillCards(const std::vector<ItemCardData>& data,
                            const std::function<bool(const ItemCardData&)>& equipped) {
  GrowPool(data.size());
  m_inUse.clear();
  for (std::size_t i = 0; i < data.size(); ++i) {
    auto* card = m_cards[i].Get();
    // An empty pool entry is skipped together with its data, so m_inUse can be shorter than data.
    if (!card) continue;
    // A copy, because the state may be replaced here while the caller's list stays as it is.
    ItemCardData datum = data[i];
    if (equipped(datum)) datum.State = ItemCardState::Equipped;
    card->Initialize(datum, true, std::nullopt);
    // Old handlers are cleared before the new one is added, because pooled cards are wired again
    // on every build. Otherwise a click after the second visit would run its handler twice. The
    // captured card pointer relies on the card staying alive as long as its button.
    auto wire = [this, card](Zr::Engine::EventList<>* event, void (LoadoutBase::*handler)(LoadoutCard&)) {
      if (!event) return;
      event->Clear();
      event->Add(Zr::Delegate<void()>([this, card, handler] { (this->*handler)(*card); }));
    };
    wire(card->Button() ? &card->Button()->OnClick() : nullptr, &LoadoutBase::OnCardClicked);
    wire(card->EquipButton() ? &card->EquipButton()->OnClick() : nullptr, &LoadoutBase::OnEquipButtonClicked);
    wire(card->PurchaseButton() ? &card->PurchaseButton()->OnClick() : nullptr,
         &LoadoutBase::OnPurchaseButtonClicked);
    wire(card->ClaimButton() ? &card->ClaimButton()->OnClick() : nullptr, &LoadoutBase::OnClaimButtonClicked);
    // Shown only after it is filled and wired, so no card becomes visible with old content.
    card->GetGameObject().SetActive(true);
    m_inUse.push_back(card);
  }
}

// Entry i describes m_inUse[i], which is what makes the resulting order usable by Reorder. It has
// to follow FillCards, because the state and rarity are read from the filled cards.
std::vector<CardSortKey> LoadoutBase::SortKeys() const {
  std::vector<CardSortKey> keys;
  for (auto* card : m_inUse) keys.push_back({card->State(), card->Rarity()});
  return keys;
}

// The order must name each position of m_inUse once, or cards are lost or repeated. An order of 2,
// 0, 1 puts the third card first.
void LoadoutBase::Reorder(const std::vector<std::size_t>& order) {
  std::vector<LoadoutCard*> sorted;
  for (std::size_t i : order) sorted.push_back(m_inUse[i]);
  m_inUse = std::move(sorted);
  // The sibling index carries the new order into the hierarchy, so the layout follows the list.
  for (std::size_t i = 0; i < m_inUse.size(); ++i) m_inUse[i]->GetTransform().SetSiblingIndex(i);
}

// Shared by both screens. The selected card and the purchasing data are stored before the signal,
// so they are in place when the claim flow starts.
void LoadoutBase::OnClaimButtonClicked(LoadoutCard& card) {
  RemoveNewMark(card);
  // Also stops a card without a deal, as CanPurchase is false for one.
  if (!card.CanPurchase()) return;
  SelectCard(&card);
  m_purchasingContext->SetPurchasingData(card.Deal(), "default", false, 1, {});
  Signal(m_claimButtonBinder);
}

// UpdateTabs is registered by name as a method, besides being called from the cosmetic screen.
void LoadoutBase::Reflect(Zr::ClassBuilder<LoadoutBase>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.LoadoutBase")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&LoadoutBase::m_tabs>("m_tabs")
      .Field<&LoadoutBase::m_cardRoot>("m_cardRoot")
      .Field<&LoadoutBase::m_cardTemplate>("m_cardTemplate")
      .Field<&LoadoutBase::m_itemSelectedAudio>("m_itemSelectedAudio")
      .Field<&LoadoutBase::m_hatSelectedAudio>("m_hatSelectedAudio")
      .Field<&LoadoutBase::m_itemEquippedButtonBinder>("m_itemEquippedButtonBinder")
      .Field<&LoadoutBase::m_hatEquippedButtonBinder>("m_hatEquippedButtonBinder")
      .Field<&LoadoutBase::m_purchaseButtonBinder>("m_purchaseButtonBinder")
      .Field<&LoadoutBase::m_claimButtonBinder>("m_claimButtonBinder")
      .Inject<&LoadoutBase::m_itemService>("m_itemService")
      .Inject<&LoadoutBase::m_newItemSettings>("m_newItemSettings")
      .Inject<&LoadoutBase::m_zrUtility>("m_zrUtility")
      .Inject<&LoadoutBase::m_audio>("m_audio")
      .Inject<&LoadoutBase::m_engine>("m_engine")
      .Method<&LoadoutBase::UpdateTabs>("UpdateTabs");
}

// --- ItemLoadout --------------------------------------------------------------------------------

void ItemLoadout::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                     const std::string&) {
  // A missing context stops the screen here with a clear message. The third one is needed only on
  // this screen, where a purchase also selects a place on the road.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
  if (!provider->TryGetContext(m_purchasingContext))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_zibbleRoadContext))
    throw Zr::AssertionFailedException("Unable to retrieve ZibbleRoadContext");
}

// Cards are rebuilt on every entry, so changes to the inventory, deals or selected class since the
// last visit are picked up.
void ItemLoadout::OnStateEntered(Kelvora::HSM::IEntryPoint*) { BuildCards(); }

// Serves both the weapon and the utility screen; m_loadoutType decides the id prefixes and the
// slot. Without a selected class it logs an error and leaves the cards as they are.
void ItemLoadout::BuildCards() {
  const IItemPtr classItem = m_loadoutContext->SelectedClassItem();
  if (!classItem) {
    Zr::LogError("No class selected");
    return;
  }
  const bool weapons = m_loadoutType == LoadoutType::Weapon;
  auto data = Extensions::GetLoadoutCards<LoadoutImplementer>(
      *m_itemService, *m_zrUtility, m_zrUtility->TimeNow(),
      weapons ? "deal.zibbleroad.weapon." : "deal.zibbleroad.utility.",
      std::vector<std::string>{weapons ? "item.weapon." : "item.utility."});
  // Must come before FillCards, since each card takes its own copy of the data.
  if (m_newItemSettings) UpdateNewStates(*m_newItemSettings, data);

  const auto loadout = Items::ClassLoadout::Get(classItem->ItemId());
  std::string equippedId;
  // The weapon id is taken as stored. A utility id counts only if the item is also in the
  // inventory; otherwise equippedId stays empty and the fallback at the end can choose another.
  if (weapons) {
    equippedId = loadout.Weapon.Value().value_or("");
  } else if (auto utility = loadout.Utility.Value(); utility && !utility->empty()) {
    IItemPtr owned;
    if (m_itemService->TryGetInventoryItem<LoadoutImplementer>(*utility, owned)) equippedId = *utility;
  }
  // The test for an empty id keeps an unset slot from matching any card.
  FillCards(data, [&](const ItemCardData& d) {
    return d.Item && !equippedId.empty() && d.Item->ItemId() == equippedId;
  });

  // Copied before sorting, because the utility fallback below goes through the cards in data order
  // and not in rarity order.
  const std::vector<LoadoutCard*> dataOrder = m_inUse;
  Reorder(ItemScreenOrder(SortKeys()));

  ClassFlags cls = ClassFlags::None;
  std::shared_ptr<IClassConfigComponent> config;
  // The check avoids the exception in ClassOfClassItem, so a class item without a config keeps the
  // None value.
  if (classItem->TryGetComponent(config)) cls = ClassOfClassItem(classItem, "");
  // Cards for other classes are hidden but stay in m_inUse, so later loops over that list still
  // include them.
  for (auto* card : m_inUse) card->GetGameObject().SetActive(card->IsClassSupported(cls));

  if (weapons) return;
  // Keeps the utility slot filled: the loadout does not check it.
  for (auto* card : dataOrder) {
    // Hidden cards belong to other classes and do not count as filling this slot. One visible
    // equipped card ends the search.
    if (!card->GetGameObject().ActiveSelf()) continue;
    if (card->State() == ItemCardState::Equipped) return;
  }
  // Takes the first visible owned item. Going through the click handler stores it in the loadout,
  // signals the binder, updates the other cards and plays the sound, just as a real click would.
  for (auto* card : dataOrder)
    if (card->GetGameObject().ActiveSelf() && card->State() == ItemCardState::Owned) {
      OnEquipButtonClicked(*card);
      return;
    }
}

// The previous card loses its highlight before the context changes, since afterwards it could no
// longer be found. Clicking the selected card again does nothing more than clear its new mark.
void ItemLoadout::OnCardClicked(LoadoutCard& card) {
  RemoveNewMark(card);
  LoadoutCard* selected = SelectedCard();
  if (selected == &card) return;
  if (selected) selected->SetVisuallySelected(false);
  SelectCard(&card);
  card.SetVisuallySelected(true);
}

// Ignores cards that are not Owned, which includes the one already equipped, so a repeated click
// sends no second signal.
void ItemLoadout::OnEquipButtonClicked(LoadoutCard& card) {
  if (card.State() != ItemCardState::Owned || !m_loadoutContext->SelectedClassItem()) return;
  RemoveNewMark(card);
  const auto loadout = Items::ClassLoadout::Get(m_loadoutContext->SelectedClassItem()->ItemId());
  (m_loadoutType == LoadoutType::Weapon ? loadout.Weapon : loadout.Utility).SetValue(card.ItemId());
  Signal(m_itemEquippedButtonBinder);
  // Compares ids, so every owned card with the equipped id is marked and the rest return to Owned.
  for (auto* other : m_inUse)
    if (OwnedOrEquipped(other->State())) other->SetEquipped(other->ItemId() == card.ItemId());
  Play(m_itemSelectedAudio);
}

// Prepares both the purchase and the matching position on the road, then signals. A card that
// cannot be paid for ends the method before either context is touched.
void ItemLoadout::OnPurchaseButtonClicked(LoadoutCard& card) {
  RemoveNewMark(card);
  if (!card.CanPurchase()) return;
  SelectCard(&card);
  // The third argument is true only for an item that is being unlocked, and false for a locked
  // one.
  m_purchasingContext->SetPurchasingData(card.Deal(), "default",
                                         card.State() == ItemCardState::LoadoutUnlocking, 1, {});
  const auto road = Extensions::GetZibbleRoad(*m_itemService, *m_zrUtility);
  // Looks for the road block that offers this deal, comparing deal ids because the road is fetched
  // anew here. The first match is used; without one the road context keeps its earlier selection.
  for (const auto& block : road.ZibbleBlocks) {
    const auto choice =
        std::find_if(block.Choices.begin(), block.Choices.end(), [&](const ZibbleRoadChoice& c) {
          return c.Deal && card.Deal() && c.Deal->Id() == card.Deal()->Id();
        });
    if (choice == block.Choices.end()) continue;
    m_zibbleRoadContext->SetSelectedBlock(block);
    m_zibbleRoadContext->SetSelectedChoice(*choice);
    break;
  }
  Signal(m_purchaseButtonBinder);
}

// The loadout type is a registered field, so this one class can be set up for either weapons or
// utilities.
void ItemLoadout::Reflect(Zr::ClassBuilder<ItemLoadout>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.ItemLoadout")
      .Base<LoadoutBase>()
      .Constructor<>()
      .Field<&ItemLoadout::m_loadoutType>("m_loadoutType");
}

// --- CosmeticLoadout ----------------------------------------------------------------------------

void CosmeticLoadout::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                         const std::string&) {
  // The road context is not requested, as cosmetic purchases do not use it.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_loadoutContext))
    throw Zr::AssertionFailedException("Unable to retrieve ILoadoutContext");
  if (!provider->TryGetContext(m_purchasingContext))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

// Cards must exist before Filter can hide or show them, so the build comes first. A tab that is
// not cosmetic leaves the screen unchanged.
void CosmeticLoadout::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  const LoadoutType tab = m_loadoutContext->SelectedTab();
  if (!CosmeticPrefix(tab)) return;
  UpdateSubTabVisuals(tab);
  BuildCards();
  Filter();
}

void CosmeticLoadout::UpdateSubTabVisuals(LoadoutType type) {
  if (!CosmeticPrefix(type)) throw Zr::ArgumentOutOfRangeException("selectedType");
  // The strip counts from the first cosmetic type, so a type with the value 2 selects index 0. The
  // check above keeps Weapon and Utility from reaching this subtraction.
  UpdateTabs(static_cast<int>(type) - 2);
  // Each button is set on every call, so the previously selected one loses its style without being
  // tracked.
  auto mark = [](const Zr::Engine::Ref<StyleSystem::UIStyleElement>& button, bool selected) {
    if (auto* b = button.Get()) b->EnableInClassList("button-cosmetics-tab:selected", selected);
  };
  mark(m_hatTabButton, type == LoadoutType::Hat);
  mark(m_shoulderPadsTabButton, type == LoadoutType::ShoulderPads);
  mark(m_outfitTabButton, type == LoadoutType::Outfit);
}

// Builds the cards for all cosmetic kinds at once. Changing the tab then needs only Filter, not
// another request for data.
void CosmeticLoadout::BuildCards() {
  std::vector<std::string> dealPrefixes(ItemIdUtility::CosmeticDealIdPrefixes.begin(),
                                        ItemIdUtility::CosmeticDealIdPrefixes.end());
  std::vector<std::string> itemPrefixes(ItemIdUtility::CosmeticItemIdPrefixes.begin(),
                                        ItemIdUtility::CosmeticItemIdPrefixes.end());
  auto data = Extensions::GetLoadoutCards<LoadoutImplementer>(
      *m_itemService, *m_zrUtility, m_zrUtility->TimeNow(), dealPrefixes, itemPrefixes);
  if (m_newItemSettings) UpdateNewStates(*m_newItemSettings, data);
  const IItemPtr classItem = m_loadoutContext->SelectedClassItem();
  const auto loadout = Items::ClassLoadout::Get(classItem ? classItem->ItemId() : std::string());
  // Asks whether the item is worn in any cosmetic slot, so a hat and an outfit can both be marked
  // at the same time.
  FillCards(data, [&](const ItemCardData& d) {
    return classItem && d.Item && loadout.IsCosmeticItemEquipped(d.Item->ItemId());
  });
  Reorder(CosmeticScreenOrder(SortKeys()));

  // The fake card is created once and kept for later visits. Its handlers are added only here,
  // which is why they need no clearing, unlike those of the pooled cards.
  if (!m_fakeCard.Get()) {
    auto* prototype = m_fakeCardTemplate.Get();
    if (!prototype || !m_engine)
      throw Zr::AssertionFailedException("The cosmetic screen has no fake card template");
    prototype->GetGameObject().SetActive(false);
    Zr::Engine::Transform* parent = m_cardRoot.Get() ? m_cardRoot.Get() : prototype->GetTransform().Parent();
    auto& object = m_engine->Instantiate(prototype->GetGameObject(), parent);
    m_fakeCard = object.GetComponent<FakeCard>();
    auto* fake = m_fakeCard.Get();
    if (auto* button = fake->Button())
      button->OnClick().Add(Zr::Delegate<void()>([this] { OnFakeCardClicked(); }));
    if (auto* button = fake->EquipButton())
      button->OnClick().Add(Zr::Delegate<void()>([this] { OnFakeEquipButtonClicked(); }));
  }
  auto* fake = m_fakeCard.Get();
  fake->GetGameObject().SetActive(true);
  fake->SetData(*m_loadoutContext);
  // Cards in use hold the positions from 0 upwards, so with 12 of them the fake card gets index 12
  // and comes last.
  fake->GetTransform().SetSiblingIndex(m_inUse.size());
}

// Narrows the built cards to one class and one kind, and reads the equipped state afresh from the
// loadout. It also removes all highlights, including that of the fake card.
void CosmeticLoadout::Filter() {
  const IItemPtr classItem = m_loadoutContext->SelectedClassItem();
  const ClassFlags cls = ClassOfClassItem(
      classItem,
      "m_loadoutContext is missing selected class item or the item is missing IClassConfigComponent!");
  const char* prefix = CosmeticPrefix(m_loadoutContext->SelectedTab());
  const auto loadout = Items::ClassLoadout::Get(classItem->ItemId());
  for (auto* card : m_inUse) {
    // All three conditions must hold. A tab without a prefix hides every real card, and the test
    // order keeps a null prefix out of the comparison.
    card->GetGameObject().SetActive(prefix && card->IsClassSupported(cls) &&
                                    StartsWith(card->ItemId(), prefix));
    card->SetVisuallySelected(false);
    // Locked, claimable and other states are kept. For the rest the loadout decides, which
    // restores cards that the equip handlers set to Owned while another tab was open.
    if (OwnedOrEquipped(card->State()))
      card->UpdateCardState(loadout.IsCosmeticItemEquipped(card->ItemId()) ? ItemCardState::Equipped
                                                                           : ItemCardState::Owned);
  }
  if (auto* fake = m_fakeCard.Get()) {
    fake->GetGameObject().SetActive(true);
    fake->SetVisuallySelected(false);
    fake->SetData(*m_loadoutContext);
  }
}

// Takes an integer because it is registered by name for outside callers. The tab is stored in the
// context first, since Filter and the fake card both read it from there.
void CosmeticLoadout::SetSelectedProperty(std::int32_t selectedTab) {
  const auto tab = static_cast<LoadoutType>(selectedTab);
  m_loadoutContext->SetSelectedTab(tab);
  UpdateSubTabVisuals(tab);
  Filter();
}

// At most one card is highlighted. If a real card was selected it is cleared, and otherwise the
// fake card may hold the highlight, so it is checked in that case only.
void CosmeticLoadout::OnCardClicked(LoadoutCard& card) {
  RemoveNewMark(card);
  LoadoutCard* selected = SelectedCard();
  if (selected == &card) return;
  if (selected)
    selected->SetVisuallySelected(false);
  else if (auto* fake = m_fakeCard.Get(); fake && fake->IsSelected())
    fake->SetVisuallySelected(false);
  SelectCard(&card);
  card.SetVisuallySelected(true);
}

// Selecting the fake card is recorded as no selected card in the context plus the flag on the card
// itself.
void CosmeticLoadout::OnFakeCardClicked() {
  auto* fake = m_fakeCard.Get();
  if (!fake || fake->IsSelected()) return;
  if (auto* selected = SelectedCard()) selected->SetVisuallySelected(false);
  SelectCard(nullptr);
  fake->SetVisuallySelected(true);
}

// The slot is chosen by the item's id prefix and not by the open tab, so the item goes to the slot
// that fits it.
void CosmeticLoadout::OnEquipButtonClicked(LoadoutCard& card) {
  if (card.State() != ItemCardState::Owned || !m_loadoutContext->SelectedClassItem()) return;
  RemoveNewMark(card);
  const auto loadout = Items::ClassLoadout::Get(m_loadoutContext->SelectedClassItem()->ItemId());
  const std::string& id = card.ItemId();
  if (StartsWith(id, "item.headwear."))
    loadout.Hat.SetValue(id);
  else if (StartsWith(id, "item.shoulderpads."))
    loadout.ShoulderPads.SetValue(id);
  else if (StartsWith(id, "item.outfit."))
    loadout.Outfit.SetValue(id);
  Signal(m_hatEquippedButtonBinder);
  // Goes over the cards of all tabs, so equipped items of the other kinds are set to Owned here
  // too. Their loadout slots are untouched, and Filter corrects the cards at the next tab change.
  for (auto* other : m_inUse)
    if (OwnedOrEquipped(other->State())) other->SetEquipped(other == &card);
  // The slot now holds an item, so the fake card can no longer be the equipped one.
  if (auto* fake = m_fakeCard.Get()) fake->SetEquipped(false);
  Play(m_hatSelectedAudio);
}

// Equipping the fake card means resetting the slot of the open tab. Nothing happens if it is
// already equipped or no class is selected.
void CosmeticLoadout::OnFakeEquipButtonClicked() {
  auto* fake = m_fakeCard.Get();
  if (!fake || fake->IsEquipped() || !m_loadoutContext->SelectedClassItem()) return;
  const LoadoutType tab = m_loadoutContext->SelectedTab();
  const auto loadout = Items::ClassLoadout::Get(m_loadoutContext->SelectedClassItem()->ItemId());
  switch (tab) {
    case LoadoutType::Hat:
      loadout.Hat.Reset();
      break;
    case LoadoutType::ShoulderPads:
      loadout.ShoulderPads.Reset();
      break;
    case LoadoutType::Outfit:
      loadout.Outfit.Reset();
      break;
    // Thrown before the signal and the card updates, so an unsuitable tab changes nothing on
    // screen.
    default:
      throw Zr::InvalidOperationException(
          fmt::format("Cannot uneqip {0}.{1}!", "LoadoutType", LoadoutTypeName(tab)));
  }
  Signal(m_hatEquippedButtonBinder);
  // No real card is equipped in this slot any more. As in the other equip handler, cards of the
  // other tabs are included and are put right by Filter.
  for (auto* card : m_inUse)
    if (OwnedOrEquipped(card->State())) card->SetEquipped(false);
  fake->SetEquipped(true);
  Play(m_hatSelectedAudio);
}

// Shorter than the item screen's version: no road position is looked up, and the third purchasing
// argument is false whatever the card's state.
void CosmeticLoadout::OnPurchaseButtonClicked(LoadoutCard& card) {
  RemoveNewMark(card);
  if (!card.CanPurchase()) return;
  SelectCard(&card);
  m_purchasingContext->SetPurchasingData(card.Deal(), "default", false, 1, {});
  Signal(m_purchaseButtonBinder);
}

// SetSelectedProperty is registered as a method so that it can be reached by name with a tab
// number.
void CosmeticLoadout::Reflect(Zr::ClassBuilder<CosmeticLoadout>& c) {
  c.Name("ZibbleRaiders.UI.Loadout.CosmeticLoadout")
      .Base<LoadoutBase>()
      .Constructor<>()
      .Field<&CosmeticLoadout::m_fakeCardTemplate>("m_fakeCardTemplate")
      .Field<&CosmeticLoadout::m_hatTabButton>("m_hatTabButton")
      .Field<&CosmeticLoadout::m_shoulderPadsTabButton>("m_shoulderPadsTabButton")
      .Field<&CosmeticLoadout::m_outfitTabButton>("m_outfitTabButton")
      .Method<&CosmeticLoadout::SetSelectedProperty>("SetSelectedProperty");
}

}  // namespace ZibbleRaiders::UI::Loadout
