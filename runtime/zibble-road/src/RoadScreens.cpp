/*
 * Drives the road's screens: picking the next unlock, counting up its medals, and showing choices
 * enlarged for purchase. The selection stored in ZrUtility links them: the switch screen writes
 * it, the popup reads it to tell unlocking from browsing, and the unlock screen clears it once the
 * deal is with the purchasing context. The unlock and popup screens take their contexts in
 * OnStateInitialized, which has to run before OnStateEntered. Widget references are tested before
 * use, so a layout may leave widgets out.
 */
#include "ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h"

#include <algorithm>
#include <cstdio>

#include "Engine/Localization.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/UI/UIHelper.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::ZibbleRoad {

namespace {

namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

constexpr const char* Table = "General";

// An unset reference is skipped, so callers can pass optional texts without testing them.
void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}
// A key without an entry comes back unchanged, so a missing translation shows the key instead of
// an empty text.
std::string Localized(Zr::Engine::Localization* localization, const std::string& key) {
  if (!localization || !localization->HasEntry(Table, key)) return key;
  return localization->GetLocalizedString(Table, key);
}
// The last argument is the flag that the unlock screen calls substitute; the cards ask for the
// price with it set.
std::int32_t MedalPrice(const Items::Client::Engine::IShopDeal& deal) {
  return ExtensionMethods::GetMayhemMedalPrice(deal, "default", true);
}
// Falls back in steps: no item gives an empty name, an item with display data its localized name,
// and any other item its id.
std::string DisplayNameOf(Zr::Engine::Localization* localization,
                          const Items::Client::Engine::IItemPtr& item) {
  std::shared_ptr<IDisplayDataComponent> display;
  if (!item) return {};
  if (item->TryGetComponent(display) && display) return Localized(localization, display->DisplayName());
  return item->ItemId();
}
// The names double as localization keys, so changing one here also changes which entry is looked
// up.
const char* RarityName(ItemRarity rarity) {
  switch (rarity) {
    case ItemRarity::Common:
      return "Common";
    case ItemRarity::Uncommon:
      return "Uncommon";
    case ItemRarity::Rare:
      return "Rare";
    case ItemRarity::Epic:
      return "Epic";
    case ItemRarity::Mythic:
      return "Mythic";
    case ItemRarity::Legendary:
      return "Legendary";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // still warn about a rarity that was not handled.
  return "Common";
}
// Unlike Localized, this does not ask HasEntry first; the key is returned as it stands only when
// there is no localization at all.
std::string Format(Zr::Engine::Localization* localization, const std::string& key,
                   const std::vector<std::string>& arguments) {
  if (!localization) return key;
  return localization->GetLocalizedString(Table, key, arguments);
}

}  // namespace

// --- the tutorial --------------------------------------------------------------------------------

void ZibbleRoadTutorial::SetTutorialSeen() {
  if (m_utility) m_utility->SetHasSeenZibbleRoadTutorial(true);
}

void ZibbleRoadTutorial::Reflect(Zr::ClassBuilder<ZibbleRoadTutorial>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadTutorial")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&ZibbleRoadTutorial::m_utility>("m_utility")
      .Method<&ZibbleRoadTutorial::SetTutorialSeen>("SetTutorialSeen");
}

// --- the choice ----------------------------------------------------------------------------------

void ZibbleRoadChoiceItem::Initialize(const ZibbleRoadChoice& choice) {
  // A choice without a deal clears the text, so a reused item does not keep the price of an
  // earlier choice.
  SetText(m_priceText, choice.Deal ? std::to_string(MedalPrice(*choice.Deal)) : std::string());
  std::string category;
  if (choice.Item) {
    // The category lookup may throw for an item id. The exception ends here with the category
    // still empty, so the name and the item view below are filled in all the same.
    try {
      category = Localized(m_localization.get(), ZrUtility::GetItemCategoryName(choice.Item->ItemId()));
    } catch (const Zr::Exception&) {}
  }
  SetText(m_newItemText, Format(m_localization.get(), "NewChoiceItem",
                                {category, DisplayNameOf(m_localization.get(), choice.Item)}));
  if (auto* view = m_itemView.Get()) view->UpdateItemView(choice.Item);
}

