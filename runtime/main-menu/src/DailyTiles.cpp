/*
 * Fills the chain row from a quest and the login tile from its event context.
 * QuestChainBlocks::Init makes one data entry per step and hands them to blocks, cloning the
 * template where no live block exists; SetProgress then completes the steps the win count covers
 * and settles their rewards. The block list runs from the last step to the first, so both methods
 * reverse the index. Each block remembers its own completion, which keeps the flash to newly
 * reached steps. The login tile works separately: SetData fills it, and a locale change repeats
 * only the name lookup.
 */
#include "ZibbleRaiders/UI/MainMenu/DailyTiles.h"

#include <ZibbleRaiders/Items/Client/Engine/IEngineItemService.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemComponents.h>
#include <ZibbleRaiders/Items/Client/Engine/ItemImplementers.h>
#include <ZibbleRaiders/UI/Rewards/DailyLoginBonus.h>
#include <Zr/Log.h>

namespace ZibbleRaiders::UI::MatchRewards {

// --- one block -------------------------------------------------------------------------------------

void QuestChainBlock::SetBlockState(const QuestChainBlockData& data) {
  m_data = data;
  m_hasReward = data.RewardDeal != nullptr;
  ShowReward(m_hasReward);
  // A reused block may still be complete from earlier data. The flag and the switcher are reset
  // together, because SetVisuallyCompleted returns early when the flag already matches and would
  // leave the wrong child showing.
  if (m_complete) {
    m_complete = false;
    if (auto* switcher = m_switcher.Get()) switcher->SetSelectedIndex(0);
  }
}

void QuestChainBlock::ShowReward(bool show) {
  auto* reward = m_rewardElement.Get();
  if (!reward) return;
  reward->GetGameObject().SetActive(show);
  // Takes off the class that AnimateRewardClaim adds; otherwise a reward shown again would keep
  // its claimed style.
  if (show) reward->EnableInClassList(m_rewardStyleClass, false);
}

void QuestChainBlock::SetVisuallyCompleted(bool isComplete, bool animate) {
  // A repeated call with the same state ends here, so refreshing the progress neither flashes the
  // block again nor starts another routine.
  if (isComplete == m_complete) return;
  // Set before the flash has run: Complete() already answers true while the switcher still shows
  // the open child for another quarter of a second.
  m_complete = isComplete;
  // Three cases switch at once: taking completion back, a call without animation, and a block that
  // is inactive in the hierarchy, where no flash could be seen.
  if (!isComplete || !animate || !GetGameObject().ActiveInHierarchy()) {
    SetComplete(isComplete);
    return;
  }
  if (auto* flash = m_flashElement.Get()) flash->EnableInClassList(m_flashStyleClass, true);
  StartRoutine(CompleteAfterFlash());
}

Zr::Engine::Routine QuestChainBlock::CompleteAfterFlash() {
  co_await Zr::Engine::WaitForSeconds{0.25f};
  SetComplete(true);
}

// Changes only the picture and leaves m_complete alone. Calling it directly puts the two out of
// step, so state changes should go through SetVisuallyCompleted.
void QuestChainBlock::SetComplete(bool isComplete) {
  if (auto* switcher = m_switcher.Get()) switcher->SetSelectedIndex(isComplete ? 1 : 0);
}

// Only adds the style class; the reward object stays active. A step without a deal is skipped,
// since SetBlockState has switched its reward off.
void QuestChainBlock::AnimateRewardClaim() {
  auto* reward = m_rewardElement.Get();
  if (reward && reward->GetGameObject().ActiveInHierarchy())
    reward->EnableInClassList(m_rewardStyleClass, true);
}

// Registers the widget links and style names only. The data, completion and reward flags are left
// out because they are set at run time.
void QuestChainBlock::Reflect(Zr::ClassBuilder<QuestChainBlock>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.QuestChainBlock")
      .Base<Zr::Engine::Behaviour>()
      .Field<&QuestChainBlock::m_switcher>("m_switcher")
      .Field<&QuestChainBlock::m_rewardElement>("m_rewardElement")
      .Field<&QuestChainBlock::m_flashElement>("m_flashElement")
      .Field<&QuestChainBlock::m_rewardStyleClass>("m_rewardStyleClass")
      .Field<&QuestChainBlock::m_flashStyleClass>("m_flashStyleClass");
}

// --- the row ---------------------------------------------------------------------------------------

std::vector<QuestChainBlockData> QuestChainBlocks::GetBlockData(const QuestData& quest) {
  std::vector<QuestChainBlockData> data;
  const std::int32_t steps = quest.MaxProgress();
  // Steps count from 1, so entry k - 1 belongs to step k. With MaxProgress 3 and a single reward
  // at 2, the result is none, deal, none; a maximum of 0 gives an empty list.
  for (std::int32_t k = 1; k <= steps; ++k) {
    QuestChainBlockData block;
    // The search does not stop at a match, so of two rewards on one threshold the later wins.
    // Thresholds outside 1 to MaxProgress match no step and are dropped.
    for (const auto& [threshold, deal] : quest.RewardPerProgress)
      if (threshold == k) block.RewardDeal = deal;
    data.push_back(std::move(block));
  }
  return data;
}

void QuestChainBlocks::Init(const QuestData& quest) {
  // Another kind of quest is only logged; the row is still built from its steps.
  if (!quest.IsChainQuest()) Zr::Log(Zr::LogLevel::Debug, "QuestChainBlocks: the quest is not a chain quest");
  auto* source = m_blockTemplate.Get();
  if (source) source->GetGameObject().SetActive(false);
  const auto data = GetBlockData(quest);
  const std::size_t n = data.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Null stands both for a slot past the end of the list and for one whose block has been
    // destroyed; a new clone fills either.
    QuestChainBlock* block = i < m_blocks.size() ? m_blocks[i].Get() : nullptr;
    if (block) {
      // With three steps, block 0 receives data[2], which is step 3, and block 2 receives data[0],
      // which is step 1.
      block->SetBlockState(data[n - 1 - i]);
      continue;
    }
    if (!source || !m_engine) break;
    // Without a configured parent, the clones become siblings of the template.
    auto* parent = m_blockParent.Get() ? m_blockParent.Get() : source->GetTransform().Parent();
    block = &m_engine->Instantiate(*source, parent);
    // Block 0 holds the last step: each new block goes in front, so the row reads from step 1.
    block->GetTransform().SetAsFirstSibling();
    block->SetBlockState(data[n - 1 - i]);
    // The template was switched off above, so the clone is activated explicitly, and only after
    // its state is set.
    block->GetGameObject().SetActive(true);
    // A clone replacing a destroyed block takes over the same slot, because SetProgress derives
    // the step from the position in the list.
    if (i < m_blocks.size())
      m_blocks[i] = block;
    else
      m_blocks.emplace_back(block);
  }
  if (auto* countdown = m_dailyDropCountdown.Get()) countdown->SetActive(false);
}

