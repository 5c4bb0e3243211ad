// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include "ZibbleRaiders/UI/ZibbleRoad/RoadStates.h"
#include "Kelvora/HSM/Runtime/HSM.h"
#include "ZibbleRaiders/UI/ZibbleRoad/RoadScreens.h"
#include "ZibbleRaiders/UI/ZibbleRoad/ZibbleRoadButton.h"

#include "Engine/Localization.h"
#include "Engine/RectTransform.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/Module.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::HSM::ZibbleRoad {

namespace Points = Kelvora::HSM::Attributes;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

namespace {
// The item id that CheckEnterZibbleRoad looks for among the rewards.
constexpr const char* Medals = "item.currency.battlebond";

// Both road checks price a deal through this helper, and ZibbleRoadCard::Initialize passes the
// same arguments for its label, so the price shown and the price tested agree. Change them
// together.
std::int32_t MedalPrice(const Items::Client::Engine::IShopDeal& deal) {
  return ExtensionMethods::GetMayhemMedalPrice(deal, "default", true);
}
}  // namespace

// Failing here when the context is missing is what lets OnStateEnter use m_rewardContext without a
// null check.
void CheckEnterZibbleRoad::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_rewardContext = FindContext<Rewards::IRewardContext>();
  if (!m_rewardContext) throw Zr::AssertionFailedException("Unable to retrieve IRewardContext");
}

// Leaves through exactly one exit. A completed road or a missing current block gives False. Before
// the tutorial has been seen, a medal reward is enough for True, and otherwise the first choice's
// price decides.
void CheckEnterZibbleRoad::OnStateEnter(IEntryPoint*) {
  const auto road = Extensions::GetZibbleRoad(*m_itemService, *m_utility);
  const auto* block = road.CurrentBlock();
  if (road.IsCompleted() || !block) {
    Exit(m_false);
    return;
  }
  // This comes before the price test, so a player who has just received medals and has not seen
  // the tutorial enters even when the balance is below the price. Rewards without an item or with
  // a quantity of zero don't count.
  if (!m_utility->GetHasSeenZibbleRoadTutorial())
    for (const auto& reward : m_rewardContext->Rewards())
      if (reward.Item && reward.Item->ItemId() == Medals && reward.Item->Quantity() > 0) {
        Exit(m_true);
        return;
      }
  // The order of the tests matters: the empty list and the null deal are ruled out before
  // MedalPrice dereferences the deal. The balance may equal the price, so at a price of 30, 30
  // medals give True and 29 give False.
  const bool affordable =
      !block->Choices.empty() && block->Choices.front().Deal &&
      Extensions::GetMayhemMedals(*m_itemService) >= MedalPrice(*block->Choices.front().Deal);
  Exit(affordable ? m_true : m_false);
}

void CheckEnterZibbleRoad::Reflect(Zr::ClassBuilder<CheckEnterZibbleRoad>& c) {
  c.Name("ZibbleRaiders.HSM.ZibbleRoad.CheckEnterZibbleRoad")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckEnterZibbleRoad::m_itemService>("m_itemService")
      .Inject<&CheckEnterZibbleRoad::m_utility>("m_utility")
      .Point<&CheckEnterZibbleRoad::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckEnterZibbleRoad::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckEnterZibbleRoad::m_false>("m_false", Points::StateOutPoint, {"False"});
}

void CheckZibbleRoad::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<UI::ZibbleRoad::ZibbleRoadContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve ZibbleRoadContext");
}

// Picks one of four exits, testing in order: nothing left to unlock, tutorial not seen, a stored
// choice that is still on offer, and finally no usable choice. Each branch returns after its Exit
// so that a second one is not taken.
void CheckZibbleRoad::OnStateEnter(IEntryPoint*) {
  const auto road = Extensions::GetZibbleRoad(*m_itemService, *m_utility);
  const auto* block = road.CurrentBlock();
  if (road.IsCompleted() || !block) {
    Exit(m_passthrough);
    return;
  }
  if (!m_utility->GetHasSeenZibbleRoadTutorial()) {
    Exit(m_tutorial);
    return;
  }
  // The stored selection is an optional deal id. When it is empty the loop skips each choice and
  // control reaches the reset below it.
  const auto selected = m_utility->GetSelectedZibbleRoadChoice();
  for (const ZibbleRoadChoice& choice : block->Choices) {
    if (!selected || !choice.Deal || choice.Deal->Id() != *selected) continue;
    if (Extensions::GetMayhemMedals(*m_itemService) >= MedalPrice(*choice.Deal)) {
      // The choice goes into the shared context before the exit is taken, so it is already there
      // for whatever follows NewUnlock.
      m_context->SetSelectedChoice(choice);
      Exit(m_newUnlock);
    } else {
      Exit(m_passthrough);
    }
    return;
  }
  // Reached when nothing was selected or when the stored id matches no deal in the current block,
  // for example one left from an earlier block. Clearing it keeps the stale id from being looked
  // up again.
  m_utility->SetSelectedZibbleRoadChoice(std::nullopt, -1);
  Exit(m_choiceScreen);
}

