/*
 * Runs a store screen: a state binding that holds the purchasing context, widgets that show deals,
 * and a countdown text. A widget's Refresh finds or receives its deal, fills in texts and buttons,
 * and hides the widget when the deal cannot be shown. A press usually goes through the shared
 * StoreBinding, which writes the chosen deal and price name into the context, while in-app
 * purchase widgets write there themselves and start the purchase at once. OnStateInitialized
 * fetches the context, so it has to run before a deal is selected. The two offer rules at the end
 * work on plain values and touch no screen state.
 */
#include "ZibbleRaiders/UI/Store/StoreScreen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "Engine/Localization.h"
#include "Engine/RectTransform.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "ZibbleRaiders/Utils/HSM/MessagePopupContext.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::Store {

namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

namespace {

// An unassigned text reference is skipped, so callers can pass optional labels without checking
// them first.
void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}
// Switches the button's whole game object on or off, unlike SetInteractable, which leaves it
// visible.
void Show(const Zr::Engine::Ref<Zr::Engine::UI::Button>& button, bool show) {
  if (auto* b = button.Get()) b->GetGameObject().SetActive(show);
}
// A thrown Zr::Exception and a plain false end the same way: one logged error and a null result.
// Callers keep that null in m_deal, so their next Refresh looks the deal up again.
DealPtr FindDeal(Items::Client::Engine::IEngineItemService& items, const std::string& key) {
  DealPtr deal;
  try {
    if (items.TryGetDeal(key, deal)) return deal;
  } catch (const Zr::Exception&) {}
  Zr::LogError("Could not get deal: \"" + key + "\"!");
  return nullptr;
}

}  // namespace

// --- StoreBinding ------------------------------------------------------------------------------

const std::shared_ptr<IPurchasingContext>& StoreBinding::PurchasingContext() const {
  // Throws instead of returning an empty pointer, so callers can use the result without a null
  // check.
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
  return m_context;
}

// Keeps a raw pointer to the binding for later use in SelectDeal, so the binding must stay alive
// as long as this object uses it. A missing context counts as a setup error and throws here,
// before a deal can be selected.
void StoreBinding::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                      const std::string&) {
  m_binding = &binding;
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

void StoreBinding::OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) {
  // The token list is filled before any focusing. Focus waits for the end of the frame, so it
  // measures the content with these elements already in place.
  if (auto* tokens = m_storeZibbleTokens.Get()) tokens->Refresh();
  // Back from a purchase that lacked tokens: show where to get them.
  if (entryPoint && entryPoint->Name() == "AddTokens") FocusIAPs();
  // Opened from the offer popup with the starter offer chosen and not bought yet: show it.
  if (!entryPoint || entryPoint->Name() != "IAPPopup" || !m_itemService) return;
  // The context is used without a check, which relies on OnStateInitialized having succeeded.
  auto current = m_context->CurrentDeal();
  if (!current || !current->Deal || current->Deal->Id() != "deal.iap.starterdeal") return;
  // Owning even one of these tickets means the starter deal was bought, so the screen keeps its
  // scroll position.
  if (Extensions::GetItemQuantityOrZero(*m_itemService, "item.ticket.starterdealpurchases") > 0) return;
  if (auto* iaps = m_iapsRectTransform.Get()) FocusElement(*iaps);
}

// Records the choice but buys nothing. The purchasing data is written first and throws without a
// context; the popup text is optional and is filled in only when a message context exists and the
// deal is not null.
void StoreBinding::SelectDeal(const DealPtr& deal, const std::string& priceName, std::int32_t purchaseCount,
                              DisplayedChances chances) {
  PurchasingContext()->SetPurchasingData(deal, priceName, false, purchaseCount, chances);
  std::shared_ptr<HSM::IMessagePopupContext> message;
  if (m_binding && m_binding->ContextProvider() && m_binding->ContextProvider()->TryGetContext(message) &&
      deal) {
    message->SetHeader(deal->Name());
    message->SetMessage(deal->Description());
  }
}

// Computes the content's x so that the element's left edge meets the parent's left edge, assuming
// a centred pivot, but stops where the content's right end would leave a gap. With element width
// 200, parent 800 and content 2000, x = 500 gives max(100 - 500, -1200) = -400, while x = 1800
// gives max(-1700, -1200) = -1200. Content narrower than its parent has a limit of 0, so it is not
// pushed to the left.
float StoreBinding::FocusPosition(float elementWidth, float elementX, float parentWidth, float contentWidth) {
  return std::max(elementWidth / 2 - elementX, std::min(parentWidth - contentWidth, 0.f));
}

