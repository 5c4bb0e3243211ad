#pragma once
// The menu's daily rows: the daily-win chain (one block per win, rewards on the steps that have
// one) and the daily-login tile that tells the running login event and its last reward.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Engine/GameObject.h>
#include <Engine/Localization.h>
#include <Engine/Ref.h>
#include <Engine/Routine.h>
#include <Engine/UI/Graphic.h>
#include <Engine/UI/Text.h>
#include <Kelvora/DependencyInjection/IInject.h>
#include <ZibbleRaiders/Economy/Progression.h>
#include <ZibbleRaiders/UI/StyleSystem/UIStyleElement.h>
#include <ZibbleRaiders/UI/Widgets.h>

namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace ZibbleRaiders::UI::DailyLoginBonus {
class IDailyLoginBonusContext;
}

namespace ZibbleRaiders::UI::MatchRewards {

struct QuestChainBlockData {
  std::shared_ptr<Items::Client::Engine::IShopDeal> RewardDeal;
};

// One step of a chain: open (switcher child 0) or complete (child 1), with its reward shown
// while the step is ahead.
class QuestChainBlock final : public Zr::Engine::Behaviour {
 public:
  void SetBlockState(const QuestChainBlockData& data);
  void ShowReward(bool show);
  void SetVisuallyCompleted(bool isComplete, bool animate);
  void SetComplete(bool isComplete);
  void AnimateRewardClaim();
  bool HasReward() const noexcept { return m_hasReward; }
  bool Complete() const noexcept { return m_complete; }
  static void Reflect(Zr::ClassBuilder<QuestChainBlock>& c);

 private:
  Zr::Engine::Routine CompleteAfterFlash();

  Zr::Engine::Ref<WidgetSwitcher> m_switcher;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_rewardElement;
  Zr::Engine::Ref<StyleSystem::UIStyleElement> m_flashElement;
  std::string m_rewardStyleClass = "match-block:reward";
  std::string m_flashStyleClass = "element:flash";
  QuestChainBlockData m_data;
  bool m_complete = false;
  bool m_hasReward = false;
};

// The row of a chain quest's blocks; block 0 holds the last step.
class QuestChainBlocks final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  void Init(const QuestData& quest);
  void SetProgress(std::int32_t dailyWins, bool animate);
  const std::vector<Zr::Engine::Ref<QuestChainBlock>>& Blocks() const noexcept { return m_blocks; }
  // One entry per step 1 .. MaxProgress: the deal at that threshold, or none.
  static std::vector<QuestChainBlockData> GetBlockData(const QuestData& quest);
  static void Reflect(Zr::ClassBuilder<QuestChainBlocks>& c);

 private:
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_dailyDropCountdown;
  Zr::Engine::Ref<Zr::Engine::Transform> m_blockParent;
  Zr::Engine::Ref<QuestChainBlock> m_blockTemplate;
  bool m_showTimerWhenCompleted = false;
  std::vector<Zr::Engine::Ref<QuestChainBlock>> m_blocks;
};

}  // namespace ZibbleRaiders::UI::MatchRewards

namespace ZibbleRaiders::UI::DailyLoginBonus {

// The menu's tile of the daily login event: hidden unless the event can be shown.
class DailyLoginBonusElement final : public Zr::Engine::Behaviour,
                                     public Kelvora::DependencyInjection::IInject {
 public:
  void SetData(IDailyLoginBonusContext& context);
  static void Reflect(Zr::ClassBuilder<DailyLoginBonusElement>& c);

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  void RefreshName();
  void OnLocaleChanged(const Zr::Engine::Locale&) { RefreshName(); }

  Zr::Engine::Ref<Zr::Engine::UI::Text> m_eventNameText;
  // The model preview of the reward; stays hidden until items have preview scenes.
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_renderSceneImage;
  Zr::Engine::Ref<Zr::Engine::UI::Image> m_rewardImage;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::string m_localizationEntry;
  bool m_listening = false;
};

}  // namespace ZibbleRaiders::UI::DailyLoginBonus
