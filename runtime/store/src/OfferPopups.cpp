/*
 * Drives the popups that lead a player to a purchase. The offer state picks a random eligible
 * offer on entry, clones its view and reacts to the view's buttons; the view fills its own texts
 * when enabled and deactivates itself if it cannot. The recommendation popup works out how many
 * tokens the current deal still needs and proposes a token offer, and the confirmation popup shows
 * that deal's name and token price. The states share the purchasing context, which
 * OnStateInitialized must find before the later steps use it.
 */
#include "ZibbleRaiders/UI/Store/OfferPopups.h"

#include <fmt/format.h>

#include "Engine/Localization.h"
#include "Engine/World.h"
#include "ZibbleRaiders/Analytics/AnalyticsManager.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/StoreManager.h"
#include "ZibbleRaiders/Economy/ZrUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/UI/Store/StoreScreen.h"
#include "ZibbleRaiders/Utils/DateTimeSerialization.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders {

namespace {

namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;
using DealPtr = std::shared_ptr<Items::Client::Engine::IShopDeal>;

// A missing deal is said, not thrown: an offer naming a deal the service lacks is skipped.
DealPtr FindOfferDeal(Items::Client::Engine::IEngineItemService& items, const std::string& key) {
  // A false result, a null deal and a thrown Zr::Exception all end in the same log line and a null
  // return, so callers need a single null test.
  DealPtr deal;
  try {
    if (items.TryGetDeal(key, deal) && deal) return deal;
  } catch (const Zr::Exception&) {}
  Zr::LogError("Could not get deal: \"" + key + "\"!");
  return nullptr;
}

// Folds a missing provider, a failed lookup and a null context into one exception. Callers can
// therefore store the result and use it later without testing it.
template <class T>
std::shared_ptr<T> RequireContext(Kelvora::HSM::IStateBinding& binding, const char* name) {
  std::shared_ptr<T> context;
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(context) || !context)
    throw Zr::AssertionFailedException(std::string("Unable to retrieve ") + name);
  return context;
}

// A text that is not set on the popup is skipped, so a layout may leave it out.
void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}

// Throws when there is no context, no current deal or an entry without a deal; the returned
// pointer is not null.
DealPtr RequireCurrentDeal(const std::shared_ptr<HSM::Store::IPurchasingContext>& context) {
  auto current = context ? context->CurrentDeal() : nullptr;
  if (!current || !current->Deal) throw Zr::AssertionFailedException("Deal is null");
  return current->Deal;
}

}  // namespace

// --- the offer's view ----------------------------------------------------------------------------

namespace UI::MainMenu {

// Call this once for each view: += adds a handler to those already there, so a second call would
// make one click run two. ChooseOffer calls it on every fresh clone.
void IAPPopup::Initialize(std::function<void()> onExitClicked, std::function<void()> onPurchaseClicked) {
  if (auto* exit = m_exitButton.Get()) exit->OnClick() += Zr::Delegate<void()>(std::move(onExitClicked));
  if (auto* purchase = m_purchaseButton.Get())
    purchase->OnClick() += Zr::Delegate<void()>(std::move(onPurchaseClicked));
}

// Deactivating the view is how it reports failure: ChooseOffer and OnStateEntered read ActiveSelf
// afterwards to learn whether an offer is really on screen.
void IAPPopup::OnEnable() {
  if (!m_storeManager || !m_storeManager->Initialized() || !m_itemService) {
    GetGameObject().SetActive(false);
    return;
  }
  auto deal = FindOfferDeal(*m_itemService, m_dealKey);
  if (!deal) {
    GetGameObject().SetActive(false);
    return;
  }
  if (m_amountText.Get())
    SetText(m_amountText, std::to_string(ExtensionMethods::GetZibbleTokenAmount(*deal)));
  // Only a view with a price text needs a platform price. If the deal has no product id or the
  // store has no price string for it, the whole offer is hidden rather than shown without a price.
  if (m_priceText.Get()) {
    std::string productId;
    std::string price;
    if (!deal->TryGetIapProductId(productId) || !m_storeManager->TryGetIapPriceString(productId, price)) {
      GetGameObject().SetActive(false);
      return;
    }
    SetText(m_priceText, price);
  }
}

void IAPPopup::Reflect(Zr::ClassBuilder<IAPPopup>& c) {
  c.Name("ZibbleRaiders.UI.MainMenu.IAPPopup")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&IAPPopup::m_dealKey>("m_dealKey")
      .Field<&IAPPopup::m_exitButton>("m_exitButton")
      .Field<&IAPPopup::m_purchaseButton>("m_purchaseButton")
      .Field<&IAPPopup::m_amountText>("m_amountText")
      .Field<&IAPPopup::m_priceText>("m_priceText")
      .Inject<&IAPPopup::m_itemService>("m_itemService")
      .Inject<&IAPPopup::m_storeManager>("m_storeManager");
}

}  // namespace UI::MainMenu

