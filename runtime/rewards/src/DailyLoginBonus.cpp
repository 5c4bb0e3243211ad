/*
 * Finds the daily login event among the shop deals, decides whether a day can be claimed and draws
 * one card per day. GetData fills the context first: it filters and sorts the deals and derives
 * the event key, from which the ids of the ticket and key items are built. CheckDailyLoginBonus
 * turns the context's answers into its True or False exit. The screen reads the same context on
 * entry and gives each card a DayState, which compares the keys that day needs with the keys held.
 * A claim puts the day's deal into the purchasing context and leaves through "Claim".
 */
#include "ZibbleRaiders/UI/Rewards/DailyLoginBonus.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "Engine/Localization.h"
#include "Engine/Transform.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "Kelvora/Identity/Client/Engine/EngineIdentityService.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "ZibbleRaiders/Utils/Extensions/ExtensionMethods.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::UI::DailyLoginBonus {

namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;
using Items::ItemImplementers::ItemImplementer;

namespace {

// Both prefixes are completed with the event key: "spring" gives "item.key.daily.login.spring" and
// "item.ticket.daily.login.spring". The number of keys held places the player in the row of days;
// the ticket decides whether the current day can be claimed.
constexpr const char* KeyPrefix = "item.key.daily.login.";
constexpr const char* TicketPrefix = "item.ticket.daily.login.";

// The id without its trailing digits, and those digits as a number (0 without any).
std::pair<std::string, std::uint64_t> DayKey(const std::string& id) {
  const std::string stem = ExtensionMethods::TrimTrailingDigits(id);
  std::uint64_t day = 0;
  const char* first = id.data() + stem.size();
  const char* last = id.data() + id.size();
  // An id without digits skips the parse and stays day 0, since parsing an empty range would count
  // as an error. A number too large for 64 bits becomes the maximum, so it sorts last within its
  // stem.
  if (first != last && std::from_chars(first, last, day).ec != std::errc{}) day = UINT64_MAX;
  return {stem, day};
}

}  // namespace

// The pairs compare by stem first and by number second, so deals of one stem stay together; deals
// with equal keys keep the order they came in.
void DailyLoginBonusContext::SortByDay(std::vector<DealPtr>& deals) {
  // By number, not as text: day 10 comes after day 9, not after day 1.
  std::stable_sort(deals.begin(), deals.end(),
                   [](const DealPtr& a, const DealPtr& b) { return DayKey(a->Id()) < DayKey(b->Id()); });
}

void DailyLoginBonusContext::GetData() {
  // Clearing first means that each early return below leaves no event, instead of the deals of the
  // previous call.
  Clear();
  if (!m_itemService || !m_time) return;
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
  std::vector<DealPtr> all;
  try {
    all = m_itemService->GetDeals().ToVector();
  } catch (const Zr::InvalidOperationException&) {
    return;  // the deals have not arrived: no event yet
  }
  std::vector<DealPtr> deals;
  // Keeps the deals that have "daily.login" anywhere in their id and are available right now; null
  // entries are skipped.
  for (const DealPtr& deal : all)
    if (deal && deal->Id().find("daily.login") != std::string::npos &&
        ExtensionMethods::IsAvailable(*deal, now))
      deals.push_back(deal);
  if (deals.empty()) return;
  SortByDay(deals);
  // The first deal after sorting names the event for all of them: "deal.daily.login.spring12"
  // loses its digits, and the part after the last dot gives "spring". This has to be read before
  // the deals are moved into the member.
  const std::string stem = ExtensionMethods::TrimTrailingDigits(deals.front()->Id());
  const std::size_t dot = stem.rfind('.');
  m_eventKey = dot == std::string::npos ? stem : stem.substr(dot + 1);
  m_deals = std::move(deals);
}

// The first day speaks for the whole event, here and in EndTime; without deals both return
// nothing.
std::optional<std::string> DailyLoginBonusContext::EventName() const {
  if (m_deals.empty()) return std::nullopt;
  return m_deals.front()->Name();
}

std::optional<Items::Shared::Models::DateTime> DailyLoginBonusContext::EndTime() const {
  if (m_deals.empty()) return std::nullopt;
  return m_deals.front()->EndTime();
}