void ZibbleRoadChoiceItem::SetSelected(bool selected) {
  if (auto* frame = m_selectedFrame.Get()) frame->SetActive(selected);
}

// The frame's own active flag is the only record of the selection; an item without a frame reports
// false even after SetSelected(true).
bool ZibbleRoadChoiceItem::IsSelected() const {
  auto* frame = m_selectedFrame.Get();
  return frame && frame->ActiveSelf();
}

void ZibbleRoadChoiceItem::Reflect(Zr::ClassBuilder<ZibbleRoadChoiceItem>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadChoiceItem")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ZibbleRoadChoiceItem::m_button>("m_button")
      .Field<&ZibbleRoadChoiceItem::m_selectedFrame>("m_selectedFrame")
      .Field<&ZibbleRoadChoiceItem::m_newItemText>("m_newItemText")
      .Field<&ZibbleRoadChoiceItem::m_priceText>("m_priceText")
      .Field<&ZibbleRoadChoiceItem::m_itemView>("m_itemView")
      .Inject<&ZibbleRoadChoiceItem::m_localization>("m_localization");
}

// Rebuilds the whole screen from the road on each entry: first the block and its texts, then the
// stored selection for a lone choice, then the items, and the frames last because they show that
// selection.
void ZibbleRoadSwitch::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  if (!m_itemService || !m_utility) return;
  const auto road = Extensions::GetZibbleRoad(*m_itemService, *m_utility);
  const auto* block = road.CurrentBlock();
  // Copied because road is local to this call, while OnCardClicked and RefreshSelection need the
  // block later. Without a current block the empty one hides every item.
  m_block = block ? *block : UserZibbleRoadBlock{};
  m_roadIndex = road.CurrentlyUnlockingIndex;
  // Read before a lone choice is stored below, so that automatic selection does not bring up the
  // back button on the same entry.
  if (auto* back = m_backButton.Get()) back->SetActive(m_utility->GetSelectedZibbleRoadChoice().has_value());
  const auto& choices = m_block.Choices;
  std::string color = "FFFFFF", rarityName = "Common";
  if (!choices.empty() && choices.front().Deal) {
    // The first choice's rarity stands for the whole block in the call to action.
    const ItemRarity rarity =
        Extensions::GetRarityOfZibbleRoadDeal(*m_itemService, choices.front().Deal->Id());
    rarityName = Localized(m_localization.get(), RarityName(rarity));
  }
  if (auto* info = m_additionalInfoText.Get()) info->GetGameObject().SetActive(choices.size() > 1);
  SetText(m_callToActionText,
          Format(m_localization.get(), choices.size() == 1 ? "YourNextTierToUnlock" : "ChooseYourNextUnlock",
                 {color, rarityName}));
  // With nothing to choose between, the single choice is stored at once, without waiting for a
  // tap.
  if (choices.size() == 1 && choices.front().Deal)
    m_utility->SetSelectedZibbleRoadChoice(choices.front().Deal->Id(), m_roadIndex);
  for (std::size_t i = 0; i < m_choiceItems.size(); ++i) {
    auto* item = m_choiceItems[i].Get();
    if (!item) continue;
    // Items beyond the block's choices are hidden: with three items and two choices, the item at
    // index 2 goes inactive and is not initialized.
    const bool shown = i < choices.size();
    item->GetGameObject().SetActive(shown);
    if (!shown) continue;
    // An unknown choice is only logged; it is still shown and gets its click handler.
    if (choices[i].IsUnknown) Zr::Log(Zr::LogLevel::Assert, "On zibble switch all choices should be known");
    item->Initialize(choices[i]);
    if (auto* button = item->m_button.Get()) {
      // The items are reused on each entry. Without clearing, every visit would add another
      // handler and one tap would run OnCardClicked several times.
      button->OnClick().Clear();
      // A copy of the loop counter for the lambda to capture by value, so each button keeps its
      // own index.
      const auto index = static_cast<std::int32_t>(i);
      button->OnClick() += Zr::Delegate<void()>([this, index] { OnCardClicked(index); });
    }
  }
  RefreshSelection();
}

