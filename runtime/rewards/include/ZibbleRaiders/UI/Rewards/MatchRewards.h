#pragma once
// The match-end screen: the classes that gained score, the advertisement bonus button, what the
// server granted for the match, and the quest progress one quest at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state machine's headers first: they name the engine as Engine:: from inside Kelvora.
#include <Kelvora/HSM/Runtime/StateHandlers/StateHandlers.h>

#include <Kelvora/DependencyInjection/IInject.h>

#include "Engine/GameObject.h"
#include "Engine/Ref.h"
#include "Engine/Routine.h"
#include "Engine/UI/Selectable.h"
#include "Engine/UI/Text.h"
#include "ZibbleRaiders/Economy/MatchRewards/MatchResultSource.h"
#include "ZibbleRaiders/Economy/MatchRewards/MatchRewardsContext.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/UI/Rewards/QuestChain.h"

namespace Zr::Engine {
class Localization;
}
namespace Kelvora::DependencyInjection {
class IEngine;
}
namespace ZibbleRaiders::Items::Client::Engine {
class IEngineItemService;
}
namespace ZibbleRaiders::Managers {
class IAdMediationManager;
}

namespace ZibbleRaiders::UI::MatchRewards {

// One quest's progress row.
class QuestElement final : public Zr::Engine::Behaviour, public Kelvora::DependencyInjection::IInject {
 public:
  // Set on the chain quest's row: progress shows as its blocks, counted one step at a time.
  Zr::Engine::Ref<QuestChainBlocks> m_chainBlocks;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_text;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_gainText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_amountText;
  Zr::Engine::Ref<Zr::Engine::UI::Slider> m_progressBar;
  Zr::Engine::Ref<Zr::Engine::GameObject> m_completed;

  void Init(const QuestData& quest);
  void SetProgress(std::int32_t progress);
  Zr::Engine::Routine TallyProcess(std::int32_t start, std::int32_t end, float startDelay, float duration);
  void SetCompleted();
  void SetVisible(bool visible);
  std::int32_t CurrentAmount() const noexcept { return m_currentAmount; }
  static void Reflect(Zr::ClassBuilder<QuestElement>& c);

 private:
  void ShowAmount(std::int32_t amount);
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  QuestData m_quest;
  std::int32_t m_currentAmount = 0;
  std::int32_t m_maxProgress = 0;
};

// One class card: the class and the score it gained.
class MatchRewardsCharacter final : public Zr::Engine::Behaviour,
                                    public Kelvora::DependencyInjection::IInject {
 public:
  std::int32_t m_angleOffset = 0;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_nameText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_scoreText;

  void Initialize(const Items::Client::Engine::IItemPtr& classItem, std::int32_t scoreGained);
  const std::string& ClassItemId() const noexcept { return m_classItemId; }
  static void Reflect(Zr::ClassBuilder<MatchRewardsCharacter>& c);

 private:
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::string m_classItemId;
};

class MatchRewards final : public Kelvora::HSM::StateHandlers::EngineStateBinding,
                           public Kelvora::DependencyInjection::IInject {
 public:
  Zr::Engine::Ref<QuestElement> m_questElementTemplate;
  Zr::Engine::Ref<QuestElement> m_questChainElementTemplate;
  std::vector<Zr::Engine::Ref<MatchRewardsCharacter>> m_characters;
  Zr::Engine::Ref<Zr::Engine::UI::Button> m_bonusButton;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_bonusAmountText;
  Zr::Engine::Ref<Zr::Engine::UI::Text> m_rewardText;

  // The rows made for this entry, in the order shown.
  const std::vector<Zr::Engine::Ref<QuestElement>>& QuestElements() const noexcept { return m_elements; }
  // True once every quest row has been tallied.
  bool PresentationDone() const noexcept { return m_presentationDone; }
  static void Reflect(Zr::ClassBuilder<MatchRewards>& c);

 protected:
  void OnStateInitialized(Kelvora::HSM::IStateBinding& binding, Zr::Engine::Transform* rootObject,
                          const std::string& instanceData) override;
  void OnStateEntered(Kelvora::HSM::IEntryPoint* entryPoint) override;

 private:
  void ShowMatch(const MatchResultSummary& result);
  void ShowPractice();
  Zr::Engine::Routine QuestUpdateProcess(std::vector<QuestProgressData> quests);

  std::shared_ptr<Managers::IAdMediationManager> m_adManager;
  std::shared_ptr<Items::Client::Engine::IEngineItemService> m_itemService;
  std::shared_ptr<Kelvora::DependencyInjection::IEngine> m_engine;
  std::shared_ptr<IMatchResultSource> m_matchResults;
  std::shared_ptr<Zr::Engine::Localization> m_localization;
  std::shared_ptr<IMatchRewardsContext> m_context;
  std::vector<Zr::Engine::Ref<QuestElement>> m_elements;
  bool m_presentationDone = false;
};

}  // namespace ZibbleRaiders::UI::MatchRewards