Zr::Engine::Routine StoreBinding::Focus(Zr::Engine::Ref<Zr::Engine::RectTransform> element) {
  // After this frame's layout.
  co_await Zr::Engine::EndOfFrame{};
  // Both references are resolved after the wait, not before it, because either object may have
  // gone away in the meantime.
  auto* target = element.Get();
  auto* content = m_contentRectTransform.Get();
  if (!target || !content) co_return;
  auto* parent = dynamic_cast<Zr::Engine::RectTransform*>(content->Parent());
  const float parentWidth = parent ? parent->GetRect().Width : 0.f;
  // Starts from the current position so that only x changes and the vertical offset is kept.
  glm::vec2 position = content->AnchoredPosition();
  position.x = FocusPosition(target->SizeDelta().x, target->AnchoredPosition().x, parentWidth,
                             content->GetRect().Width);
  content->SetAnchoredPosition(position);
}

void StoreBinding::FocusElement(Zr::Engine::RectTransform& element) { StartRoutine(Focus(&element)); }

void StoreBinding::FocusIAPs() {
  if (auto* iaps = m_iapsRectTransform.Get()) FocusElement(*iaps);
}

void StoreBinding::Reflect(Zr::ClassBuilder<StoreBinding>& c) {
  c.Name("ZibbleRaiders.UI.Store.StoreBinding")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&StoreBinding::m_contentRectTransform>("m_contentRectTransform")
      .Field<&StoreBinding::m_iapsRectTransform>("m_iapsRectTransform")
      .Field<&StoreBinding::m_starterDealTransform>("m_starterDealTransform")
      .Field<&StoreBinding::m_storeZibbleTokens>("m_storeZibbleTokens")
      .Inject<&StoreBinding::m_storeManager>("m_storeManager")
      .Inject<&StoreBinding::m_itemService>("m_itemService")
      .Method<&StoreBinding::FocusIAPs>("FocusIAPs");
}

// --- StoreDeal ---------------------------------------------------------------------------------

void StoreDeal::Refresh() {
  // Without the item service nothing can be looked up, so the widget is left as it is.
  if (!m_itemService) return;
  if (!m_deal) m_deal = FindDeal(*m_itemService, m_dealKey);
  // Besides a missing deal, unmet requirements also hide the widget. The deal itself stays cached,
  // so a later Refresh tests the requirements again without a new lookup.
  if (!m_deal || !ExtensionMethods::MeetsRequirements(*m_deal, *m_itemService)) {
    GetGameObject().SetActive(false);
    return;
  }
  SetText(m_amountText, ExtensionMethods::Format(ExtensionMethods::GetMayhemMedalAmount(*m_deal)));
  SetText(m_priceText,
          ExtensionMethods::Format(ExtensionMethods::GetZibbleTokenPrice(*m_deal, "default", false)));
  // Too few funds only disable the button; the deal and its price remain visible.
  if (auto* button = m_button.Get())
    button->SetInteractable(Extensions::CanAfford(*m_itemService, *m_deal, "default"));
}

void StoreDeal::OnClick() {
  // Uses the same "default" price name that Refresh used for the price text and the affordability
  // test, so what is selected matches what was shown. Change all three together.
  if (auto* store = m_store.Get(); store && m_deal) store->SelectDeal(m_deal, "default", 1, {});
}

void StoreDeal::Reflect(Zr::ClassBuilder<StoreDeal>& c) {
  c.Name("ZibbleRaiders.UI.Store.StoreDeal")
      .Base<InventoryWidget>()
      .Field<&StoreDeal::m_dealKey>("m_dealKey")
      .Field<&StoreDeal::m_store>("m_store")
      .Field<&StoreDeal::m_amountText>("m_amountText")
      .Field<&StoreDeal::m_priceText>("m_priceText")
      .Field<&StoreDeal::m_button>("m_button")
      .Method<&StoreDeal::OnClick>("OnClick");
}

// --- FreeWheelDeal -----------------------------------------------------------------------------