void ZibbleRoadSwitch::OnCardClicked(std::int32_t index) {
  // The negative test has to come before the cast: -1 as an unsigned size would become a huge
  // number. The method can also be called by name through Reflect, so it does not rely on the
  // indices bound above.
  if (!m_utility || index < 0 || static_cast<std::size_t>(index) >= m_block.Choices.size()) return;
  const auto& deal = m_block.Choices[static_cast<std::size_t>(index)].Deal;
  if (!deal) return;
  m_utility->SetSelectedZibbleRoadChoice(deal->Id(), m_roadIndex);
  RefreshSelection();
}

// Compares deal ids with the stored selection rather than remembering the tapped index, so the
// frames show what was really stored. Without a selection, or for an item with no choice behind
// it, the frame is turned off.
void ZibbleRoadSwitch::RefreshSelection() {
  const auto selected = m_utility ? m_utility->GetSelectedZibbleRoadChoice() : std::nullopt;
  for (std::size_t i = 0; i < m_choiceItems.size(); ++i)
    if (auto* item = m_choiceItems[i].Get())
      item->SetSelected(selected && i < m_block.Choices.size() && m_block.Choices[i].Deal &&
                        m_block.Choices[i].Deal->Id() == *selected);
}

void ZibbleRoadSwitch::Reflect(Zr::ClassBuilder<ZibbleRoadSwitch>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadSwitch")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoadSwitch::m_backButton>("m_backButton")
      .Field<&ZibbleRoadSwitch::m_callToActionText>("m_callToActionText")
      .Field<&ZibbleRoadSwitch::m_choiceItems>("m_choiceItems")
      .Field<&ZibbleRoadSwitch::m_additionalInfoText>("m_additionalInfoText")
      .Inject<&ZibbleRoadSwitch::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadSwitch::m_utility>("m_utility")
      .Inject<&ZibbleRoadSwitch::m_localization>("m_localization")
      .Method<&ZibbleRoadSwitch::OnCardClicked>("OnCardClicked");
}

// --- the unlock ----------------------------------------------------------------------------------

std::int32_t ZibbleRoadUnlock::TickStep(std::int32_t max) { return std::max(1, max / 15); }

void ZibbleRoadUnlock::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                          const std::string&) {
  // Both contexts are required: a missing one throws here, which is why OnStateEntered uses them
  // without testing.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_purchasingContext) || !m_purchasingContext)
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_roadContext) || !m_roadContext)
    throw Zr::AssertionFailedException("Unable to retrieve ZibbleRoadContext");
}