void CheckZibbleRoad::Reflect(Zr::ClassBuilder<CheckZibbleRoad>& c) {
  c.Name("ZibbleRaiders.HSM.ZibbleRoad.CheckZibbleRoad")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckZibbleRoad::m_itemService>("m_itemService")
      .Inject<&CheckZibbleRoad::m_utility>("m_utility")
      .Point<&CheckZibbleRoad::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckZibbleRoad::m_passthrough>("m_passthrough", Points::StateOutPoint, {"Passthrough"})
      .Point<&CheckZibbleRoad::m_tutorial>("m_tutorial", Points::StateOutPoint, {"Tutorial"})
      .Point<&CheckZibbleRoad::m_choiceScreen>("m_choiceScreen", Points::StateOutPoint, {"ChoiceScreen"})
      .Point<&CheckZibbleRoad::m_newUnlock>("m_newUnlock", Points::StateOutPoint, {"NewUnlock"});
}

// Both contexts are required: OnStateEnter dereferences them unchecked, so a missing one stops
// initialization here.
void CheckCanAffordSelectedDeal::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_purchasingContext = FindContext<Store::IPurchasingContext>();
  if (!m_purchasingContext) throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  m_messageContext = FindContext<IMessagePopupContext>();
  if (!m_messageContext) throw Zr::AssertionFailedException("Unable to retrieve IMessagePopupContext");
}

// Compares the token balance with the price of the deal held by the purchasing context. A missing
// deal is logged and takes the same exit as a balance that is too low.
void CheckCanAffordSelectedDeal::OnStateEnter(IEntryPoint*) {
  auto current = m_purchasingContext->CurrentDeal();
  if (!current || !current->Deal) {
    Zr::LogError("Deal is null");
    Exit(m_notEnoughTokens);
    return;
  }
  const std::int32_t price =
      Extensions::GetTokenPriceForZibbleRoadDeal(*m_itemService, *m_utility, *current->Deal);
  const std::int32_t tokens = Extensions::GetZibbleTokens(*m_itemService);
  if (tokens >= price) {
    Exit(m_canAfford);
    return;
  }
  // The message argument is the shortfall, not the price: with a price of 50 and 30 tokens it is
  // "20". It is above zero here because the equal case has already left through CanAfford. The
  // context is filled before the exit is taken.
  m_messageContext->SetHeader("GetMoreZibbleTokens");
  m_messageContext->SetMessage("NeedMoreZibbleTokens");
  m_messageContext->SetMessageArguments({std::to_string(price - tokens)});
  Exit(m_notEnoughTokens);
}

void CheckCanAffordSelectedDeal::Reflect(Zr::ClassBuilder<CheckCanAffordSelectedDeal>& c) {
  c.Name("ZibbleRaiders.HSM.ZibbleRoad.CheckCanAffordSelectedDeal")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Inject<&CheckCanAffordSelectedDeal::m_itemService>("m_itemService")
      .Inject<&CheckCanAffordSelectedDeal::m_utility>("m_utility")
      .Point<&CheckCanAffordSelectedDeal::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckCanAffordSelectedDeal::m_canAfford>("m_canAfford", Points::StateOutPoint, {"CanAfford"})
      .Point<&CheckCanAffordSelectedDeal::m_notEnoughTokens>("m_notEnoughTokens", Points::StateOutPoint,
                                                             {"NotEnoughTokens"});
}

}  // namespace ZibbleRaiders::HSM::ZibbleRoad

