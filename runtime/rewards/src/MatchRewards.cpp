/*
 * Shows the outcome of a match, or a practice layout when there is no match result, and then plays
 * the quest progress. On entry the reward, character cards and bonus button are set at once, while
 * a routine handles the quests one after another, best progress first. For each quest it copies a
 * template, initializes the element, sets the old progress and waits for the count up to the new
 * one. That order matters, as the count relies on the maximum and the current amount set before
 * it. The done flag is raised after the last quest.
 */
#include "ZibbleRaiders/UI/Rewards/MatchRewards.h"

#include <algorithm>

#include <fmt/format.h>

#include "Engine/World.h"
#include "Zr/Log.h"

#include "Engine/Localization.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "Kelvora/DependencyInjection/IInject.h"
#include "ZibbleRaiders/Economy/Ads/AdMediation.h"
#include "ZibbleRaiders/Economy/Extensions.h"
#include "ZibbleRaiders/Economy/ItemIdUtility.h"
#include "ZibbleRaiders/Items/Client/Engine/IEngineItemService.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemComponents.h"
#include "ZibbleRaiders/Items/Client/Engine/ItemImplementers.h"
#include "Zr/Exceptions.h"

namespace ZibbleRaiders::UI::MatchRewards {

namespace {

constexpr const char* Table = "General";

// The key itself when the table has no text for it.
std::string Localized(const std::shared_ptr<Zr::Engine::Localization>& localization, const std::string& key,
                      const std::vector<std::string>& arguments = {}) {
  // Since a missing entry returns the key, a caller can pass a text that may not be a key and
  // still get something to show.
  if (!localization || !localization->HasEntry(Table, key)) return key;
  return localization->GetLocalizedString(Table, key, arguments);
}

void SetText(const Zr::Engine::Ref<Zr::Engine::UI::Text>& text, const std::string& value) {
  if (auto* t = text.Get()) t->SetText(value);
}

}  // namespace

// --- QuestElement ------------------------------------------------------------------------------

void QuestElement::Init(const QuestData& quest) {
  m_quest = quest;
  // Kept for ShowAmount and TallyProcess, so Init has to run before progress is set or counted.
  m_maxProgress = quest.MaxProgress();
  if (auto* chain = m_chainBlocks.Get()) chain->Init(quest);
  std::vector<std::string> arguments;
  if (quest.LocalizationStringArgs)
    for (std::int32_t a : *quest.LocalizationStringArgs) arguments.push_back(std::to_string(a));
  SetText(m_text, Localized(m_localization, quest.TextLocalizationEntry, arguments));
}

// Draws the amount without storing it, so callers update m_currentAmount themselves. An amount of
// 3 with a maximum of 12 reads "3 / 12" and fills a quarter of the bar; a maximum of 0 leaves the
// bar empty instead of dividing by zero.
void QuestElement::ShowAmount(std::int32_t amount) {
  SetText(m_amountText, fmt::format("{0} / {1}", amount, m_maxProgress));
  if (auto* bar = m_progressBar.Get())
    bar->SetNormalizedValue(m_maxProgress > 0 ? static_cast<float>(amount) / static_cast<float>(m_maxProgress)
                                              : 0.f);
}

// Jumps to the amount without counting. The value stored here is where the plain count in
// TallyProcess starts.
void QuestElement::SetProgress(std::int32_t progress) {
  m_currentAmount = progress;
  ShowAmount(progress);
  if (auto* chain = m_chainBlocks.Get()) chain->SetProgress(progress, false);
}

// Counts in one of two ways: an element with chain blocks goes step by step at a fixed pace and
// ignores duration, while a plain one spreads its count over duration.
Zr::Engine::Routine QuestElement::TallyProcess(std::int32_t start, std::int32_t end, float startDelay,
                                               float duration) {
  if (m_chainBlocks.Get()) {
    // A chain counts one step each quarter second and completes once it reached its last.
    end = std::min(end, m_maxProgress);
    SetProgress(start);
    co_await Zr::Engine::WaitForSeconds{startDelay};
    std::int32_t shown = start;
    while (shown < end) {
      co_await Zr::Engine::WaitForSeconds{0.25f};
      ++shown;
      m_currentAmount = shown;
      ShowAmount(shown);
      if (auto* chain = m_chainBlocks.Get()) chain->SetProgress(shown, true);
    }
    co_await Zr::Engine::WaitForSeconds{0.5f};
    // After the cap, reaching the maximum is the same as having counted to the last step. An end
    // below it leaves the chain open.
    if (end >= m_maxProgress) SetCompleted();
    co_return;
  }
  co_await Zr::Engine::WaitForSeconds{startDelay};
  SetText(m_gainText, fmt::format("+ {0}", end - start));
  if (auto* gain = m_gainText.Get()) gain->GetGameObject().SetActive(true);
  const std::int32_t from = m_currentAmount;
  // Large gains advance in bigger steps to limit the number of updates. From 10 to 57 the gain of
  // 47 gives a step of 3 and, rounded up, 16 ticks; the last would reach 58 and is cut to 57.
  // Gains below 30 move by 1. With no gain, both values are held at 1 or more, which avoids a
  // division by zero, and the loop does not run.
  const std::int32_t step = std::max(1, (end - from) / 15);
  const int ticks = std::max(1, (end - from + step - 1) / step);
  for (int i = 1; i <= ticks && from < end; ++i) {
    co_await Zr::Engine::WaitForSeconds{duration / static_cast<float>(ticks)};
    m_currentAmount = std::min(end, from + i * step);
    ShowAmount(m_currentAmount);
  }
  // Keeps the amount from dropping when the end lies below what is already shown.
  m_currentAmount = std::max(m_currentAmount, end);
  ShowAmount(m_currentAmount);
}

// Only switches the mark on. A finished chain quest gets here twice, from TallyProcess and again
// from QuestUpdateProcess, and the second call just repeats the first.
void QuestElement::SetCompleted() {
  if (auto* done = m_completed.Get()) done->SetActive(true);
}

void QuestElement::SetVisible(bool visible) { GetGameObject().SetActive(visible); }

void QuestElement::Reflect(Zr::ClassBuilder<QuestElement>& c) {
  c.Name("ZibbleRaiders.UI.ZibbleDrops.QuestElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&QuestElement::m_text>("m_text")
      .Field<&QuestElement::m_gainText>("m_gainText")
      .Field<&QuestElement::m_amountText>("m_amountText")
      .Field<&QuestElement::m_progressBar>("m_progressBar")
      .Field<&QuestElement::m_completed>("m_completed")
      .Field<&QuestElement::m_chainBlocks>("m_chainBlocks")
      .Inject<&QuestElement::m_localization>("m_localization");
}

// --- MatchRewardsCharacter ---------------------------------------------------------------------

void MatchRewardsCharacter::Initialize(const Items::Client::Engine::IItemPtr& classItem,
                                       std::int32_t scoreGained) {
  m_classItemId = classItem ? classItem->ItemId() : std::string();
  // The item id is the fallback name when the item has no display data; without an item the name
  // is empty.
  std::string name = m_classItemId;
  std::shared_ptr<IDisplayDataComponent> display;
  if (classItem && classItem->TryGetComponent(display) && display)
    name = Localized(m_localization, display->DisplayName());
  SetText(m_nameText, name);
  // A score of 0 or less shows no text, which is how the practice card appears without a score.
  SetText(m_scoreText, scoreGained > 0 ? fmt::format("+ {0}", scoreGained) : std::string());
  GetGameObject().SetActive(true);
}

void MatchRewardsCharacter::Reflect(Zr::ClassBuilder<MatchRewardsCharacter>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.MatchRewardsCharacter")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&MatchRewardsCharacter::m_angleOffset>("m_angleOffset")
      .Field<&MatchRewardsCharacter::m_nameText>("m_nameText")
      .Field<&MatchRewardsCharacter::m_scoreText>("m_scoreText")
      .Inject<&MatchRewardsCharacter::m_localization>("m_localization");
}

// --- MatchRewards ------------------------------------------------------------------------------

void MatchRewards::OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform*,
                                      const std::string&) {
  // Without the context the state cannot work, so it fails here; the later steps use m_context
  // unchecked.
  auto* provider = binding.ContextProvider();
  if (!provider || !provider->TryGetContext(m_context))
    throw Zr::AssertionFailedException("Unable to retrieve IMatchRewardsContext");
}

void MatchRewards::OnStateEntered(Kelvora::HSM::IEntryPoint*) {
  const auto result = m_matchResults ? m_matchResults->GetMatchResult() : nullptr;
  // ShowMatch uses m_matchResults without a check, which holds because a result can only have come
  // from it.
  if (result)
    ShowMatch(*result);
  else
    ShowPractice();
  std::vector<QuestProgressData> quests = m_context->QuestProgressDatas();
  auto fraction = [](const QuestProgressData& q) {
    // Progress is measured against the last step of the reward list, as a floating-point share: 3
    // of 4 gives 0.75. An empty list or a last step of 0 counts as no progress. The share is not
    // capped, so 15 of 10 ranks before 10 of 10.
    const std::int32_t last = q.Quest.RewardPerProgress.empty() ? 0 : q.Quest.RewardPerProgress.back().first;
    return last > 0 ? static_cast<double>(q.NewProgressValue) / last : 0.0;
  };
  std::sort(quests.begin(), quests.end(), [&](const QuestProgressData& a, const QuestProgressData& b) {
    return fraction(a) > fraction(b);
  });
  // Cleared before the routine starts, because the routine itself sets it at its end, and with no
  // quests it has nothing to wait for.
  m_presentationDone = false;
  StartRoutine(QuestUpdateProcess(std::move(quests)));
}

void MatchRewards::ShowMatch(const MatchResultSummary& result) {
  m_matchResults->MarkSeen();
  m_context->SetTeamId(result.PlayerTeamId);
  SetText(m_rewardText,
          result.MayhemMedalReward > 0 ? fmt::format("+ {0}", result.MayhemMedalReward) : std::string());

  CharacterScoreList scores = m_context->CharacterScores();
  // Highest score first; characters with equal scores keep the order the context gave them.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = 0; i < m_characters.size(); ++i) {
    auto* card = m_characters[i].Get();
    if (!card) continue;
    // Cards are filled by rank. Cards without a score are hidden, and scores beyond the number of
    // cards are not shown.
    if (i < scores.size() && m_itemService) {
      card->Initialize(
          m_itemService->GetItem<Items::ItemImplementers::CharacterClassImplementer>(scores[i].first),
          scores[i].second);
    } else {
      card->GetGameObject().SetActive(false);
    }
  }

  auto* button = m_bonusButton.Get();
  if (!button) return;
  // The button is visible whenever the match has a bonus, even if it cannot be pressed. With no
  // tickets left, the text says so in place of the amount.
  button->GetGameObject().SetActive(result.BonusMayhemMedalReward > 0);
  const std::int32_t tickets = m_itemService ? Extensions::GetMatchBonusTickets(*m_itemService) : 0;
  SetText(m_bonusAmountText, tickets <= 0 ? Localized(m_localization, "OutOfDailyBonuses")
                                          : fmt::format("+ {0}", result.BonusMayhemMedalReward));
  const bool adReady =
      m_adManager && m_adManager->IsAdAvailable(Managers::AdType::RewardedVideo,
                                                Managers::AdMediationManager::PostMatchBoostPlacementName);
  // Pressing needs both a loaded ad and a ticket. A missing ad manager counts as no ad, and a
  // missing item service as no tickets.
  button->SetInteractable(adReady && tickets > 0);
}

// Blanks the reward, hides the bonus button and shows one fixed class on the first card; passing 0
// leaves its score empty.
void MatchRewards::ShowPractice() {
  SetText(m_rewardText, std::string());
  for (std::size_t i = 0; i < m_characters.size(); ++i) {
    auto* card = m_characters[i].Get();
    if (!card) continue;
    if (i == 0 && m_itemService)
      card->Initialize(m_itemService->GetItem<Items::ItemImplementers::CharacterClassImplementer>(
                           "item.characterclass.assault"),
                       0);
    else
      card->GetGameObject().SetActive(false);
  }
  if (auto* button = m_bonusButton.Get()) button->GetGameObject().SetActive(false);
}

// The list is taken by value so that the coroutine owns it: the routine goes on after
// OnStateEntered has returned, when a reference to its local list would be invalid.
Zr::Engine::Routine MatchRewards::QuestUpdateProcess(std::vector<QuestProgressData> quests) {
  auto* single = m_questElementTemplate.Get();
  auto* chain = m_questChainElementTemplate.Get();
  if (single) single->GetGameObject().SetActive(false);
  if (chain) chain->GetGameObject().SetActive(false);
  m_elements.clear();
  for (const QuestProgressData& entry : quests) {
    // A chain quest falls back to the plain template when there is no chain template. Without a
    // usable template or engine the loop ends, and the presentation still counts as done.
    QuestElement* source = entry.Quest.IsChainQuest() && chain ? chain : single;
    if (!source || !m_engine) break;
    QuestElement& element = m_engine->Instantiate(*source, source->GetTransform().Parent());
    m_elements.emplace_back(&element);
    element.Init(entry.Quest);
    element.GetGameObject().SetActive(true);
    // Sets the old value first, as the plain count starts from the element's current amount and
    // not from the start value passed to it.
    element.SetProgress(entry.OldProgressValue);
    element.SetVisible(true);
    co_await element.TallyProcess(entry.OldProgressValue, entry.NewProgressValue, 1.f, 1.f);
    // TallyProcess marks completion for chains alone, so a plain quest gets its mark here. The
    // pause that follows leaves the result on screen before the next quest appears.
    if (entry.NewProgressValue >= entry.Quest.MaxProgress()) element.SetCompleted();
    co_await Zr::Engine::WaitForSeconds{1.f};
  }
  m_presentationDone = true;
}

// m_context is not among the injected fields, as it comes from the context provider in
// OnStateInitialized.
void MatchRewards::Reflect(Zr::ClassBuilder<MatchRewards>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.MatchRewards")
      .Base<Kelvora::HSM::StateHandlers::EngineStateBinding>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Constructor<>()
      .Field<&MatchRewards::m_questElementTemplate>("m_questElementTemplate")
      .Field<&MatchRewards::m_questChainElementTemplate>("m_questChainElementTemplate")
      .Field<&MatchRewards::m_characters>("m_characters")
      .Field<&MatchRewards::m_bonusButton>("m_bonusButton")
      .Field<&MatchRewards::m_bonusAmountText>("m_bonusAmountText")
      .Field<&MatchRewards::m_rewardText>("m_rewardText")
      .Inject<&MatchRewards::m_adManager>("m_adManager")
      .Inject<&MatchRewards::m_itemService>("m_itemService")
      .Inject<&MatchRewards::m_engine>("m_engine")
      .Inject<&MatchRewards::m_matchResults>("m_matchResults")
      .Inject<&MatchRewards::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::MatchRewards