void FreeWheelDeal::Refresh() {
  if (!m_itemService) return;
  if (!m_deal) m_deal = FindDeal(*m_itemService, m_freeWheelDealKey);
  if (!m_deal) {
    GetGameObject().SetActive(false);
    return;
  }
  // The flag is exchanged only when a preview exists, because && stops early. SetWheelDeal picks
  // its hat and class at random, so calling it on each Refresh would keep changing the character
  // on show.
  if (auto* preview = m_rewardPreview.Get(); preview && !std::exchange(m_previewSet, true))
    preview->SetWheelDeal(m_deal);
  const std::int32_t free = Extensions::GetFreeWheelSpins(*m_itemService);
  const std::int32_t ad = Extensions::GetAdWheelSpins(*m_itemService);
  Show(m_freeButton, free > 0);
  // Free spins go first: with 1 free and 3 ad spins only the free button shows, and the ad button
  // appears once the free count reaches 0.
  if (free > 0) {
    Show(m_adButton, false);
    m_outOfSpins = false;
  } else if (ad > 0) {
    // Having ad spins and having an ad ready are separate matters. With 0 free spins, 2 ad spins
    // and no ad loaded, neither button shows, yet m_outOfSpins stays false because the player
    // still has spins left.
    Show(m_adButton,
         m_adManager && m_adManager->IsAdAvailable(Managers::AdType::RewardedVideo,
                                                   Managers::AdMediationManager::StorePlacementName));
    SetText(m_adButtonText, std::to_string(ad));
    m_outOfSpins = false;
  } else {
    Show(m_adButton, false);
    m_outOfSpins = true;
  }
  // The two lists are switched in opposite directions from the same flag, so an object belongs in
  // one of them at most.
  for (auto& o : m_outOfSpinsEnabledObjects)
    if (auto* object = o.Get()) object->SetActive(m_outOfSpins);
  for (auto& o : m_outOfSpinsDisabledObjects)
    if (auto* object = o.Get()) object->SetActive(!m_outOfSpins);
}

void FreeWheelDeal::OnClick() {
  // Counts the free spins again at the moment of the click, so a change since the last Refresh is
  // respected. Everything else, including a missing item service, takes the ad path.
  if (m_itemService && Extensions::GetFreeWheelSpins(*m_itemService) > 0)
    OnClickFree();
  else
    OnClickAd();
}
void FreeWheelDeal::OnClickFree() {
  if (auto* store = m_store.Get(); store && m_deal) store->SelectDeal(m_deal, "default", 1, {});
}
void FreeWheelDeal::OnClickAd() {
  // The price name "ad" is what separates this from the free path, which selects the same deal
  // with "default".
  if (auto* store = m_store.Get(); store && m_deal) store->SelectDeal(m_deal, "ad", 1, {});
}

void FreeWheelDeal::Reflect(Zr::ClassBuilder<FreeWheelDeal>& c) {
  c.Name("ZibbleRaiders.UI.Store.FreeWheelDeal")
      .Base<InventoryWidget>()
      .Field<&FreeWheelDeal::m_freeWheelDealKey>("m_freeWheelDealKey")
      .Field<&FreeWheelDeal::m_store>("m_store")
      .Field<&FreeWheelDeal::m_freeButton>("m_freeButton")
      .Field<&FreeWheelDeal::m_adButton>("m_adButton")
      .Field<&FreeWheelDeal::m_adButtonText>("m_adButtonText")
      .Field<&FreeWheelDeal::m_outOfSpinsEnabledObjects>("m_outOfSpinsEnabledObjects")
      .Field<&FreeWheelDeal::m_outOfSpinsDisabledObjects>("m_outOfSpinsDisabledObjects")
      .Field<&FreeWheelDeal::m_rewardPreview>("m_rewardPreview")
      .Inject<&FreeWheelDeal::m_adManager>("m_adManager")
      .Method<&FreeWheelDeal::OnClick>("OnClick")
      .Method<&FreeWheelDeal::OnClickFree>("OnClickFree")
      .Method<&FreeWheelDeal::OnClickAd>("OnClickAd");
}

// --- WheelDeal ---------------------------------------------------------------------------------