void ZibbleRoadUnlock::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // Puts the screen back to its start, since a previous run leaves the completion objects and the
  // tap hint active.
  m_done = false;
  for (auto& o : m_completeEnabledObjects)
    if (auto* object = o.Get()) object->SetActive(false);
  if (auto* flash = m_flashEffect.Get()) flash->SetActive(false);
  if (auto* tap = m_tapToContinue.Get()) tap->SetActive(false);
  const auto& choice = m_roadContext->SelectedChoice();
  // Without a deal there is no price to count to, so no tally starts: the tap hint stays hidden
  // and Done() stays false.
  if (!choice.Deal || !m_utility) {
    Zr::LogError("The road's unlock has no selected choice");
    return;
  }
  const auto selected = m_utility->GetSelectedZibbleRoadChoice();
  // True only when the deal being unlocked is the stored selection. It is worked out once, before
  // that selection is cleared, and then used for both the purchase and the price.
  const bool substitute = selected && *selected == choice.Deal->Id();
  m_purchasingContext->SetPurchasingData(choice.Deal, "default", substitute, 1, {});
  // The selection is used up by this unlock. One that names another deal is left alone.
  if (substitute) m_utility->SetSelectedZibbleRoadChoice(std::nullopt, -1);
  SetText(m_itemNameText, DisplayNameOf(m_localization.get(), choice.Item));
  if (auto* view = m_itemView.Get()) view->UpdateItemView(choice.Item);
  // Takes the saved flag rather than asking the utility again, which by now has no selection, so
  // the count ends at the price under the same terms as the purchase.
  const std::int32_t max = ExtensionMethods::GetMayhemMedalPrice(*choice.Deal, "default", substitute);
  SetText(m_barText, "0/" + std::to_string(max));
  if (auto* slider = m_slider.Get()) slider->SetValue(0);
  StartRoutine(Tally(max));
}

// Runs on a fixed clock: 3.5 seconds of counting, 0.5 of flash, 2 with the completion objects, so
// the tap hint appears after about 6 seconds. Ticks follow TickStep: a max of 100 gives a step of
// 100 / 15 = 6, while 10 gives 0, raised to 1.
Zr::Engine::Routine ZibbleRoadUnlock::Tally(std::int32_t max) {
  const float length = 3.5f;
  // The count and the bar run side by side; a tick sounds at each step of the count.
  StartRoutine(Utils::UI::UIHelper::TallyRoutine(
      m_barText, 0, max, length, "{0}/" + ExtensionMethods::Format(max),
      [this] {
        if (m_uiAudio) m_uiAudio->PlayUIAudioEvent(m_tickSound);
      },
      TickStep(max)));
  // Waited for by time, not on the bar, so that a screen without one keeps its pace.
  StartRoutine(Utils::UI::UIHelper::SliderRoutine(m_slider, 0.f, 1.f, length));
  co_await Zr::Engine::WaitForSeconds{length};
  if (m_uiAudio) m_uiAudio->PlayUIAudioEvent(m_barFullSound);
  // The bar is full: a flash, then what was unlocked.
  if (auto* flash = m_flashEffect.Get()) flash->SetActive(true);
  co_await Zr::Engine::WaitForSeconds{0.5f};
  if (auto* flash = m_flashEffect.Get()) flash->SetActive(false);
  for (auto& o : m_completeEnabledObjects)
    if (auto* object = o.Get()) object->SetActive(true);
  co_await Zr::Engine::WaitForSeconds{2.f};
  if (auto* tap = m_tapToContinue.Get()) tap->SetActive(true);
  // Set last, so Done() turns true only when the tap hint has been activated.
  m_done = true;
}