bool DailyLoginBonusContext::IsAvailable() const {
  if (m_deals.empty() || !m_itemService || !m_time) return false;
  // The filter in GetData held at the time of that call, so the first deal is checked again
  // against the current time.
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
  if (!ExtensionMethods::IsAvailable(*m_deals.front(), now)) return false;
  std::shared_ptr<Items::Client::Engine::IDealRequirements> requirements;
  Items::Client::Engine::Sequence<Items::Client::Engine::IItemPtr> mustNotHave;
  // The last day's must-not-have items mark the event as used up. A last deal without such
  // requirements cannot end it this way.
  if (!m_deals.back()->TryGetRequirements(requirements) || !requirements ||
      !requirements->TryGetMustNotHave<ItemImplementer>(mustNotHave))
    return true;
  // Holding the full quantity of a single listed item is enough to close the event; holding less
  // of it does not.
  for (const auto& item : mustNotHave.ToVector())
    if (Extensions::GetItemQuantityOrZero(*m_itemService, item->ItemId()) >= item->Quantity()) return false;
  return true;
}

// A reward needs a ticket and a day still open. With 7 deals, 6 keys leave the last day to claim,
// while 7 keys mean that no day is left.
bool DailyLoginBonusContext::HasReward() const {
  if (!m_eventKey || !m_itemService) return false;
  if (Extensions::GetItemQuantityOrZero(*m_itemService, TicketPrefix + *m_eventKey) <= 0) return false;
  Items::Client::Engine::IItemPtr key;
  // No key item in the inventory counts as no day claimed yet, so the ticket alone is enough.
  if (!m_itemService->TryGetInventoryItem<ItemImplementer>(KeyPrefix + *m_eventKey, key)) return true;
  return key->Quantity() < static_cast<std::int32_t>(m_deals.size());
}

// The key and the deals go together: HasReward takes a missing key as no event, and IsAvailable
// and EventName go by the empty deals.
void DailyLoginBonusContext::Clear() {
  m_eventKey.reset();
  m_deals.clear();
}

void DailyLoginBonusContext::Reflect(Zr::ClassBuilder<DailyLoginBonusContext>& c) {
  c.Name("ZibbleRaiders.UI.DailyLoginBonus.DailyLoginBonusContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Base<IDailyLoginBonusContext>()
      .Inject<&DailyLoginBonusContext::m_itemService>("m_itemService")
      .Inject<&DailyLoginBonusContext::m_time>("m_time")
      .Method<&DailyLoginBonusContext::GetData>("GetData");
}

// r is the keys the day needs, k the keys held and t whether a ticket is held. With k = 2 and a
// ticket, days needing 0 or 1 are checked, the day needing 2 is outlined and claimable, and the
// day needing 3 is locked. Without the ticket the outline falls back to the day needing 1, which
// is also checked, and the day needing 2 is locked.
DayState DayState::Of(std::int32_t r, std::int32_t k, bool t, bool isFinal) {
  DayState s;
  s.TodayOutline = t ? r == k : r == k - 1;
  s.FinalOutline = isFinal;
  s.CheckMark = r < k;
  s.Lock = r > k || (r == k && !t);
  s.ClaimButton = r == k && t;
  return s;
}

// A deal that asks for no key of this event yields 0, which is what places the first day at the
// start of the row.
std::int32_t DayState::GetRequiredKeys(const Items::Client::Engine::IShopDeal& deal,
                                       const std::string& eventKey) {
  std::shared_ptr<Items::Client::Engine::IDealRequirements> requirements;
  Items::Client::Engine::Sequence<Items::Client::Engine::IItemPtr> mustHave;
  if (!deal.TryGetRequirements(requirements) || !requirements ||
      !requirements->TryGetMustHave<ItemImplementer>(mustHave))
    return 0;
  for (const auto& item : mustHave.ToVector())
    if (item->ItemId() == KeyPrefix + eventKey) return item->Quantity();
  return 0;
}

// Failing here lets OnStateEnter use the context without a null check.
void CheckDailyLoginBonus::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<IDailyLoginBonusContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IDailyLoginBonusContext");
}