// --- the offer popup's state -------------------------------------------------------------------

namespace HSM {

// Uses m_time and m_storeManager without testing them, so call it only after the checks at the top
// of ChooseOffer. The stored time is cast to microseconds before it is compared with the current
// time.
bool IAPPopup::MayShow(const std::string& dealKey) const {
  const auto lastShown = m_time->GetLastShownTimeForDeal(dealKey);
  return UI::Store::OfferRules::MayShowOffer(
      std::chrono::time_point_cast<std::chrono::microseconds>(lastShown), m_time->TimeNow(),
      m_storeManager->IsPurchasingAvailable());
}

void IAPPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                  const std::string&) {
  m_purchasingContext = RequireContext<Store::IPurchasingContext>(binding, "IPurchasingContext");
  // The templates serve as patterns to clone and stay hidden themselves.
  for (auto& t : m_popupTemplates)
    if (auto* view = t.Get()) view->GetGameObject().SetActive(false);
}

// Chosen when the state is entered, not when the graph is built: an offer counts as shown only
// once the player can see it.
void IAPPopup::ChooseOffer() {
  // Removes the clone of an earlier entry before any early return below, so a run that finds no
  // offer leaves m_popup null and no old popup on screen.
  if (auto* old = m_popup.Get()) GetWorld().Destroy(old->GetGameObject());
  m_popup = nullptr;
  if (!m_storeManager || !m_itemService || !m_time || !m_engine || !m_storeManager->Initialized()) return;
  std::vector<UI::MainMenu::IAPPopup*> kept;
  for (auto& t : m_popupTemplates) {
    auto* view = t.Get();
    if (!view) continue;
    auto deal = FindOfferDeal(*m_itemService, view->DealKey());
    if (!deal) continue;
    // An offer has to pass all three tests: not shown too recently, requirements met by the
    // player's items, and available at the current time.
    if (MayShow(view->DealKey()) && ExtensionMethods::MeetsRequirements(*deal, *m_itemService) &&
        ExtensionMethods::IsAvailable(*deal, m_time->TimeNow()))
      kept.push_back(view);
  }
  // This return also protects the next line, where size() - 1 on an empty list would wrap around
  // to a huge index.
  if (kept.empty()) return;
  // Both bounds of the distribution are inclusive: three kept offers give an index from 0 to 2,
  // each equally likely.
  auto* chosen = kept[std::uniform_int_distribution<std::size_t>(0, kept.size() - 1)(m_random)];
  // Without a popup root the clone goes beside its template, under the same parent.
  auto& clone =
      m_engine->Instantiate(*chosen, m_popupRoot.Get() ? m_popupRoot.Get() : chosen->GetTransform().Parent());
  m_popup = &clone;
  // The buttons are wired while the clone of the hidden template is still inactive. Activating it
  // then lets OnEnable fill the texts or hide the view again, which the check below relies on.
  clone.Initialize([this] { OnExitClicked(); }, [this] { OnPurchaseClicked(); });
  clone.GetGameObject().SetActive(true);
  // The view hides itself when its price cannot be shown: then it was not shown.
  if (clone.GetGameObject().ActiveSelf())
    m_time->SetLastShownTimeForDeal(clone.DealKey(),
                                    std::chrono::time_point_cast<std::chrono::seconds>(m_time->TimeNow()));
}