// The purchasing and road contexts are not listed because they come from the state binding and not
// from injection.
void ZibbleRoadUnlock::Reflect(Zr::ClassBuilder<ZibbleRoadUnlock>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadUnlock")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoadUnlock::m_itemNameText>("m_itemNameText")
      .Field<&ZibbleRoadUnlock::m_itemView>("m_itemView")
      .Field<&ZibbleRoadUnlock::m_barText>("m_barText")
      .Field<&ZibbleRoadUnlock::m_slider>("m_slider")
      .Field<&ZibbleRoadUnlock::m_flashEffect>("m_flashEffect")
      .Field<&ZibbleRoadUnlock::m_completeEnabledObjects>("m_completeEnabledObjects")
      .Field<&ZibbleRoadUnlock::m_tapToContinue>("m_tapToContinue")
      .Field<&ZibbleRoadUnlock::m_tickSound>("m_tickSound")
      .Field<&ZibbleRoadUnlock::m_barFullSound>("m_barFullSound")
      .Inject<&ZibbleRoadUnlock::m_uiAudio>("m_uiAudio")
      .Inject<&ZibbleRoadUnlock::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadUnlock::m_utility>("m_utility")
      .Inject<&ZibbleRoadUnlock::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad

namespace ZibbleRaiders::UI::ZibbleRoad {

// --- the preview card ----------------------------------------------------------------------------

void ZibbleRoadPreviewCard::Initialize(const ZibbleRoadChoice& choice, std::size_t choiceCount,
                                       bool isCurrent,
                                       std::shared_ptr<HSM::Store::IPurchasingContext> purchasingContext) {
  // Kept as a copy for SelectDeal and Choice(), which are called later, when the caller's choice
  // may have changed.
  m_choice = choice;
  m_purchasingContext = std::move(purchasingContext);
  // The bar and the plain price exclude each other: the block unlocking now shows its progress,
  // any other block just the price.
  if (auto* bar = m_medalBar.Get()) bar->SetActive(isCurrent);
  if (auto* price = m_medalPrice.Get()) price->SetActive(!isCurrent);
  if (!isCurrent && choice.Deal) SetText(m_medalPriceText, std::to_string(MedalPrice(*choice.Deal)));
  // Common is the fallback when the deal or the item service is missing; only the unknown branch
  // below uses the rarity.
  const ItemRarity rarity = m_itemService && choice.Deal
                                ? Extensions::GetRarityOfZibbleRoadDeal(*m_itemService, choice.Deal->Id())
                                : ItemRarity::Common;
  auto* localization = m_localization.get();
  // An unrevealed choice gives away its rarity but not its name or description.
  if (choice.IsUnknown) {
    SetText(m_titleText, Localized(localization, "ZibbleRoadUnknownChoice"));
    SetText(m_descriptionText, Format(localization, "ZibbleRoadPreviouslySkippedRarity",
                                      {"FFFFFF", Localized(localization, RarityName(rarity))}));
  } else {
    std::shared_ptr<IDisplayDataComponent> display;
    if (choice.Item && choice.Item->TryGetComponent(display) && display) {
      SetText(m_titleText, Localized(localization, display->DisplayName()));
      // Descriptions have a table of their own. A missing entry gives an empty text here, not the
      // key as Localized would.
      SetText(m_descriptionText,
              localization && localization->HasEntry("Descriptions", display->DescriptionKey())
                  ? localization->GetLocalizedString("Descriptions", display->DescriptionKey())
                  : std::string());
    }
  }
  // The token price needs the deal and both services; if one is missing, the button is left as it
  // was.
  if (auto* button = m_purchaseButton.Get(); button && choice.Deal && m_itemService && m_utility)
    button->SetPrice(Extensions::GetTokenPriceForZibbleRoadDeal(*m_itemService, *m_utility, *choice.Deal),
                     true);
  if (auto* text = m_choicesAvailableText.Get()) {
    // The count is shown only when there is something to choose: hidden for 1, shown for 3.
    text->GetGameObject().SetActive(choiceCount > 1);
    text->SetText(Format(localization, "ChoicesAvailable", {std::to_string(choiceCount)}));
  }
  // Null replaces the item of an unknown choice, so the view is never handed an item that is not
  // revealed yet.
  if (auto* view = m_itemView.Get()) view->UpdateItemView(choice.IsUnknown ? nullptr : choice.Item);
  for (auto& o : m_disabledWhenUnknown)
    if (auto* object = o.Get()) object->SetActive(!choice.IsUnknown);
  // A bar that counts the medals towards the price (the one of the block unlocking now).
  if (auto* bar = m_medalBar.Get(); bar && choice.Deal)
    if (auto* medals = bar->GetComponent<UI::Store::MayhemMedalBar>()) medals->Initialize(*choice.Deal);
}

// Works on what the last Initialize stored, so that has to come first; without a context or a deal
// nothing is set. The purchase is made with the substitute flag on, which matches the price
// MedalPrice shows.
void ZibbleRoadPreviewCard::SelectDeal() {
  if (m_purchasingContext && m_choice.Deal)
    m_purchasingContext->SetPurchasingData(m_choice.Deal, "default", true, 1, {});
}

void ZibbleRoadPreviewCard::Reflect(Zr::ClassBuilder<ZibbleRoadPreviewCard>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadPreviewCard")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoadPreviewCard::m_titleText>("m_titleText")
      .Field<&ZibbleRoadPreviewCard::m_descriptionText>("m_descriptionText")
      .Field<&ZibbleRoadPreviewCard::m_choicesAvailableText>("m_choicesAvailableText")
      .Field<&ZibbleRoadPreviewCard::m_medalBar>("m_medalBar")
      .Field<&ZibbleRoadPreviewCard::m_medalPrice>("m_medalPrice")
      .Field<&ZibbleRoadPreviewCard::m_medalPriceText>("m_medalPriceText")
      .Field<&ZibbleRoadPreviewCard::m_purchaseButton>("m_purchaseButton")
      .Field<&ZibbleRoadPreviewCard::m_disabledWhenUnknown>("m_disabledWhenUnknown")
      .Field<&ZibbleRoadPreviewCard::m_itemView>("m_itemView")
      .Field<&ZibbleRoadPreviewCard::m_previewButton>("m_previewButton")
      .Inject<&ZibbleRoadPreviewCard::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadPreviewCard::m_utility>("m_utility")
      .Inject<&ZibbleRoadPreviewCard::m_localization>("m_localization")
      .Method<&ZibbleRoadPreviewCard::SelectDeal>("SelectDeal");
}

// --- the large card popup ------------------------------------------------------------------------

void ZibbleRoadLargeCardPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding,
                                                  Zr::Engine::Transform*, const std::string&) {
  // The same demand as on the unlock screen: both contexts or an exception, so Show can use the
  // road context untested.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_purchasingContext) || !m_purchasingContext)
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_roadContext) || !m_roadContext)
    throw Zr::AssertionFailedException("Unable to retrieve ZibbleRoadContext");
}

void ZibbleRoadLargeCardPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  // The block must already be in the road context when this state is entered. It is copied so that
  // browsing keeps working on the same choices.
  m_block = m_roadContext->SelectedBlock();
  const auto selected = m_utility ? m_utility->GetSelectedZibbleRoadChoice() : std::nullopt;
  // Points into m_block.Choices, so m_block must not be replaced before Show has used it.
  const ZibbleRoadChoice* shown = nullptr;
  m_isBeingUnlocked = false;
  // A revealed choice that matches the stored selection means that this block is unlocking now; an
  // unknown choice never counts as a match.
  if (selected)
    for (const ZibbleRoadChoice& choice : m_block.Choices)
      if (!choice.IsUnknown && choice.Deal && choice.Deal->Id() == *selected) {
        shown = &choice;
        m_isBeingUnlocked = true;
      }
  // Browsing opens on the first revealed choice: for unknown, known, known that is index 1.
  if (!shown) {
    for (std::size_t i = 0; i < m_block.Choices.size(); ++i)
      if (!m_block.Choices[i].IsUnknown) {
        shown = &m_block.Choices[i];
        m_previewIndex = static_cast<std::int32_t>(i);
        break;
      }
    // With every choice unknown, the first one is shown as an unknown card.
    if (!shown && !m_block.Choices.empty()) shown = &m_block.Choices.front();
  }
  // A preview index left from a larger block must not point past this one.
  if (m_previewIndex >= static_cast<std::int32_t>(m_block.Choices.size())) m_previewIndex = 0;
  // Several choices bring either the arrows and dots, for browsing, or the switch button, for the
  // block unlocking now. A single choice gets none of them.
  const bool several = m_block.Choices.size() > 1;
  if (auto* arrows = m_arrows.Get()) arrows->SetActive(!m_isBeingUnlocked && several);
  for (std::size_t i = 0; i < m_dotImages.size(); ++i)
    if (auto* dot = m_dotImages[i].Get())
      dot->GetGameObject().SetActive(!m_isBeingUnlocked && several && i < m_block.Choices.size());
  // Has to follow the bounds check above, since it highlights the dot at m_previewIndex.
  RefreshDots();
  if (auto* switchButton = m_switchButton.Get()) switchButton->SetActive(m_isBeingUnlocked && several);
  if (shown) Show(*shown);
  // The popup can be entered many times but its button keeps its handlers, so the flag lets the
  // binding happen once. It is set only after a button was found, so a later entry can still bind.
  if (auto* card = m_previewCard.Get(); card && card->m_purchaseButton.Get() && !m_buyBound) {
    card->m_purchaseButton.Get()->OnClick() +=
        Zr::Delegate<void()>::Bind<&ZibbleRoadLargeCardPopup::OnBuyClicked>(this);
    m_buyBound = true;
  }
}