// Decides from what the last GetData stored and does not load the deals itself. With no deals in
// the context the exit is "False".
void CheckDailyLoginBonus::OnStateEnter(Kelvora::HSM::IEntryPoint*) {
  Exit(m_context->IsAvailable() && m_context->HasReward() ? m_true : m_false);
}

void CheckDailyLoginBonus::Reflect(Zr::ClassBuilder<CheckDailyLoginBonus>& c) {
  namespace Points = Kelvora::HSM::Attributes;
  c.Name("ZibbleRaiders.HSM.DailyLoginBonus.CheckDailyLoginBonus")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Point<&CheckDailyLoginBonus::m_entry>("m_entry", Points::StateInPoint, {"Entry"})
      .Point<&CheckDailyLoginBonus::m_true>("m_true", Points::StateOutPoint, {"True"})
      .Point<&CheckDailyLoginBonus::m_false>("m_false", Points::StateOutPoint, {"False"});
}

}  // namespace ZibbleRaiders::UI::DailyLoginBonus

namespace ZibbleRaiders::UI::DailyLoginBonus {

namespace {
void Show(const Zr::Engine::Ref<Zr::Engine::GameObject>& object, bool show) {
  if (auto* o = object.Get()) o->SetActive(show);
}
}  // namespace

void DayElement::SetData(std::int32_t index, const DealPtr& deal, const std::string& eventKey, bool hasTicket,
                         std::int32_t keyCount, bool isFinal, std::function<void()> onClaimed) {
  if (auto* day = m_dayText.Get()) {
    // The index counts from 0 and the label from 1, so index 0 reads "Day 1" when the table has no
    // entry.
    const std::string number = std::to_string(index + 1);
    day->SetText(m_localization && m_localization->HasEntry("General", "DailyLoginDay")
                     ? m_localization->GetLocalizedString("General", "DailyLoginDay", {number})
                     : "Day " + number);
  }
  m_state = DayState::Of(deal ? DayState::GetRequiredKeys(*deal, eventKey) : 0, keyCount, hasTicket, isFinal);
  Show(m_todayOutline, m_state.TodayOutline);
  Show(m_finalOutline, m_state.FinalOutline);
  Show(m_checkMark, m_state.CheckMark);
  Show(m_lock, m_state.Lock);
  if (auto* claim = m_claimButton.Get()) claim->GetGameObject().SetActive(m_state.ClaimButton);
  // The callback is kept just for a claimable day. Cards are reused between refreshes, so in the
  // other states it is emptied to drop the one from an earlier refresh.
  m_onClaimed = m_state.ClaimButton ? std::move(onClaimed) : std::function<void()>{};
  Items::Client::Engine::Sequence<Items::Client::Engine::IItemPtr> items;
  if (auto* reward = m_rewardText.Get(); reward && deal && deal->TryGetItems<ItemImplementer>(items)) {
    const auto list = items.ToVector();
    // The first item of the deal stands for the reward; further items are not shown on the card.
    if (!list.empty()) reward->SetText("+ " + ExtensionMethods::Format(list.front()->Quantity()));
  }
}

void DayElement::Reflect(Zr::ClassBuilder<DayElement>& c) {
  c.Name("ZibbleRaiders.UI.DailyLoginBonus.DayElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&DayElement::m_dayText>("m_dayText")
      .Field<&DayElement::m_rewardText>("m_rewardText")
      .Field<&DayElement::m_todayOutline>("m_todayOutline")
      .Field<&DayElement::m_finalOutline>("m_finalOutline")
      .Field<&DayElement::m_checkMark>("m_checkMark")
      .Field<&DayElement::m_lock>("m_lock")
      .Field<&DayElement::m_claimButton>("m_claimButton")
      .Inject<&DayElement::m_localization>("m_localization")
      .Method<&DayElement::Claim>("Claim");
}

// Both contexts are required: Refresh and the claim callback use them without a null check.
void DailyLoginBonus::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                         const std::string&) {
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve IDailyLoginBonusContext");
  if (!provider->TryGetContext(m_purchasingContext))
    throw Zr::AssertionFailedException("Unable to retrieve IPurchasingContext");
}

void DailyLoginBonus::OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) {
  // Entering through "Entry_Reward" hides the back button; another entry point, or none, shows it.
  if (auto* back = m_backButtonRoot.Get())
    back->SetActive(!entryPoint || entryPoint->Name() != "Entry_Reward");
  Refresh();
  // The flag keeps a repeated entry from subscribing twice, and OnStateExit clears it so the next
  // entry subscribes again.
  if (m_itemService && !m_subscribed) {
    m_itemService->SubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&DailyLoginBonus::OnInventoryUpdated>(this));
    m_subscribed = true;
  }
}