void WheelDeal::Refresh() {
  if (!m_itemService) return;
  if (!m_deal) m_deal = FindDeal(*m_itemService, m_wheelDealKey);
  if (!m_deal) {
    GetGameObject().SetActive(false);
    return;
  }
  // As in FreeWheelDeal, the preview gets the deal once, so its random pick stays put across
  // refreshes.
  if (auto* preview = m_rewardPreview.Get(); preview && !std::exchange(m_previewSet, true))
    preview->SetWheelDeal(m_deal);
  // Without a localization service the raw key is shown, so the label is not left blank.
  auto localized = [this](const std::string& key) {
    return m_localization ? m_localization->GetLocalizedString("General", key) : key;
  };
  SetText(m_headerText, localized(m_deal->Name()));
  SetText(m_descriptionText, localized(m_deal->Description()));
  const std::int32_t price = ExtensionMethods::GetZibbleTokenPrice(*m_deal, "default", false);
  // Kept in a member because OnButtonClicked decides by it later. An exact match is enough: 50
  // tokens cover a price of 50, while 49 do not. The value is as old as the last Refresh.
  m_canAfford = Extensions::GetZibbleTokens(*m_itemService) >= price;
  if (auto* button = m_purchaseButton.Get()) {
    button->SetPrice(price, m_canAfford);
    // Refresh can run many times, and += adds another handler each time. Without this flag, one
    // press after three refreshes would call OnButtonClicked three times.
    if (!m_bound) {
      button->OnClick() += Zr::Delegate<void()>::Bind<&WheelDeal::OnButtonClicked>(this);
      m_bound = true;
    }
  }
}

// The button stays usable when the player is short of tokens; the press then scrolls to the token
// offers instead of selecting the deal.
void WheelDeal::OnButtonClicked() {
  if (m_canAfford) {
    OnClick();
  } else if (auto* store = m_store.Get()) {
    store->FocusIAPs();
  }
}

void WheelDeal::OnClick() {
  auto* store = m_store.Get();
  if (!store || !m_deal) return;
  // The selection is written before the exit is taken, so the purchasing data is in place when the
  // state graph moves on. An empty m_exit keeps the screen in its current state.
  store->SelectDeal(m_deal, "default", 1, m_displayedChances);
  if (!m_exit.empty()) store->OnExitState(m_exit);
}

void WheelDeal::Reflect(Zr::ClassBuilder<WheelDeal>& c) {
  c.Name("ZibbleRaiders.UI.Store.WheelDeal")
      .Base<InventoryWidget>()
      .Field<&WheelDeal::m_wheelDealKey>("m_wheelDealKey")
      .Field<&WheelDeal::m_displayedChances>("m_displayedChances")
      .Field<&WheelDeal::m_store>("m_store")
      .Field<&WheelDeal::m_headerText>("m_headerText")
      .Field<&WheelDeal::m_descriptionText>("m_descriptionText")
      .Field<&WheelDeal::m_purchaseButton>("m_purchaseButton")
      .Field<&WheelDeal::m_rewardPreview>("m_rewardPreview")
      .Field<&WheelDeal::m_exit>("m_exit")
      .Inject<&WheelDeal::m_localization>("m_localization")
      .Method<&WheelDeal::OnClick>("OnClick");
}

// --- IAPDeal, StoreZibbleTokens ----------------------------------------------------------------

void IAPDeal::Initialize(DealPtr deal, std::shared_ptr<IPurchasingContext> context,
                         const std::string& bannerText) {
  // Deal and context are set before the Refresh at the end, which would return at once without a
  // deal.
  m_deal = std::move(deal);
  m_purchasingContext = std::move(context);
  if (auto* banner = m_banner.Get()) {
    // An empty text means no banner, so the banner object is hidden.
    banner->SetActive(!bannerText.empty());
    SetText(m_bannerText,
            m_localization ? m_localization->GetLocalizedString("General", bannerText) : bannerText);
  }
  Refresh();
}

void IAPDeal::Refresh() {
  if (!m_deal || !m_itemService) return;
  // Until the store manager is initialized there is no price to ask for, so the element is hidden
  // just as it is for unmet requirements. This test also guarantees that m_storeManager is not
  // null further down.
  const bool shown = m_storeManager && m_storeManager->Initialized() &&
                     ExtensionMethods::MeetsRequirements(*m_deal, *m_itemService);
  if (!shown) {
    GetGameObject().SetActive(false);
    return;
  }
  std::string productId;
  if (!m_deal->TryGetIapProductId(productId) || productId.empty()) {
    Zr::LogError("Could not get Product Id from deal: \"" + m_deal->Name() + "\"");
    GetGameObject().SetActive(false);
    return;
  }
  SetText(m_amountText, ExtensionMethods::Format(ExtensionMethods::GetZibbleTokenAmount(*m_deal)));
  std::string price;
  // The price text comes from the store manager by product id and is not worked out from the deal.
  // Without it the element is hidden, so no offer appears without a price.
  if (!m_storeManager->TryGetIapPriceString(productId, price)) {
    Zr::LogError("Could not get PriceString for productId: \"" + productId + "\"");
    GetGameObject().SetActive(false);
    return;
  }
  SetText(m_priceText, price);
  // Turns the element back on, because an earlier Refresh may have hidden it while the store was
  // still starting up.
  GetGameObject().SetActive(true);
}