void QuestChainBlocks::SetProgress(std::int32_t dailyWins, bool animate) {
  if (auto* source = m_blockTemplate.Get()) source->GetGameObject().SetActive(false);
  if (auto* countdown = m_dailyDropCountdown.Get()) countdown->SetActive(false);
  const std::size_t count = m_blocks.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Reading from the back makes i count up from step 1. With four blocks and 2 wins, m_blocks[3]
    // and m_blocks[2] are reached, while m_blocks[1] and m_blocks[0] are still ahead.
    auto* block = m_blocks[count - 1 - i].Get();
    if (!block) continue;
    // The cast keeps the comparison signed, so a negative count reaches no step instead of turning
    // into a huge unsigned number.
    const bool reached = static_cast<std::int64_t>(i) < dailyWins;
    block->SetVisuallyCompleted(reached, animate);
    if (!reached) {
      // Guarded because ShowReward would also switch on the reward element of a step that has no
      // deal.
      if (block->HasReward()) block->ShowReward(true);
    } else if (animate) {
      // An animated claim needs the reward to stay active while its style changes; without
      // animation it is simply hidden.
      block->AnimateRewardClaim();
    } else {
      block->ShowReward(false);
    }
  }
  // Undoes the hiding above once the wins cover the whole row, provided the row is set to show its
  // timer.
  if (dailyWins >= static_cast<std::int64_t>(count) && m_showTimerWhenCompleted)
    if (auto* countdown = m_dailyDropCountdown.Get()) countdown->SetActive(true);
}

