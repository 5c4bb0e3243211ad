// The match-end preparation: quest progress and class score gains from the inventory before and
// after the server's refresh, and the purchases of the reached quest rewards.
#include "ZibbleRaiders/Economy/MatchRewards/PrepareMatchRewards.h"

#include <algorithm>

#include <fmt/format.h>

#include <ZibbleRaiders/Simulation/Configs/ModeConfigs.h>

#include "Saturate.h"
#include "ZibbleRaiders/Economy/DealExtensions.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "Zr/Exceptions.h"
#include "Zr/Log.h"

namespace ZibbleRaiders::UI::MatchRewards {

// Sets a score config from the start, since the preparation dereferences ScoreConfig() without a
// null check.
MatchRewardsContext::MatchRewardsContext()
    : m_scoreConfig(std::make_shared<Simulation::AttackAndDefendScoreConfig>()) {}

void MatchRewardsContext::Reflect(Zr::ClassBuilder<MatchRewardsContext>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.MatchRewardsContext")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::HSM::IHSMContextBinding>()
      .Base<IMatchRewardsContext>();
}

// Adds points times value for the properties whose key starts with "stat.", so 5 points and a
// value of 12 add 60. The sum runs in 64 bits and is saturated at the end, so large stats do not
// wrap around.
std::int32_t CalculateTotalItemScore(const Items::Client::Engine::IItem& item,
                                     const Simulation::ScoreConfig& scoreConfig) {
  std::int64_t score = 0;
  for (const auto& [key, value] : item.Properties())
    if (key.starts_with("stat."))
      score += std::int64_t{scoreConfig.GetScorePoints(Simulation::ScoreConfig::GetScoreType(key))} * value;
  return EconomyDetail::Saturate(score);
}

}  // namespace ZibbleRaiders::UI::MatchRewards