void IAPDeal::SelectAndPurchase() {
  if (!m_deal || !m_purchasingContext || !m_storeManager) return;
  // The context is filled before the purchase starts, so it already describes this deal when the
  // outcome arrives.
  m_purchasingContext->SetPurchasingData(m_deal, "default", false, 1, {});
  m_storeManager->PurchaseDeal(m_deal, 1, "default", false);
  // The outcome arrives later, so the graph's waiting state is entered in time.
  if (auto* store = m_store.Get(); store && !m_exit.empty()) store->OnExitState(m_exit);
}

void IAPDeal::Reflect(Zr::ClassBuilder<IAPDeal>& c) {
  c.Name("ZibbleRaiders.UI.Store.IAPDeal")
      .Base<InventoryWidget>()
      .Field<&IAPDeal::m_amountText>("m_amountText")
      .Field<&IAPDeal::m_priceText>("m_priceText")
      .Field<&IAPDeal::m_banner>("m_banner")
      .Field<&IAPDeal::m_bannerText>("m_bannerText")
      .Field<&IAPDeal::m_store>("m_store")
      .Field<&IAPDeal::m_exit>("m_exit")
      .Inject<&IAPDeal::m_storeManager>("m_storeManager")
      .Inject<&IAPDeal::m_localization>("m_localization")
      .Method<&IAPDeal::SelectAndPurchase>("SelectAndPurchase");
}

// Shows one element per token deal, with the template itself serving as element 0. With three
// deals, the first call instantiates elements 1 and 2, and later calls reuse all three.
void StoreZibbleTokens::Refresh() {
  auto* first = m_dealElementTemplate.Get();
  auto* store = m_store.Get();
  if (!first || !store || !m_itemService) return;
  // Puts the template at the front only if it is not there yet, so repeated refreshes do not add
  // it twice.
  if (m_dealElements.empty() || m_dealElements.front().Get() != first)
    m_dealElements.insert(m_dealElements.begin(), first);
  // Hidden up front so that an empty deal list does not leave the bare template on screen. With at
  // least one deal, the loop switches it on again.
  first->GetGameObject().SetActive(false);
  const auto deals = Extensions::GetZibbleTokenIapDeals(*m_itemService);
  for (std::size_t i = 0; i < deals.size(); ++i) {
    IAPDeal* element = i < m_dealElements.size() ? m_dealElements[i].Get() : nullptr;
    // Covers both an index past the end and a slot whose element no longer exists. The new copy
    // fills the old slot in the second case and is appended in the first, so index i keeps
    // matching deal i.
    if (!element) {
      if (!m_engine) return;
      element = &m_engine->Instantiate(*first, m_grid.Get() ? m_grid.Get() : first->GetTransform().Parent());
      if (i < m_dealElements.size())
        m_dealElements[i] = element;
      else
        m_dealElements.emplace_back(element);
    }
    // Activation has to come before Initialize, whose Refresh may hide the element again. The
    // other way round, a deal that cannot be sold would reappear.
    element->GetGameObject().SetActive(true);
    element->Initialize(deals[i], store->PurchasingContext(), "");
  }
}

void StoreZibbleTokens::Reflect(Zr::ClassBuilder<StoreZibbleTokens>& c) {
  c.Name("ZibbleRaiders.UI.Store.StoreZibbleTokens")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&StoreZibbleTokens::m_grid>("m_grid")
      .Field<&StoreZibbleTokens::m_dealElementTemplate>("m_dealElementTemplate")
      .Field<&StoreZibbleTokens::m_store>("m_store")
      .Inject<&StoreZibbleTokens::m_itemService>("m_itemService")
      .Inject<&StoreZibbleTokens::m_engine>("m_engine");
}

// --- NextDropTimeText --------------------------------------------------------------------------

void NextDropTimeText::Start() {
  // Subscribes at most once, and only if the service is there. The direct call afterwards fills in
  // the state without waiting for the first inventory change.
  if (m_itemService && !m_subscribed) {
    m_itemService->SubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&NextDropTimeText::OnInventoryUpdated>(this));
    m_subscribed = true;
  }
  OnInventoryUpdated();
}