void DailyLoginBonus::OnStateExit(Kelvora::HSM::IExitPoint*) {
  // Binds the same method and object as in OnStateEntered, so that the handler removed is the one
  // that was added.
  if (m_itemService && m_subscribed)
    m_itemService->UnsubscribeInventoryUpdated(
        Items::Client::Engine::InventoryChangedHandler::Bind<&DailyLoginBonus::OnInventoryUpdated>(this));
  m_subscribed = false;
}

void DailyLoginBonus::Refresh() {
  const auto name = m_context->EventName();
  // The event name doubles as the text key: without an entry it is shown as it is, and without an
  // event the header is empty.
  if (auto* header = m_headerText.Get())
    header->SetText(name && m_localization && m_localization->HasEntry("General", *name)
                        ? m_localization->GetLocalizedString("General", *name)
                        : name.value_or(std::string()));
  const auto& key = m_context->EventKey();
  auto* source = m_dayTemplate.Get();
  if (!key || !source || !m_engine || !m_itemService) return;
  // The template only serves as a source for copies and stays hidden; each copy is switched on
  // separately below.
  source->GetGameObject().SetActive(false);
  // Ticket and keys are read once, before the loop, so all the cards are judged by the same
  // counts.
  const bool hasTicket = Extensions::GetItemQuantityOrZero(*m_itemService, TicketPrefix + *key) > 0;
  const std::int32_t keyCount = Extensions::GetItemQuantityOrZero(*m_itemService, KeyPrefix + *key);
  const auto& deals = m_context->Deals();
  for (std::size_t i = 0; i < deals.size(); ++i) {
    // Cards are reused by position. A slot whose card is gone gets a new copy in place, which
    // keeps slot i matched to deal i.
    DayElement* day = i < m_dayElements.size() ? m_dayElements[i].Get() : nullptr;
    if (!day) {
      day = &m_engine->Instantiate(*source, source->GetTransform().Parent());
      if (i < m_dayElements.size())
        m_dayElements[i] = day;
      else
        m_dayElements.emplace_back(day);
    }
    day->GetGameObject().SetActive(true);
    const bool isFinal = i + 1 == deals.size();
    // The scale is set on each refresh, also back to 1, because a reused card may no longer be the
    // final one.
    const float scale = isFinal ? m_finalCardScale : 1.f;
    day->GetTransform().SetLocalScale({scale, scale, scale});
    DealPtr deal = deals[i];
    // The lambda holds its own pointer to the deal, so the claim still works after the context has
    // been cleared or refilled. The purchase is set before the exit is taken, so it is in place
    // when the graph moves on.
    day->SetData(static_cast<std::int32_t>(i), deal, *key, hasTicket, keyCount, isFinal, [this, deal] {
      m_purchasingContext->SetPurchasingData(deal, "default", false, 1, {});
      OnExitState("Claim");
    });
  }
}

// The two contexts are absent from the injected fields because OnStateInitialized takes them from
// the state's context provider.
void DailyLoginBonus::Reflect(Zr::ClassBuilder<DailyLoginBonus>& c) {
  c.Name("ZibbleRaiders.UI.DailyLoginBonus.DailyLoginBonus")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&DailyLoginBonus::m_headerText>("m_headerText")
      .Field<&DailyLoginBonus::m_backButtonRoot>("m_backButtonRoot")
      .Field<&DailyLoginBonus::m_dayTemplate>("m_dayTemplate")
      .Field<&DailyLoginBonus::m_finalCardScale>("m_finalCardScale")
      .Inject<&DailyLoginBonus::m_itemService>("m_itemService")
      .Inject<&DailyLoginBonus::m_engine>("m_engine")
      .Inject<&DailyLoginBonus::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