namespace ZibbleRaiders::UI::ZibbleRoad {

// Registers the state handlers and the UI classes together, with the base, HSM and economy modules
// as dependencies. The Reflect functions in this namespace and in HSM::ZibbleRoad describe the
// members of the classes listed here.
const Zr::Module& Module() {
  return Zr::Registry::Instance().DefineModule(
      "ZibbleRaiders.ZibbleRoad", {&Zr::BaseModule(), &Kelvora::HSM::Module(), &Economy::Module()},
      [](Zr::ModuleBuilder& m) {
        m.Class<HSM::ZibbleRoad::CheckEnterZibbleRoad>()
            .Class<HSM::ZibbleRoad::CheckZibbleRoad>()
            .Class<HSM::ZibbleRoad::CheckCanAffordSelectedDeal>();
        m.Class<CardStackElement>()
            .Class<ElementStack>()
            .Class<ZibbleRoadLabel>()
            .Class<ZibbleRoadCard>()
            .Class<ZibbleRoadEndCard>()
            .Class<ZibbleRoad>()
            .Class<ZibbleRoadButton>();
        m.Class<ZibbleRoadTutorial>()
            .Class<ZibbleRoadChoiceItem>()
            .Class<ZibbleRoadSwitch>()
            .Class<ZibbleRoadUnlock>()
            .Class<ZibbleRoadPreviewCard>()
            .Class<ZibbleRoadLargeCardPopup>();
        Zr::Engine::Detail::RegisterRefTypes<ZibbleRoadChoiceItem>();
        Zr::Engine::Detail::RegisterRefTypes<CardStackElement>();
      });
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad

namespace ZibbleRaiders::UI::ZibbleRoad {

namespace {
void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}
// Falls back to the key itself when there is no localization service or no entry in the "General"
// table, so a missing translation shows as its key rather than as blank text.
std::string Localized(Zr::Engine::Localization* localization, const std::string& key) {
  if (!localization || !localization->HasEntry("General", key)) return key;
  return localization->GetLocalizedString("General", key);
}
}  // namespace

// One rarity gives two colours, one for the background and one for the border. Without the
// settings both images keep the colours they have.
void CardStackElement::SetRarityColor(ItemRarity rarity) {
  if (!m_raritySettings) return;
  if (auto* background = m_background.Get())
    background->SetColor(m_raritySettings->GetBackgroundColor(rarity));
  if (auto* border = m_border.Get()) border->SetColor(m_raritySettings->GetVfxColor(rarity));
}

void CardStackElement::Reflect(Zr::ClassBuilder<CardStackElement>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.CardStackElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&CardStackElement::m_background>("m_background")
      .Field<&CardStackElement::m_border>("m_border")
      .Inject<&CardStackElement::m_raritySettings>("m_raritySettings");
}

// Adds copies of the template until the stack holds stackSize elements. It only grows: a size at
// or below the current count, including the -1 that a card without choices passes, returns early.
void ElementStack::SetStackSize(std::int32_t stackSize) {
  auto* source = m_elementTemplate.Get();
  const std::int32_t missing = stackSize - static_cast<std::int32_t>(m_elements.size());
  if (!source || !m_engine || missing <= 0) return;
  // The template itself must not show beside its copies. As it is switched off here, each copy is
  // switched on explicitly once it has been placed.
  source->GetGameObject().SetActive(false);
  // Counting down places the farthest element first. For a new stack of 3 the offsets are 3, 2 and
  // 1 times m_elementOffset, so none lies at offset zero.
  for (std::int32_t k = missing; k >= 1; --k) {
    auto& element = m_engine->Instantiate(*source, &GetTransform());
    if (auto* rect = dynamic_cast<Zr::Engine::RectTransform*>(&element.GetTransform()))
      rect->SetAnchoredPosition(m_elementOffset * static_cast<float>(k));
    element.GetGameObject().SetActive(true);
    m_elements.emplace_back(&element);
  }
}

void ElementStack::Reflect(Zr::ClassBuilder<ElementStack>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ElementStack")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ElementStack::m_elementTemplate>("m_elementTemplate")
      .Inject<&ElementStack::m_engine>("m_engine");
}

void ZibbleRoadLabel::SetAmount(std::int32_t amount) {
  if (auto* text = m_text.Get()) text->SetText(std::to_string(amount));
}

void ZibbleRoadLabel::Reflect(Zr::ClassBuilder<ZibbleRoadLabel>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadLabel")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ZibbleRoadLabel::m_text>("m_text");
}

// Fills the card from a block and can be run again on the same card, as UpdateCards does. Price,
// rarity and item view come from one shown choice: a known one if there is one, else the first.
// With no choices it stays default, without a deal.
void ZibbleRoadCard::Initialize(const UserZibbleRoadBlock& block) {
  m_block = block;
  ZibbleRoadChoice shown;
  if (!block.TryGetKnownChoice(shown) && !block.Choices.empty()) shown = block.Choices.front();
  if (auto* label = m_label.Get()) {
    label->GetGameObject().SetActive(shown.Deal != nullptr);
    if (shown.Deal)
      label->SetAmount(
          Utils::Extensions::ExtensionMethods::GetMayhemMedalPrice(*shown.Deal, "default", true));
  }
  if (auto* stack = m_elementStack.Get()) {
    // The card itself stands for one choice and the stack for the rest, so 3 choices give 2
    // elements behind it and 1 choice gives none.
    stack->SetStackSize(static_cast<std::int32_t>(block.Choices.size()) - 1);
    const ItemRarity rarity = m_itemService && shown.Deal
                                  ? Extensions::GetRarityOfZibbleRoadDeal(*m_itemService, shown.Deal->Id())
                                  : ItemRarity::Common;
    // Goes over the whole stack, not just new elements, so those kept from an earlier Initialize
    // take the new rarity as well.
    for (const auto& element : stack->Elements())
      if (auto* e = element.Get()) e->SetRarityColor(rarity);
  }
  // An unknown choice passes null even if it carries an item, so the view is not handed something
  // the player has not yet discovered.
  if (auto* view = m_itemView.Get()) view->UpdateItemView(shown.IsUnknown ? nullptr : shown.Item);
  SetText(m_categoryText, Localized(m_localization.get(), "road.category." + block.Category));
  std::string item;
  // Takes the first known choice that has an item. Its display name is used when it has a display
  // component, otherwise the raw item id.
  for (const ZibbleRoadChoice& choice : block.Choices)
    if (!choice.IsUnknown && choice.Item) {
      std::shared_ptr<IDisplayDataComponent> display;
      item = choice.Item->TryGetComponent(display) && display
                 ? Localized(m_localization.get(), display->DisplayName())
                 : choice.Item->ItemId();
      break;
    }
  // No choices means the block is done and reads "Unlocked". Choices without any known item read
  // "?".
  SetText(m_itemText, block.Choices.empty() ? std::string("Unlocked")
                      : item.empty()        ? std::string("?")
                                            : item);
  SetText(m_choicesText, block.Choices.empty() ? std::string()
                                               : std::to_string(block.Choices.size()) +
                                                     (block.Choices.size() == 1 ? " choice" : " choices"));
}

void ZibbleRoadCard::SetIsNext(bool isNext) {
  if (auto* marker = m_nextUnlockMarker.Get()) marker->SetActive(isNext);
}

void ZibbleRoadCard::Reflect(Zr::ClassBuilder<ZibbleRoadCard>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadCard")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&ZibbleRoadCard::m_categoryText>("m_categoryText")
      .Field<&ZibbleRoadCard::m_itemText>("m_itemText")
      .Field<&ZibbleRoadCard::m_choicesText>("m_choicesText")
      .Field<&ZibbleRoadCard::m_nextUnlockMarker>("m_nextUnlockMarker")
      .Field<&ZibbleRoadCard::m_button>("m_button")
      .Field<&ZibbleRoadCard::m_elementStack>("m_elementStack")
      .Field<&ZibbleRoadCard::m_label>("m_label")
      .Field<&ZibbleRoadCard::m_itemView>("m_itemView")
      .Inject<&ZibbleRoadCard::m_itemService>("m_itemService")
      .Inject<&ZibbleRoadCard::m_localization>("m_localization");
}

// Fetches the two contexts the screen shares with the rest of the graph. Either one missing
// throws, which is why OnStateEntered can use m_context directly.
void ZibbleRoad::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                    const std::string&) {
  auto* provider = binding.ContextProvider();
  std::shared_ptr<HSM::Store::IPurchasingContext>& purchasing = m_purchasingContext;
  if (!provider || !provider->TryGetContext(purchasing))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  if (!provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve ZibbleRoadContext");
}

void ZibbleRoadEndCard::UpdateMedalCounter(std::int32_t medals) {
  if (auto* text = m_medalCounterText.Get()) text->SetText(std::to_string(medals));
}

void ZibbleRoadEndCard::EnableMedalCounter(bool enable) {
  if (auto* counter = m_medalCounter.Get()) counter->SetActive(enable);
}

void ZibbleRoadEndCard::Reflect(Zr::ClassBuilder<ZibbleRoadEndCard>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoadEndCard")
      .Base<Zr::Engine::Behaviour>()
      .Constructor<>()
      .Field<&ZibbleRoadEndCard::m_medalCounter>("m_medalCounter")
      .Field<&ZibbleRoadEndCard::m_medalCounterText>("m_medalCounterText");
}

// A completed road shows only its end card, with the medals won, behind the spacer.
void ZibbleRoad::ShowCompleted(bool completed) {
  if (auto* spacer = m_spacer.Get()) spacer->SetActive(completed);
  // The current card's parent object is switched, not the card, so anything else under that parent
  // hides and shows with it.
  if (auto* card = m_currentCard.Get())
    if (auto* parent = card->GetTransform().Parent()) parent->GetGameObject().SetActive(!completed);
  if (auto* end = m_endCard.Get()) {
    // BuildCards calls this after creating its cards, so any that share the end card's parent come
    // before it in sibling order.
    end->GetTransform().SetAsLastSibling();
    end->EnableMedalCounter(completed);
    if (completed && m_itemService) end->UpdateMedalCounter(Extensions::GetMayhemMedals(*m_itemService));
  }
}

// Looks up the stored deal id in the given block and returns a copy of the choice. The result is
// empty for a null block, no selection, or an id that belongs to another block.
std::optional<ZibbleRoadChoice> ZibbleRoad::SelectedChoiceOf(const UserZibbleRoadBlock* block) const {
  const auto selected = m_utility->GetSelectedZibbleRoadChoice();
  if (block && selected)
    for (const ZibbleRoadChoice& choice : block->Choices)
      if (choice.Deal && choice.Deal->Id() == *selected) return choice;
  return std::nullopt;
}

// Clearing first keeps one handler per button when UpdateCards connects the same card again. The
// lambda holds its own copy of the block, because the road data is a local of OnStateEntered and
// is gone by the time of a click.
void ZibbleRoad::Connect(ZibbleRoadCard& card, const UserZibbleRoadBlock& block) {
  if (auto* button = card.m_button.Get()) {
    button->OnClick().Clear();
    button->OnClick() += Zr::Delegate<void()>([this, block] { OnCardClicked(block); });
  }
}

void ZibbleRoad::InitializeCurrentCard(const Extensions::ZibbleRoadData& road) {
  auto* card = m_currentCard.Get();
  const UserZibbleRoadBlock* block = road.CurrentBlock();
  if (!card || !block) return;
  // The graph comes here with a choice made; without one the block's first known choice shows,
  // as on the menu's road button.
  std::optional<ZibbleRoadChoice> choice = SelectedChoiceOf(block);
  if (!choice) {
    ZibbleRoadChoice first;
    if (!block->TryGetKnownChoice(first) && !block->Choices.empty()) first = block->Choices.front();
    choice = first;
  }
  card->Initialize(*choice, block->Choices.size(), true, m_purchasingContext);
  if (auto* button = card->m_previewButton.Get()) {
    button->OnClick().Clear();
    // As in Connect, the block is copied into the handler, since the pointer does not outlive this
    // visit to the screen.
    button->OnClick() += Zr::Delegate<void()>([this, current = *block] { OnCardClicked(current); });
  }
  // Bound once and kept, unlike the preview handler. OnBuyClicked captures no block and reads the
  // card's choice at the time of the click, so later refreshes need no new binding.
  if (auto* buy = card->m_purchaseButton.Get(); buy && !m_buyBound) {
    buy->OnClick() += Zr::Delegate<void()>::Bind<&ZibbleRoad::OnBuyClicked>(this);
    m_buyBound = true;
  }
}

// Runs on the first entry only and fills m_cards with one slot per block, so that m_cards[i]
// belongs to ZibbleBlocks[i]. A road already completed gets no cards at all, just the end card.
void ZibbleRoad::BuildCards(const Extensions::ZibbleRoadData& road) {
  auto* source = m_cardTemplate.Get();
  if (road.IsCompleted()) {
    ShowCompleted(true);
    return;
  }
  InitializeCurrentCard(road);
  for (std::size_t i = 0; i < road.ZibbleBlocks.size(); ++i) {
    const UserZibbleRoadBlock& block = road.ZibbleBlocks[i];
    const auto index = static_cast<std::int32_t>(i);
    // Blocks up to the one now unlocking get an empty slot instead of a card, which keeps the
    // indices aligned. With 5 blocks and CurrentlyUnlockingIndex 2, slots 0 to 2 are empty, 3 and
    // 4 get cards, and 3 is marked as next.
    if (!source || block.Choices.empty() || index <= road.CurrentlyUnlockingIndex) {
      m_cards.emplace_back();
      continue;
    }
    auto& card = m_engine->Instantiate(*source, source->GetTransform().Parent());
    // The copy comes from a template that OnStateEntered has switched off, so it has to be
    // switched on.
    card.GetGameObject().SetActive(true);
    card.Initialize(block);
    card.SetIsNext(index == road.CurrentlyUnlockingIndex + 1);
    Connect(card, block);
    m_cards.emplace_back(&card);
  }
  ShowCompleted(false);
}

// Refreshes the cards on later entries without creating any. If CurrentlyUnlockingIndex moves from
// 2 to 3, card 3 is hidden, its slot is emptied, and the marker moves to card 4.
void ZibbleRoad::UpdateCards(const Extensions::ZibbleRoadData& road) {
  if (road.IsCompleted())
    ShowCompleted(true);
  else
    InitializeCurrentCard(road);
  for (std::size_t i = 0; i < m_cards.size(); ++i) {
    ZibbleRoadCard* card = m_cards[i].Get();
    if (!card) continue;
    const auto index = static_cast<std::int32_t>(i);
    // Null when the road now has fewer blocks than there are slots. Such a card is then retired
    // like a finished one.
    const UserZibbleRoadBlock* block = i < road.ZibbleBlocks.size() ? &road.ZibbleBlocks[i] : nullptr;
    if (block && !block->Choices.empty() && index != road.CurrentlyUnlockingIndex) {
      // The marker is set before the test for a known choice, so it moves even on a card whose
      // contents stay as they were.
      card->SetIsNext(index == road.CurrentlyUnlockingIndex + 1);
      // A block whose choices are all unknown keeps what its card showed.
      ZibbleRoadChoice known;
      if (block->TryGetKnownChoice(known)) {
        card->Initialize(*block);
        Connect(*card, *block);
      }
    } else {
      // Done, or the one unlocking now: its own card shows it.
      card->GetGameObject().SetActive(false);
      // The emptied slot is skipped from now on, but stays in the vector because removing it would
      // shift the indices of the cards after it.
      m_cards[i] = {};
    }
  }
}

// Builds the cards on the first entry and updates them on later ones, both from freshly read road
// data. It then publishes the current block and choice to the context for the other states.
void ZibbleRoad::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  if (auto* source = m_cardTemplate.Get()) source->GetGameObject().SetActive(false);
  if (!m_engine || !m_itemService || !m_utility) return;
  const auto road = Extensions::GetZibbleRoad(*m_itemService, *m_utility);
  if (!m_initialized) {
    BuildCards(road);
    m_initialized = true;
  } else {
    UpdateCards(road);
  }
  if (!road.IsCompleted()) {
    const UserZibbleRoadBlock* current = road.CurrentBlock();
    if (current) m_context->SetSelectedBlock(*current);
    // Without a stored selection a default choice is written, which replaces any choice left in
    // the context by an earlier visit.
    m_context->SetSelectedChoice(SelectedChoiceOf(current).value_or(ZibbleRoadChoice{}));
  }
}

// A click does nothing when the shown choice has no deal. Otherwise the card selects its deal
// first, and only then does the screen leave through "Buy".
void ZibbleRoad::OnBuyClicked() {
  auto* card = m_currentCard.Get();
  if (!card || !card->Choice().Deal) return;
  card->SelectDeal();
  OnExitState("Buy");
}

void ZibbleRoad::OnCardClicked(const UserZibbleRoadBlock& block) {
  // A block already unlocked has nothing to show enlarged.
  if (block.Choices.empty() || !m_context) return;
  // Overwrites the block that OnStateEntered stored, so the context holds the clicked one when
  // "Preview" is taken. The next entry with a current block sets it back.
  m_context->SetSelectedBlock(block);
  OnExitState("Preview");
}

// The two contexts are not listed because they come from the state binding in OnStateInitialized,
// while the services are injected.
void ZibbleRoad::Reflect(Zr::ClassBuilder<ZibbleRoad>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleRoad.ZibbleRoad")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ZibbleRoad::m_cardTemplate>("m_cardTemplate")
      .Field<&ZibbleRoad::m_currentCard>("m_currentCard")
      .Field<&ZibbleRoad::m_endCard>("m_endCard")
      .Field<&ZibbleRoad::m_spacer>("m_spacer")
      .Inject<&ZibbleRoad::m_itemService>("m_itemService")
      .Inject<&ZibbleRoad::m_utility>("m_utility")
      .Inject<&ZibbleRoad::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::UI::ZibbleRoad