void NextDropTimeText::OnDestroy() {
  // Builds the same delegate as Start so that the service can find the entry to remove. Left
  // subscribed, the service could call into a destroyed object.
  if (m_subscribed && m_itemService)
    m_itemService->UnsubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&NextDropTimeText::OnInventoryUpdated>(this));
  m_subscribed = false;
}

void NextDropTimeText::OnInventoryUpdated() {
  auto* text = m_text.Get();
  Items::Shared::Models::DateTime next{};
  if (!m_itemService || !m_itemService->TryGetNextDropTime(m_dropName, next)) {
    Zr::LogWarning("Failed to get next drop time for " + m_dropName);
    // Clearing the time makes Update return early until a later inventory change supplies a new
    // one.
    m_nextDropTime.reset();
    if (text) text->GetGameObject().SetActive(false);
    return;
  }
  m_nextDropTime = next;
  if (m_checkFreeWheelSpins) {
    // The countdown matters only while the player has nothing to spin, so a free or an ad spin
    // hides the text and also stops Update from working on it.
    m_hasSpins =
        Extensions::GetFreeWheelSpins(*m_itemService) > 0 || Extensions::GetAdWheelSpins(*m_itemService) > 0;
    if (text) text->GetGameObject().SetActive(!m_hasSpins);
  } else if (text) {
    text->GetGameObject().SetActive(true);
  }
  // Differs from every count of zero or more, so the next Update rewrites the text even if the
  // minute is the same as before.
  m_totalMinutesRemaining = -1;
}

void NextDropTimeText::Update() {
  if (!m_nextDropTime || !m_utility || (m_checkFreeWheelSpins && m_hasSpins)) return;
  const auto remaining = *m_nextDropTime - m_utility->TimeNow();
  // Rounds up, so 90 seconds count as 2 minutes and the display reaches 0 only when the time has
  // run out. The text is rebuilt only when this number changes, not on every call.
  const auto minutes =
      static_cast<std::int32_t>(std::ceil(std::chrono::duration<double, std::ratio<60>>(remaining).count()));
  if (minutes == m_totalMinutesRemaining) return;
  m_totalMinutesRemaining = minutes;
  SetText(m_text, TextFor(remaining));
}

// Rounds up by itself because it takes the raw duration: 61 seconds become 2 minutes. Keep this
// rounding equal to the one in Update, or the text would change at the wrong moments.
std::string NextDropTimeText::TextFor(std::chrono::microseconds remaining) {
  const auto minutes =
      static_cast<std::int64_t>(std::ceil(std::chrono::duration<double, std::ratio<60>>(remaining).count()));
  return ZrUtility::FormatRemainingTime(std::chrono::minutes(minutes));
}

void NextDropTimeText::Reflect(Zr::ClassBuilder<NextDropTimeText>& c) {
  c.Name("ZibbleRaiders.UI.Store.NextDropTimeText")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&NextDropTimeText::m_dropName>("m_dropName")
      .Field<&NextDropTimeText::m_text>("m_text")
      .Field<&NextDropTimeText::m_checkFreeWheelSpins>("m_checkFreeWheelSpins")
      .Inject<&NextDropTimeText::m_itemService>("m_itemService")
      .Inject<&NextDropTimeText::m_utility>("m_utility");
}

}  // namespace ZibbleRaiders::UI::Store

namespace ZibbleRaiders::UI::Store {

// The limit is inclusive: an offer shown at 10:00 may return from 06:00 the next day. Without
// purchasing the answer is no, however long ago the last one was.
bool OfferRules::MayShowOffer(Items::Shared::Models::DateTime lastShown, Items::Shared::Models::DateTime now,
                              bool purchasingAvailable) {
  // Compared on the right side, so that "never shown" (the earliest time) does not overflow.
  return purchasingAvailable && lastShown <= now - std::chrono::hours(20);
}

// Returns the index of the first amount that covers the shortfall, which is the smallest one only
// if the list is in ascending order. With {100, 500, 1200}, missing 300 gives 1, and missing 5000
// gives 2, the last entry, as none is enough. An empty list gives -1, which callers must check
// before indexing.
std::int32_t OfferRules::RecommendTokenOffer(const std::vector<std::int32_t>& amounts, std::int32_t missing) {
  for (std::size_t i = 0; i < amounts.size(); ++i)
    if (amounts[i] >= missing) return static_cast<std::int32_t>(i);
  return static_cast<std::int32_t>(amounts.size()) - 1;
}

}  // namespace ZibbleRaiders::UI::Store