void QuestChainBlocks::Reflect(Zr::ClassBuilder<QuestChainBlocks>& c) {
  c.Name("ZibbleRaiders.UI.MatchRewards.QuestChainBlocks")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&QuestChainBlocks::m_dailyDropCountdown>("m_dailyDropCountdown")
      .Field<&QuestChainBlocks::m_blockParent>("m_blockParent")
      .Field<&QuestChainBlocks::m_blockTemplate>("m_blockTemplate")
      .Field<&QuestChainBlocks::m_showTimerWhenCompleted>("m_showTimerWhenCompleted")
      .Inject<&QuestChainBlocks::m_engine>("m_engine");
}

}  // namespace ZibbleRaiders::UI::MatchRewards

namespace ZibbleRaiders::UI::DailyLoginBonus {

namespace ClientEngine = Items::Client::Engine;

void DailyLoginBonusElement::Start() {
  if (m_localization && !m_listening) {
    m_localization->SelectedLocaleChanged +=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DailyLoginBonusElement::OnLocaleChanged>(this);
    m_listening = true;
  }
}

void DailyLoginBonusElement::OnDestroy() {
  // The flag is set only after a successful null check in Start, so m_localization needs no second
  // check here. Removal binds the same method and object as the subscription did.
  if (m_listening)
    m_localization->SelectedLocaleChanged -=
        Zr::Delegate<void(const Zr::Engine::Locale&)>::Bind<&DailyLoginBonusElement::OnLocaleChanged>(this);
  m_listening = false;
}

void DailyLoginBonusElement::RefreshName() {
  auto* text = m_eventNameText.Get();
  if (!text || m_localizationEntry.empty()) return;
  // Without a localization service or a matching entry, the raw key is shown as the name.
  text->SetText(m_localization && m_localization->HasEntry("General", m_localizationEntry)
                    ? m_localization->GetLocalizedString("General", m_localizationEntry)
                    : m_localizationEntry);
}

void DailyLoginBonusElement::SetData(IDailyLoginBonusContext& context) {
  if (!context.IsAvailable()) {
    GetGameObject().SetActive(false);
    return;
  }
  GetGameObject().SetActive(true);
  m_localizationEntry = context.EventName().value_or(std::string());
  RefreshName();
  if (auto* image = m_renderSceneImage.Get()) image->GetGameObject().SetActive(false);
  auto* reward = m_rewardImage.Get();
  // Both pictures are switched off first, so each early return below leaves a tile with its name
  // and no picture.
  if (reward) reward->GetGameObject().SetActive(false);
  const auto& deals = context.Deals();
  ClientEngine::Sequence<ClientEngine::IItemPtr> items;
  // Only the last deal counts, and from it only the first item; if either is missing, the tile
  // stays without a picture.
  if (deals.empty() || !deals.back() ||
      !deals.back()->TryGetItems<Items::ItemImplementers::RewardWheelImplementer>(items))
    return;
  const auto list = items.ToVector();
  if (list.empty() || !list.front()) return;
  // Model previews need the item preview scenes; a currency shows its picture for the amount.
  std::shared_ptr<::IModelPreviewComponent> model;
  // An item that names a model preview stops here, even if it could also supply a currency
  // picture.
  if (list.front()->TryGetComponent(model) && model && !model->ModelPreview().empty()) return;
  std::shared_ptr<::ICurrencyPreviewComponent> currency;
  if (!reward || !list.front()->TryGetComponent(currency) || !currency) return;
  const auto sprite = ::ICurrencyPreviewComponentExtensions::GetTexture(*currency, list.front()->Quantity());
  if (!sprite) return;
  reward->SetSprite(*sprite);
  reward->GetGameObject().SetActive(true);
}

void DailyLoginBonusElement::Reflect(Zr::ClassBuilder<DailyLoginBonusElement>& c) {
  c.Name("ZibbleRaiders.UI.DailyLoginBonus.DailyLoginBonusElement")
      .Base<Zr::Engine::Behaviour>()
      .Base<Kelvora::DependencyInjection::IInject>()
      .Field<&DailyLoginBonusElement::m_eventNameText>("m_eventNameText")
      .Field<&DailyLoginBonusElement::m_renderSceneImage>("m_renderSceneImage")
      .Field<&DailyLoginBonusElement::m_rewardImage>("m_rewardImage")
      .Inject<&DailyLoginBonusElement::m_localization>("m_localization");
}

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
