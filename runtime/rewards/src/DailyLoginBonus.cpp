#include "ZibbleRaiders/UI/Rewards/DailyLoginBonus.h"

#include <algorithm>
#include <charconv>
#include <climits>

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

constexpr const char* KeyPrefix = "item.key.daily.login.";
constexpr const char* TicketPrefix = "item.ticket.daily.login.";

// The id without its trailing digits, and those digits as a number (0 without any).
std::pair<std::string, std::uint64_t> DayKey(const std::string& id) {
  const std::string stem = ExtensionMethods::TrimTrailingDigits(id);
  std::uint64_t day = 0;
  const char* first = id.data() + stem.size();
  const char* last = id.data() + id.size();
  if (first != last && std::from_chars(first, last, day).ec != std::errc{}) day = UINT64_MAX;
  return {stem, day};
}

}  // namespace

void DailyLoginBonusContext::SortByDay(std::vector<DealPtr>& deals) {
  // By number, not as text: day 10 comes after day 9, not after day 1.
  std::stable_sort(deals.begin(), deals.end(),
                   [](const DealPtr& a, const DealPtr& b) { return DayKey(a->Id()) < DayKey(b->Id()); });
}

void DailyLoginBonusContext::GetData() {
  Clear();
  if (!m_itemService || !m_time) return;
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
  std::vector<DealPtr> deals;
  for (const DealPtr& deal : m_itemService->GetDeals().ToVector())
    if (deal && deal->Id().find("daily.login") != std::string::npos &&
        ExtensionMethods::IsAvailable(*deal, now))
      deals.push_back(deal);
  if (deals.empty()) return;
  SortByDay(deals);
  const std::string stem = ExtensionMethods::TrimTrailingDigits(deals.front()->Id());
  const std::size_t dot = stem.rfind('.');
  m_eventKey = dot == std::string::npos ? stem : stem.substr(dot + 1);
  m_deals = std::move(deals);
}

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
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(m_time->TimeNow());
  if (!ExtensionMethods::IsAvailable(*m_deals.front(), now)) return false;
  std::shared_ptr<Items::Client::Engine::IDealRequirements> requirements;
  Items::Client::Engine::Sequence<Items::Client::Engine::IItemPtr> mustNotHave;
  if (!m_deals.back()->TryGetRequirements(requirements) || !requirements ||
      !requirements->TryGetMustNotHave<ItemImplementer>(mustNotHave))
    return true;
  for (const auto& item : mustNotHave.ToVector())
    if (Extensions::GetItemQuantityOrZero(*m_itemService, item->ItemId()) >= item->Quantity()) return false;
  return true;
}

bool DailyLoginBonusContext::HasReward() const {
  if (!m_eventKey || !m_itemService) return false;
  if (Extensions::GetItemQuantityOrZero(*m_itemService, TicketPrefix + *m_eventKey) <= 0) return false;
  Items::Client::Engine::IItemPtr key;
  if (!m_itemService->TryGetInventoryItem<ItemImplementer>(KeyPrefix + *m_eventKey, key)) return true;
  return key->Quantity() < static_cast<std::int32_t>(m_deals.size());
}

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

DayState DayState::Of(std::int32_t r, std::int32_t k, bool t, bool isFinal) {
  DayState s;
  s.TodayOutline = t ? r == k : r == k - 1;
  s.FinalOutline = isFinal;
  s.CheckMark = r < k;
  s.Lock = r > k || (r == k && !t);
  s.ClaimButton = r == k && t;
  return s;
}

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

void CheckDailyLoginBonus::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  m_context = FindContext<IDailyLoginBonusContext>();
  if (!m_context) throw Zr::AssertionFailedException("Unable to retrieve IDailyLoginBonusContext");
}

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