// Leaves at once through "Exit" when no offer is visible, so the player does not get stuck in an
// empty state.
void IAPPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  ChooseOffer();
  auto* popup = m_popup.Get();
  if (popup && popup->GetGameObject().ActiveSelf()) return;
  Zr::LogInfo("No viable IAP popup found");
  OnExitState("Exit");
}

void IAPPopup::OnExitClicked() {
  // Only the exit button records a refusal; leaving because no offer was found does not.
  // ShouldShowInterstitial asks for this flag before it allows an ad.
  if (m_time) m_time->SetHasDeclinedIapOffer(true);
  OnExitState("Exit");
}

void IAPPopup::OnPurchaseClicked() {
  auto* popup = m_popup.Get();
  if (!popup || !m_itemService || !m_storeManager) return;
  auto deal = FindOfferDeal(*m_itemService, popup->DealKey());
  if (!deal) return;
  // The context gets the deal before the purchase starts, so it already names the deal if an
  // outcome arrives quickly. Both calls must agree on the deal, the price name "default", the
  // count of 1 and no substitute price.
  m_purchasingContext->SetPurchasingData(deal, "default", false, 1, {});
  m_storeManager->PurchaseDeal(deal, 1, "default", false);
  // The result of the purchase is not awaited here; that is left to the state the graph enters
  // next.
  OnExitState("Purchase");
}

void IAPPopup::Reflect(Zr::ClassBuilder<IAPPopup>& c) {
  c.Name("ZibbleRaiders.HSM.IAPPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&IAPPopup::m_popupTemplates>("m_popupTemplates")
      .Field<&IAPPopup::m_popupRoot>("m_popupRoot")
      .Inject<&IAPPopup::m_itemService>("m_itemService")
      .Inject<&IAPPopup::m_storeManager>("m_storeManager")
      .Inject<&IAPPopup::m_engine>("m_engine")
      .Inject<&IAPPopup::m_time>("m_time")
      .Method<&IAPPopup::OnExitClicked>("OnExitClicked")
      .Method<&IAPPopup::OnPurchaseClicked>("OnPurchaseClicked");
}

}  // namespace HSM

// --- the token recommendation and the purchase confirmation ------------------------------------

namespace UI::Store {

void IapRecommendationPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                                const std::string&) {
  m_purchasingContext = RequireContext<IPurchasingContext>(binding, "IPurchasingContext");
}

// Throws if no deal is selected, since there would be nothing to compute a shortfall for. With a
// missing service it returns and leaves the popup's contents as they were.
void IapRecommendationPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  auto deal = RequireCurrentDeal(m_purchasingContext);
  if (!m_itemService || !m_utility) return;
  const std::int32_t price = Extensions::GetTokenPriceForZibbleRoadDeal(*m_itemService, *m_utility, *deal);
  // With a price of 500 and a balance of 320 the player lacks 180 tokens, and 180 goes into both
  // the message and the choice of offer.
  const std::int32_t missing = price - Extensions::GetZibbleTokens(*m_itemService);
  SetText(m_message, m_localization ? m_localization->Format("General", "NeedModeZibbleTokensAmount", missing)
                                    : std::to_string(missing));
  const auto offers = Extensions::GetZibbleTokenIapDeals(*m_itemService);
  // Amounts are kept in the same order as the offers, so an index into one list is valid in the
  // other.
  std::vector<std::int32_t> amounts;
  for (const auto& offer : offers) amounts.push_back(ExtensionMethods::GetZibbleTokenAmount(*offer));
  const std::int32_t index = OfferRules::RecommendTokenOffer(amounts, missing);
  // A negative index means there is no offer to recommend, and the tile is then not initialized.
  if (auto* element = m_iapDealElement.Get(); element && index >= 0)
    element->Initialize(offers[static_cast<std::size_t>(index)], m_purchasingContext, "Recommended");
  if (m_analytics) m_analytics->MenuNavigation("IAPRecommendationPopup");
}