// Used on entry and by CycleChoices, so the road context always follows the card on display and a
// state reading it afterwards gets the choice the player last saw.
void ZibbleRoadLargeCardPopup::Show(const ZibbleRoadChoice& choice) {
  m_roadContext->SetSelectedChoice(choice);
  if (auto* card = m_previewCard.Get())
    card->Initialize(choice, m_block.Choices.size(), m_isBeingUnlocked, m_purchasingContext);
}

void ZibbleRoadLargeCardPopup::RefreshDots() {
  for (std::size_t i = 0; i < m_dotImages.size(); ++i)
    if (auto* dot = m_dotImages[i].Get()) {
      auto colour = dot->Color();
      // Only the opacity changes, full for the shown choice and 0.3 for the rest, so the dots keep
      // their own colours.
      colour.a = static_cast<std::int32_t>(i) == m_previewIndex ? 1.f : 0.3f;
      dot->SetColor(colour);
    }
}

// Steps through all the block's choices, unknown ones included, and wraps at both ends.
void ZibbleRoadLargeCardPopup::CycleChoices(std::int32_t increment) {
  const auto count = static_cast<std::int32_t>(m_block.Choices.size());
  // Guards the remainder below, which would otherwise divide by zero.
  if (count == 0) return;
  // The remainder of a negative number is negative in C++, hence the added count and the second
  // remainder. With 3 choices, index 0 and increment -1: -1 % 3 = -1, plus 3 is 2, so the last
  // choice; from index 2, +1 gives 3 % 3 = 0.
  m_previewIndex = ((m_previewIndex + increment) % count + count) % count;
  RefreshDots();
  Show(m_block.Choices[static_cast<std::size_t>(m_previewIndex)]);
}

void ZibbleRoadLargeCardPopup::OnBuyClicked() {
  auto* card = m_previewCard.Get();
  // Without a deal the popup stays open, so "Buy" is never left with no purchase set by this
  // click.
  if (!card || !card->Choice().Deal) return;
  // The purchase has to be set before the exit, because the states after "Buy" work from the
  // purchasing context.
  card->SelectDeal();
  OnExitState("Buy");
}

// OnBuyClicked is not registered because OnStateEntered binds it in code; CycleChoices is, so it
// can be called by name with its increment.
void ZibbleRoadLargeCardPopup::Reflect(Zr::ClassBuilder<ZibbleRoadLargeCardPopup>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadLargeCardPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoadLargeCardPopup::m_previewCard>("m_previewCard")
      .Field<&ZibbleRoadLargeCardPopup::m_switchButton>("m_switchButton")
      .Field<&ZibbleRoadLargeCardPopup::m_arrows>("m_arrows")
      .Field<&ZibbleRoadLargeCardPopup::m_dotImages>("m_dotImages")
      .Inject<&ZibbleRoadLargeCardPopup::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadLargeCardPopup::m_utility>("m_utility")
      .Method<&ZibbleRoadLargeCardPopup::CycleChoices>("CycleChoices");
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad
