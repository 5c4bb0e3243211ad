#pragma once
// What the match-end preparation hands to the rewards screen: the quest progress of the match,
// the score each class gained and the player's team.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The state-machine headers first: they name the engine as "Engine::" from inside Kelvora.
#include "Kelvora/HSM/Runtime/Context/Context.h"
#include "Kelvora/HSM/Runtime/Core.h"

#include "Engine/GameObject.h"
#include "ZibbleRaiders/Economy/Progression.h"
#include "ZibbleRaiders/Items/Client/Engine/IItem.h"

namespace ZibbleRaiders::Simulation {
class ScoreConfig;
}

namespace ZibbleRaiders::UI::MatchRewards {

// Class item id -> score gained, in the class order of ItemIdUtility::CharacterClassItemIds.
using CharacterScoreList = std::vector<std::pair<std::string, std::int32_t>>;

class IMatchRewardsContext : public Kelvora::HSM::IHSMContext {
 public:
  // The points per score type that weigh a class item's counters.
  virtual std::shared_ptr<const Simulation::ScoreConfig> ScoreConfig() const = 0;
  virtual void SetScoreConfig(std::shared_ptr<const Simulation::ScoreConfig> config) = 0;
  virtual const std::vector<QuestProgressData>& QuestProgressDatas() const = 0;
  virtual void SetQuestProgressDatas(std::vector<QuestProgressData> datas) = 0;
  virtual const CharacterScoreList& CharacterScores() const = 0;
  virtual void SetCharacterScores(CharacterScoreList scores) = 0;
  virtual std::int32_t TeamId() const = 0;
  virtual void SetTeamId(std::int32_t teamId) = 0;
  static void Reflect(Zr::ClassBuilder<IMatchRewardsContext>& c) {
    c.Name("ZibbleRaiders.UI.MatchRewards.IMatchRewardsContext")
        .Interface()
        .Base<Kelvora::HSM::IHSMContext>();
  }
};

class MatchRewardsContext final : public Zr::Engine::Behaviour,
                                  public Kelvora::HSM::IHSMContextBinding,
                                  public IMatchRewardsContext {
 public:
  // Starts with the attack-and-defend points of the simulation's defaults.
  MatchRewardsContext();
  std::shared_ptr<const Simulation::ScoreConfig> ScoreConfig() const override { return m_scoreConfig; }
  void SetScoreConfig(std::shared_ptr<const Simulation::ScoreConfig> config) override {
    m_scoreConfig = std::move(config);
  }
  const std::vector<QuestProgressData>& QuestProgressDatas() const override { return m_questProgressDatas; }
  void SetQuestProgressDatas(std::vector<QuestProgressData> datas) override {
    m_questProgressDatas = std::move(datas);
  }
  const CharacterScoreList& CharacterScores() const override { return m_characterScores; }
  void SetCharacterScores(CharacterScoreList scores) override { m_characterScores = std::move(scores); }
  std::int32_t TeamId() const override { return m_teamId; }
  void SetTeamId(std::int32_t teamId) override { m_teamId = teamId; }

  Kelvora::HSM::ProvidedContextList ProvidedContext() override {
    return {{Zr::TypeOf<IMatchRewardsContext>(), Kelvora::HSM::ContextOf<IMatchRewardsContext>(this)}};
  }
  static void Reflect(Zr::ClassBuilder<MatchRewardsContext>& c);

 private:
  std::shared_ptr<const Simulation::ScoreConfig> m_scoreConfig;
  std::vector<QuestProgressData> m_questProgressDatas;
  CharacterScoreList m_characterScores;
  std::int32_t m_teamId = 0;
};

// A class item's lifetime score: each "stat." counter times the configured points of its type.
std::int32_t CalculateTotalItemScore(const Items::Client::Engine::IItem& item,
                                     const Simulation::ScoreConfig& scoreConfig);

}  // namespace ZibbleRaiders::UI::MatchRewards