// Buying a token offer puts that offer into the same purchasing context as the deal the player
// first wanted. Saving that deal beforehand and restoring it afterwards lets the original purchase
// go on.
void IapRecommendationPopup::SaveCurrentDealForLater() {
  if (m_purchasingContext) m_purchasingContext->SaveCurrentDealForLater();
}
void IapRecommendationPopup::RestoreSavedDeal() {
  if (m_purchasingContext) m_purchasingContext->RestoreSavedDeal();
}
void IapRecommendationPopup::OnPurchaseClicked() {
  auto* element = m_iapDealElement.Get();
  // Without an offer on the tile the click does nothing and the popup stays open.
  if (!element || !element->Deal()) return;
  element->SelectAndPurchase();
  OnExitState("BuyIap");
}

void IapRecommendationPopup::Reflect(Zr::ClassBuilder<IapRecommendationPopup>& c) {
  c.Name("ZibbleRaiders.UI.Store.IapRecommendationPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&IapRecommendationPopup::m_headerText>("m_headerText")
      .Field<&IapRecommendationPopup::m_message>("m_message")
      .Field<&IapRecommendationPopup::m_iapDealElement>("m_iapDealElement")
      .Inject<&IapRecommendationPopup::m_itemService>("m_itemService")
      .Inject<&IapRecommendationPopup::m_analytics>("m_analytics")
      .Inject<&IapRecommendationPopup::m_localization>("m_localization")
      .Inject<&IapRecommendationPopup::m_utility>("m_utility")
      .Method<&IapRecommendationPopup::SaveCurrentDealForLater>("SaveCurrentDealForLater")
      .Method<&IapRecommendationPopup::RestoreSavedDeal>("RestoreSavedDeal")
      .Method<&IapRecommendationPopup::OnPurchaseClicked>("OnPurchaseClicked");
}

void ItemPurchaseConfirmationPopup::OnStateInitialized(Kelvora::HSM::IStateBinding& binding,
                                                       Zr::Engine::Transform*, const std::string&) {
  m_purchasingContext = RequireContext<IPurchasingContext>(binding, "IPurchasingContext");
}

// The price is set before the item is looked up, so it appears even when the item has no display
// data; the header then keeps its previous text.
void ItemPurchaseConfirmationPopup::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  auto deal = RequireCurrentDeal(m_purchasingContext);
  if (!m_itemService || !m_utility) return;
  SetText(m_zibbleTokenPriceText,
          std::to_string(Extensions::GetTokenPriceForZibbleRoadDeal(*m_itemService, *m_utility, *deal)));
  auto item = Extensions::GetItemOfZibbleRoadDeal(*m_itemService, deal->Id());
  std::shared_ptr<IDisplayDataComponent> display;
  if (!item || !item->TryGetComponent(display) || !display) return;
  // The display name may be a key of the "General" table or plain text. It is translated only if
  // the table has such an entry, and otherwise goes into the header unchanged.
  std::string name = display->DisplayName();
  if (m_localization && m_localization->HasEntry("General", name))
    name = m_localization->GetLocalizedString("General", name);
  // Without a localization service the header is just the item's name, with no sentence around it.
  SetText(m_headerText, m_localization ? m_localization->Format("General", "BuyItemWithName", name) : name);
}

void ItemPurchaseConfirmationPopup::Reflect(Zr::ClassBuilder<ItemPurchaseConfirmationPopup>& c) {
  c.Name("ZibbleRaiders.UI.Store.ItemPurchaseConfirmationPopup")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&ItemPurchaseConfirmationPopup::m_headerText>("m_headerText")
      .Field<&ItemPurchaseConfirmationPopup::m_zibbleTokenPriceText>("m_zibbleTokenPriceText")
      .Inject<&ItemPurchaseConfirmationPopup::m_itemService>("m_itemService")
      .Inject<&ItemPurchaseConfirmationPopup::m_localization>("m_localization")
      .Inject<&ItemPurchaseConfirmationPopup::m_utility>("m_utility");
}

}  // namespace UI::Store

}  // namespace ZibbleRaiders