namespace ZibbleRaiders::HSM::MatchEndRewards {

using Items::Client::Engine::IEngineItemService;
using Items::Client::Engine::IItemPtr;
using Items::Client::Engine::IShopDeal;
using Items::ItemImplementers::ItemImplementer;
using Kelvora::HSM::Attributes::StateInPoint;
using Kelvora::HSM::Attributes::StateOutPoint;
using UI::MatchRewards::CalculateTotalItemScore;
namespace ExtensionMethods = Utils::Extensions::ExtensionMethods;

PrepareMatchRewards::PrepareMatchRewards(std::shared_ptr<IEngineItemService> itemService,
                                         std::shared_ptr<Managers::IDealPurchases> storeManager)
    : m_itemService(std::move(itemService)), m_storeManager(std::move(storeManager)) {
  if (!m_itemService) throw Zr::ArgumentNullException("itemService");
  if (!m_storeManager) throw Zr::ArgumentNullException("storeManager");
}

// Routines stop first, so none resumes on a destroyed object; then the purchase handlers, which
// are bound to this object, are removed.
PrepareMatchRewards::~PrepareMatchRewards() {
  StopRoutines();
  Subscribe(false);
}

void PrepareMatchRewards::Reflect(Zr::ClassBuilder<PrepareMatchRewards>& c) {
  c.Name("ZibbleRaiders.HSM.MatchEndRewards.PrepareMatchRewards")
      .Base<Kelvora::HSM::StateHandlers::HSMClassState>()
      .Constructor<std::shared_ptr<IEngineItemService>, std::shared_ptr<Managers::IDealPurchases>>()
      .Point<&PrepareMatchRewards::m_entry>("m_entry", StateInPoint, {"Entry"})
      .Point<&PrepareMatchRewards::m_practiceEntry>("m_practiceEntry", StateInPoint, {"PracticeEntry"})
      .Point<&PrepareMatchRewards::m_done>("m_done", StateOutPoint, {"Done"});
}

// Both contexts are required: the runner starts the retry and purchase routines, and the match
// rewards context receives the results. A missing one throws here, before the state can be
// entered.
void PrepareMatchRewards::OnInitialize(const std::string&, Zr::Engine::Transform*) {
  Kelvora::HSM::IHSMContextProvider* provider = StateBinding() ? StateBinding()->ContextProvider() : nullptr;
  if (!provider || !provider->TryGetContext(m_routineRunner))
    throw Zr::AssertionFailedException("Missing IHSMRoutineRunner context in HSM hierarchy");
  if (!provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve IMatchRewardsContext");
}

// Builds a made-up quest with a single step at 1 and progress from 0 to 1, so it shows as just
// completed.
QuestProgressData PrepareMatchRewards::GetPracticeQuestProgressData(IEngineItemService& itemService) {
  QuestProgressData data;
  const auto packs = Extensions::GetZibbleTokenIapDeals(itemService);
  // Without a token pack the step still shows; it names no deal.
  data.Quest.AddStep(1, packs.empty() ? nullptr : packs.front());
  data.Quest.TextLocalizationEntry = "CompleteTutorialQuest";
  data.OldProgressValue = 0;
  data.NewProgressValue = 1;
  return data;
}

// With a maximum of 10, going from 3 to 7 gives 3 to 7, from 8 to 15 gives 8 to 10, and from 8
// down to 2 gives 0 to 2. Quests without a gain are left out.
std::vector<QuestProgressData> PrepareMatchRewards::GetQuestProgressData(
    IEngineItemService& itemService, const std::map<std::string, std::int32_t>& progressBeforeMatch) {
  std::vector<QuestProgressData> progress;
  for (QuestData& quest : Extensions::GetQuests(itemService)) {
    if (!quest.ProgressItem) continue;  // an empty chain has nothing to track
    const std::string& id = quest.ProgressItem->ItemId();
    auto snapshot = progressBeforeMatch.find(id);
    if (snapshot == progressBeforeMatch.end()) continue;  // added since the snapshot: no "before"
    const std::int32_t max = quest.MaxProgress();
    const std::int32_t before = snapshot->second;
    if (before >= max) continue;  // complete before the match
    const std::int32_t now = Extensions::GetItemQuantityOrZero(itemService, id);
    // A progress item that shrank was reset (a new day, a new chain): it counts from 0.
    const std::int32_t oldValue = now < before ? 0 : before;
    const std::int32_t newValue = std::min(now, max);
    if (oldValue < newValue) progress.push_back({std::move(quest), oldValue, newValue});
  }
  return progress;
}

void PrepareMatchRewards::OnStateEnter(Kelvora::HSM::IEntryPoint* entryPoint) {
  // Clears what an earlier entry may have left running, before this entry takes its own snapshot.
  StopRoutines();
  Subscribe(false);
  m_waitingForRequest = false;
  // A new run number makes inventory replies requested by an earlier entry count as stale.
  ++m_run;
  // Practice skips the snapshot, the inventory refresh and the purchases, and leaves at once.
  if (entryPoint == m_practiceEntry.get()) {
    m_context->SetQuestProgressDatas({GetPracticeQuestProgressData(*m_itemService)});
    Done();
    return;
  }
  // Both snapshots must be taken before RequestUpdate, because the refresh changes the quantities
  // and stats they are compared with.
  m_progressItemsBeforeMatch.clear();
  for (const QuestData& quest : Extensions::GetQuests(*m_itemService))
    if (quest.ProgressItem)
      m_progressItemsBeforeMatch[quest.ProgressItem->ItemId()] =
          Extensions::GetItemQuantityOrZero(*m_itemService, quest.ProgressItem->ItemId());
  m_classScoresBeforeMatch.clear();
  for (const std::string& classId : ItemIdUtility::CharacterClassItemIds) {
    IItemPtr item;
    if (m_itemService->TryGetInventoryItem<ItemImplementer>(classId, item))
      m_classScoresBeforeMatch[classId] = CalculateTotalItemScore(*item, *m_context->ScoreConfig());
  }
  RequestUpdate();
}

void PrepareMatchRewards::RequestUpdate() {
  std::weak_ptr<int> alive = m_lifetime;
  const std::uint64_t run = m_run;
  // The lifetime check has to come first: once the object is destroyed, reading m_run through this
  // would be invalid.
  auto current = [this, alive, run] { return !alive.expired() && run == m_run; };
  m_itemService->UpdateInventory(
      [this, current] {
        if (current()) OnInventoryUpdateSuccess();
      },
      [this, current](std::int32_t code, const std::string& message) {
        if (current()) OnInventoryUpdateFailed(code, message);
      });
}

// With a limit of 3, the first and second failures each schedule a retry, and the third gives up.
void PrepareMatchRewards::OnInventoryUpdateFailed(std::int32_t, const std::string&) {
  Zr::LogInfo("OnInventoryUpdateFailed");
  ++m_inventoryUpdateFailures;
  if (m_inventoryUpdateFailures < MaxInventoryRequests) {
    m_routines.push_back(m_routineRunner->StartRoutine(RetryInventoryUpdate()));
    return;
  }
  Zr::LogError(fmt::format("Failed to update inventory {0} times. Aborting match rewards preparation.",
                           m_inventoryUpdateFailures));
  // Giving up still publishes empty results and leaves the state, so the flow goes on without
  // rewards.
  m_context->SetCharacterScores({});
  m_context->SetQuestProgressDatas({});
  Done();
}

// Waits a second before asking again. The routine is kept in m_routines, so leaving or re-entering
// through StopRoutines cancels it.
Zr::Engine::Routine PrepareMatchRewards::RetryInventoryUpdate() {
  co_await Zr::Engine::WaitForSeconds{1.0f};
  RequestUpdate();
}

void PrepareMatchRewards::OnInventoryUpdateSuccess() {
  m_context->SetQuestProgressDatas(GetQuestProgressData(*m_itemService, m_progressItemsBeforeMatch));

  // Every step at or below the new progress is a candidate; the deal's requirements decide.
  std::vector<std::shared_ptr<IShopDeal>> purchases;
  // The old progress is not compared, so a reward reached in an earlier match can still be bought
  // now. With steps at 5 and 10 and a new value of 7, only the first is considered.
  for (const QuestProgressData& progress : m_context->QuestProgressDatas())
    for (const auto& [threshold, deal] : progress.Quest.RewardPerProgress)
      if (deal && progress.NewProgressValue >= threshold &&
          ExtensionMethods::MeetsRequirements(*deal, *m_itemService))
        purchases.push_back(deal);

  UI::MatchRewards::CharacterScoreList gains;
  for (const std::string& classId : ItemIdUtility::CharacterClassItemIds) {
    IItemPtr item;
    if (!m_itemService->TryGetInventoryItem<ItemImplementer>(classId, item)) continue;
    // A class missing from the snapshot counts from 0, so a newly gained class shows its whole
    // score. A rise from 120 to 150 is listed as 30; an unchanged or lower score is not listed.
    auto before = m_classScoresBeforeMatch.find(classId);
    const std::int64_t gain = std::int64_t{CalculateTotalItemScore(*item, *m_context->ScoreConfig())} -
                              (before == m_classScoresBeforeMatch.end() ? 0 : before->second);
    if (gain > 0) gains.emplace_back(classId, EconomyDetail::Saturate(gain));
  }
  m_context->SetCharacterScores(std::move(gains));
  // Started last, so the context already holds the quest progress and score gains while the
  // purchases run.
  m_routines.push_back(m_routineRunner->StartRoutine(PurchaseAllDeals(std::move(purchases))));
}

// Buys the deals one after another, waiting for each answer before the next request. The list is
// taken by value because it must survive in the routine across frames. An empty list goes straight
// to Done.
Zr::Engine::Routine PrepareMatchRewards::PurchaseAllDeals(std::vector<std::shared_ptr<IShopDeal>> deals) {
  Subscribe(true);
  for (const auto& deal : deals) {
    // Raised before the call, so that an answer arriving during PurchaseDeal is not overwritten
    // afterwards.
    m_waitingForRequest = true;
    m_storeManager->PurchaseDeal(deal, 1, "default", false);
    while (m_waitingForRequest) co_await Zr::Engine::NextFrame{};
  }
  Subscribe(false);
  m_routines.clear();  // this routine is ending: nothing left to stop
  Done();
}

void PrepareMatchRewards::Subscribe(bool subscribe) {
  using Success = Managers::IDealPurchases::DealPurchaseSuccess::Handler;
  using Failed = Managers::IDealPurchases::DealPurchaseFailed::Handler;
  // Makes repeated calls harmless: handlers are not added twice, and OnStateEnter and the
  // destructor can unsubscribe without knowing the current state.
  if (subscribe == m_subscribed) return;
  m_subscribed = subscribe;
  if (subscribe) {
    m_storeManager->OnDealPurchaseSuccess() += Success::Bind<&PrepareMatchRewards::OnPurchaseSucceeded>(this);
    m_storeManager->OnDealPurchaseFailed() += Failed::Bind<&PrepareMatchRewards::OnPurchaseFailed>(this);
  } else {
    // Removal builds the handlers afresh, so it relies on a handler for the same method and object
    // comparing equal to the one added.
    m_storeManager->OnDealPurchaseSuccess() -= Success::Bind<&PrepareMatchRewards::OnPurchaseSucceeded>(this);
    m_storeManager->OnDealPurchaseFailed() -= Failed::Bind<&PrepareMatchRewards::OnPurchaseFailed>(this);
  }
}

// The runner is unset until OnInitialize has found it, hence the null check, as the destructor
// also comes through here.
void PrepareMatchRewards::StopRoutines() {
  if (m_routineRunner) {
    auto* object = dynamic_cast<Zr::Engine::Object*>(m_routineRunner.get());
    // A runner that is an engine object may have been destroyed already and is then not called;
    // one that is not an engine object has no such check. The handles are dropped in either case.
    if (!object || object->IsAlive())
      for (const Zr::Engine::RoutineHandle& routine : m_routines)
        if (routine.IsValid()) m_routineRunner->StopRoutine(routine);
  }
  m_routines.clear();
}

// Every path through the state ends here, whether practice, success or giving up; without a
// binding there is nothing to exit.
void PrepareMatchRewards::Done() {
  if (StateBinding()) StateBinding()->RequestExit(m_done.get());
}

}  // namespace ZibbleRaiders::HSM::MatchEndRewards
